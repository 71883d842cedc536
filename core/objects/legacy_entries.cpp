// Small legacy entry points kept for external objects: instances by name,
// event numbers, versions and stored switches, error lines.
#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include "core/runtime/console.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/runtime/qor_startup.h"
#include "core/objects/symbol.h"
#include "core/runtime/systhread.h"

// The application's version record, once the application entry is linked in.

namespace {

// Event serial numbers: one for the main thread, one for all others.
std::atomic<t_qor_int> s_evnum_main{0};
std::atomic<t_qor_int> s_evnum_other{0};

std::atomic<t_qor_int> &evnum_counter() {
  return systhread_ismainthread() ? s_evnum_main : s_evnum_other;
}

// Values of the external time source and the temporary resource file: set
// by nothing in this edition.
t_qor_int s_exttime = 0;
t_qor_int s_extfmt = 0;
short s_tempfile = 0;

std::atomic<t_qor_int> s_wind_noworrymove{0};

// The yen sign that opens the line, in UTF-8.
constexpr const char *kExtErrorLine = "\xC2\xA5 external object error:";

}  // namespace

void *newinstance(t_symbol *name, t_qor_int ac, t_atom *av) {
  if (!name || !g_qor_qnewobj.o_messlist) return nullptr;
  return typedmess(&g_qor_qnewobj, name, ac, av);
}

t_qor_int evnum_get(void) { return evnum_counter().load(std::memory_order_relaxed); }

void evnum_incr(void) {
  evnum_counter().fetch_add(1, std::memory_order_relaxed);
  __atomic_store_n(&gensym("")->s_thing, nullptr, __ATOMIC_RELAXED);
}

short defvolume(void) { return path_getdefault(); }

short qorversion(void) { return g_qor_version; }

t_qor_int getexttime(void) { return s_exttime; }
t_qor_int clock_getextfmt(void) { return s_extfmt; }
short tempfile(void) { return s_tempfile; }

t_qor_int wind_noworrymove(t_qor_int value) {
  s_wind_noworrymove.store(value);
  return value;
}

t_qor_int lockout_set(t_qor_int) { return 0; }
void *callback_new(void) { return nullptr; }
void SIOUXclrscr(void) {}

void exterror(const char *fmt, ...) {
  post("%s", kExtErrorLine);
  if (!fmt) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  post("%s", text);
}

void c_notyet(void) {
  post("%s", kExtErrorLine);
  post("function not yet implemented");
}
