// Background tasks: slow work run off the main thread by four workers, in the
// order queued. A request's task function runs, then its completion function,
// both on the worker thread: work for the main thread must be deferred there.
// The system starts on first use and ends as a quit task.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _backgroundtask;
// Both functions are called as fn(object, argument, request).
typedef void (*t_backgroundtask_fn)(t_object *object, void *argument, struct _backgroundtask *request);

enum e_backgroundtask_state { BACKGROUNDTASK_DONE = 0, BACKGROUNDTASK_QUEUED = 1, BACKGROUNDTASK_RUNNING = 2 };

// A request; the system frees it when it ends.
typedef struct _backgroundtask {
  t_qor_int flags;  // the caller's
  t_qor_int state;  // e_backgroundtask_state
  t_qor_int spare;
  t_object *object;
  void *argument;
  t_backgroundtask_fn task;
  t_backgroundtask_fn completion;
} t_backgroundtask;

#define BACKGROUNDTASK_WORKERS 4
// Idle workers and waiting callers look again after at most this many ms
// (idle workers poll slower while nothing comes; a request wakes one).
#define BACKGROUNDTASK_POLL_MS 5

QOR_API void backgroundtask_init(void);
// Refuses new requests, lets the workers finish what is queued and joins them.
QOR_API void backgroundtask_terminate(void);

// Queues a request (given back through request when not null): 0, or -1 when
// it cannot be made or the system is ending.
QOR_API t_qor_err backgroundtask_execute(t_object *object, void *argument, t_backgroundtask_fn task,
                                         t_backgroundtask_fn completion, t_backgroundtask **request,
                                         t_qor_int flags);
// The same for a message to target (object_method_typed) and, when done, a
// message to the completion target; both atom lists are copied.
QOR_API t_qor_err backgroundtask_execute_method(t_object *target, t_symbol *selector, t_qor_int count,
                                                t_atom *atoms, t_object *completion_target,
                                                t_symbol *completion_selector, t_qor_int completion_count,
                                                t_atom *completion_atoms, t_backgroundtask **request,
                                                t_qor_int flags);
// A queued request is freed unrun (0); a running one is waited for until its
// completion has run (1). 0 before the system started.
QOR_API t_qor_err backgroundtask_cancel(t_backgroundtask *request);
// Waits until the request has ended: 0 when it had to wait, -1 when it was not
// there at the first look (and before the system started, 0).
QOR_API t_qor_err backgroundtask_join(t_backgroundtask *request);
// Join or cancel every queued and running request of the object (its own,
// or naming it as target or completion target of a message).
QOR_API void backgroundtask_join_object(t_object *object);
QOR_API void backgroundtask_purge_object(t_object *object);

QOR_END_C
