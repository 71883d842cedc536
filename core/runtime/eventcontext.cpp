// Per-thread stacks of event contexts, linked through the previous pointer;
// the top is the value of a thread key.
#include "core/runtime/eventcontext.h"

#include <pthread.h>

#include "core/runtime/sysmem.h"

namespace {

// Keeps a stack of event contexts for each thread as a linked list whose top sits in a thread key.
// eventcontext_begin pushes a new context and eventcontext_end pops and frees it, so the two must
// be paired on the same thread. The key has no destructor, so a thread's end frees no context. The
// static initialiser makes the key once, even when threads race to it.
pthread_key_t s_eventcontext_key() {
  static pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, nullptr);
    return k;
  }();
  return key;
}

}  // namespace

void eventcontext_init(void) { s_eventcontext_key(); }

// Only allocates and fills in: the context is not on the stack, and its ec_prev is null from the
// cleared block.
t_eventcontext *eventcontext_new(t_qor_int cls, t_qor_int variant, t_qor_int value, void *object) {
  auto *c = reinterpret_cast<t_eventcontext *>(sysmem_newptrclear(sizeof(t_eventcontext)));
  if (!c) return nullptr;
  c->ec_class = cls;
  c->ec_variant = variant;
  c->ec_value = value;
  c->ec_object = static_cast<t_object *>(object);
  return c;
}

void eventcontext_free(t_eventcontext *context) { sysmem_freeptr(context); }

t_eventcontext *eventcontext_get(void) { return static_cast<t_eventcontext *>(pthread_getspecific(s_eventcontext_key())); }

// After a null answer nothing was pushed, so eventcontext_end must not follow: it would pop the
// context below.
t_eventcontext *eventcontext_begin(t_qor_int cls, t_qor_int variant, t_qor_int value, void *object) {
  t_eventcontext *c = eventcontext_new(cls, variant, value, object);
  if (!c) return nullptr;
  c->ec_prev = eventcontext_get();
  pthread_setspecific(s_eventcontext_key(), c);
  return c;
}

void eventcontext_end(void) {
  t_eventcontext *top = eventcontext_get();
  // The key is moved to the previous context before the top is freed, so it does not point at
  // freed memory.
  pthread_setspecific(s_eventcontext_key(), top ? top->ec_prev : nullptr);
  eventcontext_free(top);
}

// Swaps the top without linking or freeing either context. Passing the answer to a second call
// puts the old stack back.
t_eventcontext *eventcontext_set(t_eventcontext *context) {
  t_eventcontext *prev = eventcontext_get();
  pthread_setspecific(s_eventcontext_key(), context);
  return prev;
}

const char *eventcontext_classname(t_qor_int cls) {
  static const char *const names[] = {"class_unknown", "class_startup", "class_ui",    "class_queue",
                                      "class_scheduler", "class_sysqueue", "class_audio", "class_midi"};
  // The bound 8 is the number of names above, so the two must change together; -1 and 8 both give
  // "class_other".
  return (cls >= 0 && cls < 8) ? names[cls] : "class_other";
}

const char *eventcontext_variantname(t_qor_int variant) {
  switch (variant) {
    case EVENTCONTEXT_VARIANT_NONE: return "variant_none";
    case EVENTCONTEXT_VARIANT_COMMAND: return "variant_command";
    case EVENTCONTEXT_VARIANT_MOUSE: return "variant_mouse";
    case EVENTCONTEXT_VARIANT_MOUSE_DOWN: return "variant_mouse_down";
    case EVENTCONTEXT_VARIANT_MOUSE_UP: return "variant_mouse_up";
    case EVENTCONTEXT_VARIANT_MOUSE_DRAG: return "variant_mouse_drag";
    case EVENTCONTEXT_VARIANT_KEYBOARD: return "variant_keyboard";
    case EVENTCONTEXT_VARIANT_ENTERTEXT: return "variant_entertext";
    default: return "variant_other";
  }
}
