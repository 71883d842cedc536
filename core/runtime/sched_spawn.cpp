// Spawn: a main-thread task that decides after each run when to run again,
// through its queue element (at once) or its clock (after a delay).
#include <string.h>
#include "core/objects/dispatch.h"

#include <atomic>
#include <mutex>

#include "core/objects/class.h"
#include "core/runtime/clock.h"
#include "core/runtime/defer.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/runtime/qelem.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"

namespace {

// Runs a function repeatedly and lets its result choose what follows: 0 queues it again at once, a
// positive number is used as a clock delay, and a negative number ends the task. Both the clock
// and the first start lead back to the queue element, so the function is entered from spawn_exec
// alone. The record frees itself when the task ends, and freeing it calls the finish function.
typedef struct _spawn_record {
  t_object s_ob;
  void *s_owner;
  t_symbol *s_sel;
  method s_fn;
  method s_finishfn;
  t_qor_int s_argc;
  t_atom *s_argv;
  t_qelem *s_qelem;
  short s_front;
  std::atomic<short> s_kill;
  t_qor_int s_result;
  t_clock *s_clock;
} t_spawn_record;

t_class *s_spawn_class = nullptr;
std::once_flag s_spawn_once;

using qor_object::is_object;

// The queue element and clock go first, so that no further run is pending when the finish function
// is called. The arguments are freed last because that function still receives them.
void spawn_free(t_spawn_record *r) {
  qelem_free(r->s_qelem);
  r->s_qelem = nullptr;
  if (r->s_clock) clock_free((t_object *)r->s_clock);
  r->s_clock = nullptr;
  if (r->s_finishfn) dispatch_call(r->s_finishfn, (void *)r, r->s_sel, (intptr_t)r->s_argc, r->s_argv);
  sysmem_freeptr(r->s_argv);
  r->s_argv = nullptr;
}

void requeue(t_spawn_record *r) {
  if (r->s_front)
    qelem_front(r->s_qelem);
  else
    qelem_set(r->s_qelem);
}

void spawn_exec(t_spawn_record *r) {
  // The owner is tested before each run, as it may have been freed since the last one; a null
  // owner is allowed.
  if (!r->s_kill.load() && (!r->s_owner || is_object(r->s_owner)) && r->s_fn) {
    t_qor_int result = (t_qor_int)(intptr_t)dispatch_call(r->s_fn, r->s_owner, r->s_sel, (intptr_t)r->s_argc, r->s_argv);
    r->s_result = result;
    if (result == 0) {
      requeue(r);
      return;
    }
    if (result > 0) {
      // A result of 250 sets the clock for 250; spawn_tick then queues the record instead of
      // calling the function itself.
      clock_delay(r->s_clock, result);
      return;
    }
  }
  object_free(r);
}

void spawn_tick(t_spawn_record *r) { requeue(r); }

}  // namespace

void *spawn_new(void *owner, method fn, method finishfn, t_symbol *sel, t_qor_int argc, t_atom *argv,
                t_qor_int front) {
  std::call_once(s_spawn_once, [] {
    s_spawn_class = class_new("", nullptr, QOR_METHOD(spawn_free), sizeof(t_spawn_record), nullptr, 0);
  });
  t_spawn_record *r = (t_spawn_record *)object_alloc(s_spawn_class);
  if (!r) return nullptr;
  r->s_owner = owner;
  r->s_sel = sel;
  r->s_fn = fn;
  r->s_finishfn = finishfn;
  r->s_argc = 0;
  r->s_argv = nullptr;
  r->s_front = front ? 1 : 0;
  r->s_kill.store(0);
  r->s_result = 0;
  if (argc > 0 && argv) {
    // The task outlives this call, so it keeps its own copy of the arguments. s_argc stays 0
    // unless the copy succeeds.
    r->s_argv = (t_atom *)sysmem_newptr((t_qor_size)argc * sizeof(t_atom));
    if (r->s_argv) {
      memcpy(r->s_argv, argv, (size_t)argc * sizeof(t_atom));
      r->s_argc = argc;
    }
  }
  r->s_qelem = qelem_new(r, QOR_METHOD(spawn_exec));
  r->s_clock = clock_new_withscheduler(r, QOR_METHOD(spawn_tick), scheduler_fromobject((t_object *)owner));
  if (!r->s_qelem || !r->s_clock || (argc > 0 && argv && !r->s_argv)) {
    // Cleared so that a task that never started does not report an end.
    r->s_finishfn = nullptr;
    object_free(r);
    return nullptr;
  }
  requeue(r);
  return r;
}

// Only raises a flag: a task waiting on its clock or queue element is freed when that next fires,
// and a run in progress is not interrupted.
void spawn_kill(void *record) {
  if (record) ((t_spawn_record *)record)->s_kill.store(1);
}
