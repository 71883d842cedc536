// Critical regions over recursive mutexes, with the global region.
#include "core/runtime/critical.h"

#include <atomic>

#include "core/runtime/console.h"
#include "core/runtime/systhread_private.h"

namespace {

// The global region exists before anything runs.
_systhread_mutex s_global_region = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};

// Diagnostics only. The lock count is kept per thread, so entering a region
// writes no line shared with other threads.
thread_local long s_lockcount = 0;
std::atomic<long> s_timer_enter{0}, s_timer_exit{0}, s_other_enter{0}, s_other_exit{0};

t_critical resolve(t_critical region) {
  return (region == nullptr || region == reinterpret_cast<t_critical>(-1)) ? g_timer_critical : region;
}

}  // namespace

t_critical g_timer_critical = &s_global_region;

void critical_new(t_critical *pregion) {
  if (!pregion) return;
  systhread_mutex_new(pregion, SYSTHREAD_MUTEX_RECURSIVE);
}

void critical_free(t_critical region) {
  if (!region || region == reinterpret_cast<t_critical>(-1) || region == g_timer_critical) return;
  systhread_mutex_free(region);
}

void critical_enter(t_critical region) {
  systhread_mutex_lock(resolve(region));
  s_lockcount++;
}

void critical_exit(t_critical region) {
  s_lockcount--;
  systhread_mutex_unlock(resolve(region));
}

t_qor_err critical_tryenter(t_critical region) {
  t_qor_err err = systhread_mutex_trylock(resolve(region));
  if (!err) s_lockcount++;
  return err;
}

void critical_debug_enter(void) {
  (systhread_istimerthread() ? s_timer_enter : s_other_enter).fetch_add(1, std::memory_order_relaxed);
}

void critical_debug_exit(void) {
  (systhread_istimerthread() ? s_timer_exit : s_other_exit).fetch_add(1, std::memory_order_relaxed);
}

void critical_print(void) {
  post("i-ent %ld i-ex %ld", s_timer_enter.load(), s_timer_exit.load());
  post("e-ent %ld e-ex %ld", s_other_enter.load(), s_other_exit.load());
}
