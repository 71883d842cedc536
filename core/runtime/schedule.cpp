// Schedule records: an atom copy and a clock on the owner's scheduler whose
// purge owner is the owner; the record frees itself once the call is made.
#include "core/objects/object_live_private.h"
#include "core/objects/dispatch.h"
#include "core/runtime/schedule.h"

#include <string.h>

#include <mutex>

#include "core/objects/class.h"
#include "core/runtime/clock.h"
#include "core/runtime/defer.h"
#include "core/objects/object.h"
#include "core/runtime/sched_private.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"

namespace {

// Runs a call once at a later time by wrapping it in a record that carries the owner, function,
// selector and copied atoms. The schedule functions go through delayed, which has record_new build
// the record and its clock and then sets the clock. When the clock fires, a runner makes the call
// directly or passes it to defer, then frees the record, which takes the atoms and the clock with
// it. A purge ends the same way, without the call.
typedef struct _schedule_record {
  t_object s_ob;
  void *s_owner;
  t_symbol *s_sel;
  method s_fn;
  t_qor_int s_argc;
  t_atom *s_argv;  // copy, or null
  t_clock *s_clock;
} t_schedule_record;

t_class *s_schedule_class = nullptr;
std::once_flag s_schedule_once;

using qor_object::is_object;

void schedule_exec(t_schedule_record *r) {
  // A null owner is allowed and the call still goes out. An owner that fails is_object by now gets
  // no call, but its record is freed all the same.
  if (r->s_fn && (!r->s_owner || is_object(r->s_owner))) dispatch_call(r->s_fn, r->s_owner, r->s_sel, (intptr_t)r->s_argc, r->s_argv);
  object_free(r);
}

void schedule_execdefer(t_schedule_record *r) {
  // The record's atoms go as soon as defer returns, so nothing may rely on s_argv after that.
  if (r->s_fn && (!r->s_owner || is_object(r->s_owner))) defer(r->s_owner, r->s_fn, r->s_sel, r->s_argc, r->s_argv);
  object_free(r);
}

t_schedule_record *record_new(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv,
                              method runner) {
  std::call_once(s_schedule_once, [] {
    s_schedule_class = class_new("", nullptr, QOR_METHOD(schedule_free), sizeof(t_schedule_record), nullptr, 0);
  });
  t_schedule_record *r = (t_schedule_record *)object_alloc(s_schedule_class);
  if (!r) return nullptr;
  r->s_owner = owner;
  // The pointers and the count are cleared before the first step that can fail, because
  // object_free runs schedule_free, which reads s_argv and s_clock.
  r->s_sel = sel;
  r->s_fn = fn;
  r->s_argc = 0;
  r->s_argv = nullptr;
  r->s_clock = nullptr;
  if (argc > 0 && argv) {
    r->s_argv = (t_atom *)sysmem_newptr((t_qor_size)argc * sizeof(t_atom));
    if (!r->s_argv) {
      object_free(r);
      return nullptr;
    }
    memcpy(r->s_argv, argv, (size_t)argc * sizeof(t_atom));
    // Set only once the copy exists, so a null s_argv goes with a count of 0. A negative argc or a
    // null argv also ends up as 0.
    r->s_argc = argc;
  }
  // The record's clock lands on the owner's scheduler.
  r->s_clock = clock_new_withscheduler(r, runner, scheduler_fromobject((t_object *)owner));
  if (!r->s_clock) {
    object_free(r);
    return nullptr;
  }
  // The clock was made with the record as its owner, so scheduler_purgeclocks can match it to the
  // real owner only through this field.
  r->s_clock->c_purgeowner = (t_object *)owner;
  return r;
}

// The pointer returned is good only until the call has been made or purged, since the record is
// then freed.
void *delayed(void *owner, method fn, double delay, t_symbol *sel, t_qor_int argc, t_atom *argv, method runner) {
  t_schedule_record *r = record_new(owner, fn, sel, argc, argv, runner);
  if (!r) return nullptr;
  clock_fdelay(r->s_clock, delay);
  return r;
}

// For a time of 1500 at 1200 the delay is 300. For a time of 1000 it would be -200, so 0 is used.
double delay_until(double time) {
  double now = 0.0;
  clock_getftime(&now);
  return time - now > 0.0 ? time - now : 0.0;
}

}  // namespace

// scheduler_purgeclocks asks this to learn whether a clock's owner is a record to free. A new
// runner must be added here, or a purge would leave its records behind.
bool schedule_isrunner(method fn) { return fn == QOR_METHOD(schedule_exec) || fn == QOR_METHOD(schedule_execdefer); }

void *schedule_delay(void *owner, method fn, t_qor_int delay, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  return delayed(owner, fn, (double)delay, sel, argc, argv, QOR_METHOD(schedule_exec));
}

void *schedule_fdelay(void *owner, method fn, double delay, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  return delayed(owner, fn, delay, sel, argc, argv, QOR_METHOD(schedule_exec));
}

void *schedule(void *owner, method fn, t_qor_int time, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  return delayed(owner, fn, delay_until((double)time), sel, argc, argv, QOR_METHOD(schedule_exec));
}

void *schedulef(void *owner, method fn, double time, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  return delayed(owner, fn, delay_until(time), sel, argc, argv, QOR_METHOD(schedule_exec));
}

void *schedule_defer(void *owner, method fn, t_qor_int delay, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  return delayed(owner, fn, (double)delay, sel, argc, argv, QOR_METHOD(schedule_execdefer));
}

void *schedule_fdefer(void *owner, method fn, double delay, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  return delayed(owner, fn, delay, sel, argc, argv, QOR_METHOD(schedule_execdefer));
}

void schedule_free(void *record) {
  t_schedule_record *r = (t_schedule_record *)record;
  sysmem_freeptr(r->s_argv);
  r->s_argv = nullptr;
  if (r->s_clock) clock_free((t_object *)r->s_clock);
  r->s_clock = nullptr;
}

// The clock is already out of its list, so freeing it touches no list.
void schedule_purgefree(void *record) { object_free(record); }
