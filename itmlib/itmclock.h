// Tick clocks: callbacks at a position of a transport. A regular clock fires
// once when the transport reaches its due tick; a permanent one stays and
// fires whenever the running transport passes its position.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "itmlib/itm.h"

QOR_BEGIN_C

typedef struct _itmclock {
  t_object ic_ob;
  double ic_due;                  // due tick
  method ic_fn;                   // called with the owner
  t_qor_int ic_word;            // given at creation, kept, never read here
  void *ic_owner;
  t_qor_int ic_permanent;
  t_qor_int ic_quantum;         // ticks, 0 for none; used when the transport seeks
  t_symbol *ic_eventlist;         // the event list of a permanent clock; null: the permanent list
  t_itm *ic_transport;            // null while not installed
  t_object *ic_timeobject;        // the time object served, or null
  t_qor_int ic_installedrunning; // regular clocks: the transport ran at installation
  uint64_t ic_order;              // private: install order among clocks of one due tick
  void *ic_node;                  // private: the clock's own node in the list it is in
  void *ic_slot;                  // private: its place in the list's index, null when in none
} t_itmclock;

QOR_API void itmclock_initclass(void);
QOR_API t_itmclock *itmclock_new(void *owner, t_object *timeobject, method fn, t_qor_int word,
                                 t_qor_int permanent);
// Due tick = the transport's position + ticks; the quantum is stored.
QOR_API void itmclock_delay(t_itmclock *x, t_itm *t, t_symbol *eventlist, double ticks, t_qor_int quantum);
// Due tick = ticks (absolute); the quantum is kept.
QOR_API void itmclock_set(t_itmclock *x, t_itm *t, t_symbol *eventlist, double ticks);
QOR_API void itmclock_unset(t_itmclock *x);
QOR_API void itmclock_free(t_itmclock *x);

QOR_END_C
