// Pieces shared by the transport, tick-clock and time-value code.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "itmlib/itm.h"
#include "itmlib/itmclock.h"

struct linklist;
struct mclass;
struct quickmap;

namespace itm_private {

struct symbols {
  // Units.
  t_symbol *ms, *ticks, *bbu, *barsbeatsunits, *notevalues, *hhmmss, *hz, *samples;
  // Names.
  t_symbol *internal, *default_, *defaultname, *masterclock, *nobox, *S, *P, *time;
  t_symbol *pluginterface, *plugcontext, *defaultclocksourcename, *plugsynchost, *dsp, *setclock;
  // Notices and messages.
  t_symbol *updatestate, *tempo, *seek, *timesigchanged, *attr_modified, *getname, *getsr;
  t_symbol *canschedule, *reschedule, *quantize, *transport, *timeobj;
};
const symbols &sym();

// A function as a method pointer.
template <typename F>
method as_method(F fn) {
  return QOR_METHOD(fn);
}

// A whole number from a double, truncated and saturated to 32 bits.
inline t_qor_int whole(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return (t_qor_int)v;
}

// The resolution, read by every conversion.
double resolution();

// The read-only note-value map: name -> ticks at 480 per quarter note.
struct quickmap *notemap();

// The transport's clock source is "internal".
bool is_internal(const t_itm *t);
// The transport when given, else the global one.
t_itm *or_global(t_itm *t);
// The current time of the transport's scheduler.
double now(const t_itm *t);
// The clock source's tempo and sample rate, 120 and 44100 when it reports
// 0 or less.
double tempo_of(t_itm *t);
double sr_of(t_itm *t);
// Ticks per ms and ms per tick from the clock source's tempo.
void recompute_rates(t_itm *t);

// Sets the scheduler clock to fire when the transport reaches the tick.
void poke(t_itm *t, struct _clock *clock, double tick);
// Pokes the permanent clock for a permanent tick clock and records its tick.
void poke_permanent(t_itm *t, t_itmclock *c);
// Pokes the first regular clock and the first permanent one due at or after
// the position.
void repoke(t_itm *t);
// Lets the time objects of permanent clocks recompute their ticks, then
// pokes the first permanent clock due at or after the position.
void reanchor(t_itm *t);
// Sets the signature; origin ticks -1 and bar -1 recompute the origin at
// the current position.
void set_timesignature(t_itm *t, t_qor_int numerator, t_qor_int denominator, double originticks,
                       t_qor_int originbar);
// Pause and resume whatever the clock source.
void do_pause(t_itm *t);
void do_resume(t_itm *t);

// ---- Parts of the class ---------------------------------------------------------
// The attributes of class itm.
void itm_addattrs(struct mclass *c);
// Attribute getters: one atom into the caller's array or a new one.
t_qor_err answer_float(t_qor_int *ac, t_atom **av, double v);
t_qor_err answer_long(t_qor_int *ac, t_atom **av, t_qor_int v);
t_qor_err answer_sym(t_qor_int *ac, t_atom **av, t_symbol *s);
// Class itm_clocksource, the "internal" source and the default one.
void itm_clocksource_initclass();
void itm_clocksource_makeinternal();
t_itm_clocksource *itm_clocksource_getdefault();
// The plug-in sync record of a transport.
t_itm_plugsync *itm_plugsync_new(t_itm *owner);
void itm_plugsync_free(t_itm_plugsync *x);

// ---- The tick-clock lists ---------------------------------------------------
// Each list is the linked list that outside code reads plus an index by due
// tick (equal ticks in install order) that finds places in it in logarithmic
// time; a clock remembers its place in the index.
// Every change goes through these functions, under the transport's lock; the
// regular and permanent lists take no mutex of their own (that lock guards
// them), named event lists keep theirs for the readers outside the kernel.
// A clock keeps one node of its own and moves it between lists.

using order_key = std::pair<double, uint64_t>;

using clock_index = std::multimap<double, t_itmclock *>;

struct ticklist_index {
  clock_index clocks;
};

// What the tick clock was last poked for: a poke for the same tick with the
// same sync point and rate while the clock is still set changes nothing.
struct poke_memo {
  double tick = 0, synctime = 0, syncticks = 0, mspertick = 0;
  bool valid = false;
};

// The transport's lock: held only for short list and index changes, never
// around a callback, so waiting spins (and yields when it lasts).
class tick_lock {
 public:
  void lock() {
    for (int spins = 0; held_.exchange(true, std::memory_order_acquire); spins++) {
      while (held_.load(std::memory_order_relaxed))
        if (++spins > 64) std::this_thread::yield();
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

struct tick_lists {
  tick_lock lock;
  uint64_t order = 0;
  ticklist_index regular;
  ticklist_index permanent;
  std::unordered_map<struct linklist *, ticklist_index> events;
  poke_memo tickpoke;
  // Index nodes of removed clocks, kept for the next inserts.
  std::vector<clock_index::node_type> spare;
};

tick_lists &lists_of(t_itm *t);
// The list a permanent clock belongs in (made on demand when make is set);
// null when the named event list does not exist.
struct linklist *permanent_list(t_itm *t, t_symbol *eventlist, bool make);
// Inserts in order; answers the list's first clock afterwards.
t_itmclock *ticklist_insert(t_itm *t, struct linklist *list, t_itmclock *c);
bool ticklist_remove(t_itm *t, struct linklist *list, t_itmclock *c);
t_itmclock *ticklist_first(t_itm *t, struct linklist *list);
// The first clock due at or after the tick.
t_itmclock *ticklist_first_from(t_itm *t, struct linklist *list, double tick);
// The first clock after the key (strictly: a later due tick, or the same
// tick installed later).
t_itmclock *ticklist_after(t_itm *t, struct linklist *list, order_key key);
std::vector<t_itmclock *> ticklist_all(t_itm *t, struct linklist *list);
// Moves every regular clock to the due tick move(clock, arg) answers; clocks
// that land on one tick keep their order.
void ticklist_move_regular(t_itm *t, double (*move)(t_itmclock *c, void *arg), void *arg);
// Every clock of the transport's lists is marked not installed and the lists
// forgotten (the transport is going).
void ticklist_forget_all(t_itm *t);
// Forgets one event list before it is freed.
void ticklist_forget(t_itm *t, struct linklist *list);
// A tick clock's node goes with it.
void ticklist_node_free(t_itmclock *c);

inline order_key key_of(const t_itmclock *c) { return {c->ic_due, c->ic_order}; }

}  // namespace itm_private

// Time objects: recompute the ticks of a bars.beats.units value after the
// signature changed (also the "timesigchanged" notice).
void time_reanchor(t_object *timeobject);
