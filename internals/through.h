// The named bus: one "through" object per name, bound as the thing of the
// name's symbol, carries messages from any number of senders to the
// receivers connected to its outlet. Receivers on other schedulers sit on a
// peer bus of the same name made for that scheduler; messages for a peer on
// another scheduler are copied and sent there by the peer's zero-delay clock.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct hashtab;
struct linklist;
struct _clock;
struct _scheduler;

typedef struct _through {
  t_object t_ob;                // one outlet: the receivers are its connections
  struct hashtab *t_obex;       // a peer keeps its scheduler here under "#S"
  t_symbol *t_name;
  volatile int32_t t_refcount;  // changed only by atomic adds
  t_atom *t_value;              // stored value (value objects)
  t_qor_int t_valuecount;
  struct _scheduler *t_sched;   // null for the bus bound to the name
  struct linklist *t_peers;     // bound bus: peers, one per other scheduler (references)
  struct linklist *t_pending;   // peer: copied messages waiting for the clock
  struct _clock *t_clock;       // sends the pending messages
  struct _through *t_bus;       // the bus bound to the name (itself for that bus)
  void *t_lock;                 // bound bus: guards the peer list and the value
} t_through;

// A copied message waiting on a peer. Freed when its last reference goes;
// the release callback is then called with its user data.
typedef void (*t_through_release)(void *userdata);

typedef struct _through_sendit_data {
  t_object d_ob;
  struct hashtab *d_obex;
  t_symbol *d_sel;
  t_qor_int d_argc;
  t_atom *d_argv;               // private copy
  t_through_release d_release;
  void *d_userdata;
} t_through_sendit_data;

// Flag of through_scheduler_sendit: serve only receivers reachable at once.
#define THROUGH_SENDIT_IMMEDIATE_ONLY 0x1

QOR_API void through_initclass(void);

// The bus of a name, made and bound when the name has none; null (after
// "%s: already exists") when the name's thing is another kind of object.
// Adds one reference.
QOR_API t_through *through_new(t_symbol *name);
// Removes one reference; the last frees the bus.
QOR_API void through_detach(t_through *x);
// Connects a receiver (an object, inlet or outlet) to the bus, or with a
// scheduler to the peer serving that scheduler.
QOR_API void through_add(t_through *x, struct _scheduler *sched, void *receiver);
QOR_API void through_rm(t_through *x, struct _scheduler *sched, void *receiver);
QOR_API t_through *through_findpeer(t_through *x, struct _scheduler *sched);

// Replaces the stored value by count atoms, to be filled by the caller.
QOR_API t_atom *through_newdata(t_through *x, t_qor_int count);
// The stored value, set and copied as a whole under the bus's lock. The
// copy is a new array the caller frees (null when empty).
QOR_API void through_setvalue(t_through *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API t_qor_int through_copyvalue(t_through *x, t_atom **argv);

// Sends one message over the bus from a source scheduler; a handler object
// is told with "handlesend".
QOR_API void through_scheduler_sendit(t_through *x, struct _scheduler *source, t_object *handler,
                                      t_qor_int flags, t_symbol *sel, t_qor_int argc, t_atom *argv);
// The same; release(userdata) runs at once when nothing was copied, else
// when the last queued copy has been sent.
QOR_API void through_scheduler_sendit_extended(t_through *x, struct _scheduler *source, t_object *handler,
                                               t_qor_int flags, t_symbol *sel, t_qor_int argc,
                                               t_atom *argv, t_through_release release, void *userdata);
QOR_API void through_scheduler_bang(t_through *x, struct _scheduler *source, t_object *handler,
                                    t_qor_int flags);
QOR_API void through_scheduler_int(t_through *x, struct _scheduler *source, t_object *handler,
                                   t_qor_int flags, t_qor_int n);
QOR_API void through_scheduler_float(t_through *x, struct _scheduler *source, t_object *handler,
                                     t_qor_int flags, double f);
QOR_API void through_scheduler_list(t_through *x, struct _scheduler *source, t_object *handler,
                                    t_qor_int flags, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void through_scheduler_anything(t_through *x, struct _scheduler *source, t_object *handler,
                                        t_qor_int flags, t_symbol *s, t_qor_int argc, t_atom *argv);

QOR_END_C
