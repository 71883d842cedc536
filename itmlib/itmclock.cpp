// Tick clocks: making, installing in a transport's lists, unsetting.
#include "itmlib/itmclock.h"

#include <mutex>

#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "itmlib/itm_private.h"

using namespace itm_private;

namespace {

t_class *s_class = nullptr;
std::once_flag s_once;

// The list the clock is in, or null.
t_linklist *list_of(t_itmclock *x) {
  t_itm *t = x->ic_transport;
  if (!t) return nullptr;
  return x->ic_permanent ? permanent_list(t, x->ic_eventlist, false) : t->it_regular;
}

void install(t_itmclock *x, t_itm *t, t_symbol *eventlist) {
  if (x->ic_permanent) {
    t_linklist *list = permanent_list(t, eventlist, true);
    // Without a list the clock stays uninstalled, with ic_transport still null.
    if (!list) return;
    // list_of looks the list up again by this name, so it must be the one used for the insertion.
    x->ic_eventlist = eventlist;
    x->ic_transport = t;
    ticklist_insert(t, list, x);
    // Only the permanent list is run by the transport: a clock of a named
    // event list must not take over the permanent clock's next poke.
    if (list != t->it_permanent) return;
    if (t_itmclock *first = ticklist_first_from(t, list, itm_getticks(t))) poke_permanent(t, first);
    return;
  }
  // seek_move reads this to decide whether a clock behind the old position keeps its negative
  // distance.
  x->ic_installedrunning = itm_getstate(t) > 0 ? 1 : 0;
  x->ic_transport = t;
  if (t_itmclock *first = ticklist_insert(t, t->it_regular, x)) poke(t, t->it_tickclock, first->ic_due);
}

}  // namespace

void itmclock_initclass(void) {
  // Each entry point may call this again; the class is made and registered once.
  std::call_once(s_once, [] {
    s_class = class_new("itmclock", as_method(itmclock_new), as_method(itmclock_free), sizeof(t_itmclock), nullptr,
                        0);
    class_register(gensym("nobox"), s_class);
  });
}

t_itmclock *itmclock_new(void *owner, t_object *timeobject, method fn, t_qor_int word, t_qor_int permanent) {
  itmclock_initclass();
  t_itmclock *x = s_class ? (t_itmclock *)object_alloc(s_class) : nullptr;
  if (!x) return nullptr;
  // A new clock is in no list and cannot fire until itmclock_delay or itmclock_set installs it.
  x->ic_due = 0.0;
  x->ic_fn = fn;
  x->ic_word = word;
  x->ic_owner = owner;
  x->ic_permanent = permanent;
  x->ic_quantum = 0;
  x->ic_eventlist = nullptr;
  x->ic_transport = nullptr;
  x->ic_timeobject = timeobject;
  x->ic_installedrunning = 0;
  x->ic_order = 0;
  x->ic_node = nullptr;
  x->ic_slot = nullptr;
  return x;
}

void itmclock_free(t_itmclock *x) {
  // The clock has to leave its list before its node is freed, or the list would keep a dead entry.
  itmclock_unset(x);
  ticklist_node_free(x);
}

void itmclock_unset(t_itmclock *x) {
  // A null transport marks a clock that is not installed, so a second unset does nothing.
  if (!x || !x->ic_transport) return;
  if (t_linklist *list = list_of(x)) ticklist_remove(x->ic_transport, list, x);
  x->ic_transport = nullptr;
}

void itmclock_delay(t_itmclock *x, t_itm *t, t_symbol *eventlist, double ticks, t_qor_int quantum) {
  t = or_global(t);
  if (!x || !t) return;
  // The clock leaves its list before ic_due changes, because the lists are ordered by due tick.
  itmclock_unset(x);
  // Inside a callback the position is the due tick, so a repeating clock does not drift: due at
  // 960 and delayed by 480 it goes to 1440, even if the pass ran at 962.
  x->ic_due = itm_getticks(t) + ticks;
  x->ic_quantum = quantum;
  install(x, t, eventlist);
}

void itmclock_set(t_itmclock *x, t_itm *t, t_symbol *eventlist, double ticks) {
  t = or_global(t);
  if (!x || !t) return;
  itmclock_unset(x);
  x->ic_due = ticks;
  install(x, t, eventlist);
}
