// The binding's state and its start-up and shutdown steps.
#include "system/macho/machoglue.h"

#include <dlfcn.h>

#include "system/macho/machoglue_bind.h"
#include "system/macho/machoglue_links.h"

namespace {

t_machoglue_bundle *s_machoglue_bundle = nullptr;
t_qor_int s_state = MACHOGLUE_NOT_STARTED;

}  // namespace

void machoglue_init(void) {
  if (s_machoglue_bundle) return;
  s_machoglue_bundle = machoglue_get(MACHOGLUE_FRAMEWORK);
  // No bundle is kept here, so a later machoglue_init searches again.
  if (!s_machoglue_bundle) {
    s_state = MACHOGLUE_ABSENT;
    return;
  }
  // The bundle stays held after a failed load, so further calls to machoglue_init return at once
  // until machoglue_close releases it.
  if (!machoglue_load(s_machoglue_bundle)) {
    s_state = MACHOGLUE_UNLOADABLE;
    return;
  }
  typedef void (*abi_set_fn)(int);
  // Needs s_machoglue_bundle to be set already, because machoglue_executable takes the handle from
  // it.
  if (auto abi_set = (abi_set_fn)dlsym(machoglue_executable(), "abi_set")) abi_set(1);
  machoglue_link_all();
  s_state = MACHOGLUE_BOUND;
}

void machoglue_close(void) {
  // With nothing held the state is left alone, so MACHOGLUE_ABSENT survives a close.
  if (!s_machoglue_bundle) return;
  machoglue_release(s_machoglue_bundle);
  s_machoglue_bundle = nullptr;
  s_state = MACHOGLUE_CLOSED;
}

t_qor_int machoglue_state(void) { return s_state; }

void *machoglue_executable(void) { return s_machoglue_bundle ? machoglue_handle(s_machoglue_bundle) : nullptr; }
