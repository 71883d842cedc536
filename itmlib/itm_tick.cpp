// The two tick passes of a transport and the pokes that set its scheduler
// clocks for the next due tick clock.
#include <algorithm>
#include "core/objects/dispatch.h"

#include "core/runtime/clock.h"
#include "itmlib/itm_private.h"

namespace itm_private {

namespace {

// Runs a tick clock's callback with the position reading as its due tick.
void fire(t_itm *t, t_itmclock *c) {
  // While it_eventticks is non-zero, itm_getticks returns it in place of the clock source, so the
  // callback sees its exact due tick even when the pass runs late.
  t->it_eventticks = c->ic_due;
  if (c->ic_fn) dispatch_call<void, void *>(c->ic_fn, c->ic_owner);
  t->it_eventticks = 0.0;
}

}  // namespace

void poke(t_itm *t, t_clock *clock, double tick) {
  if (!clock) return;
  const bool internal = is_internal(t);
  if (clock == t->it_tickclock && internal) {
    // An equal poke is skipped only while the sync point and tempo are unchanged and c_head is
    // still set; otherwise the delay must be worked out again.
    poke_memo &m = lists_of(t).tickpoke;
    if (m.valid && clock->c_head && m.tick == tick && m.synctime == t->it_synctime &&
        m.syncticks == t->it_syncticks && m.mspertick == t->it_mspertick)
      return;
    m = {tick, t->it_synctime, t->it_syncticks, t->it_mspertick, true};
  }
  double current = now(t);
  // With tick 960, a sync point of 480 ticks at 1000 ms and 1 ms per tick, when is 1480; at 1200
  // ms the delay is 280. An external source has no such sync point, so its current position is
  // used.
  double when = internal ? (tick - t->it_syncticks) * t->it_mspertick + t->it_synctime
                               : (tick - itm_getticks(t)) * t->it_mspertick + current;
  clock_fdelay(clock, std::max(0.0, when - current));
}

void poke_permanent(t_itm *t, t_itmclock *c) {
  // itm_permtick starts its search from this value, so it has to change together with the poke.
  t->it_nextpermticks = c->ic_due;
  poke(t, t->it_permclock, c->ic_due);
}

void repoke(t_itm *t) {
  if (t_itmclock *c = ticklist_first(t, t->it_regular)) poke(t, t->it_tickclock, c->ic_due);
  if (t_itmclock *c = ticklist_first_from(t, t->it_permanent, itm_getticks(t))) poke_permanent(t, c);
}

void reanchor(t_itm *t) {
  for (t_itmclock *c : ticklist_all(t, t->it_permanent))
    if (c->ic_timeobject) time_reanchor(c->ic_timeobject);
  t_itmclock *first = ticklist_first_from(t, t->it_permanent, itm_getticks(t));
  // The clock that fired last is not poked again, or a signature change at its position could fire
  // it twice.
  if (first && first != t->it_lastperm) poke_permanent(t, first);
}

}  // namespace itm_private

using namespace itm_private;

void itm_tick(t_itm *t) {
  if (!t || !itm_getstate(t)) return;
  t->it_seek = 0;
  double p = itm_getticks(t);
  for (t_qor_int i = 0; i < t->it_eventspertick; i++) {
    t_itmclock *c = ticklist_first(t, t->it_regular);
    if (!c) return;
    // Clocks up to 3 ticks early fire now: at 960 one due at 962 fires, while one due at 964 gets
    // a new poke.
    if (c->ic_due > p + 3.0) {
      poke(t, t->it_tickclock, c->ic_due);
      return;
    }
    // Removal comes before the call, so the callback can install the same clock again.
    if (!ticklist_remove(t, t->it_regular, c)) continue;
    fire(t, c);
    // A seek inside the callback has already moved the clocks and poked for the new position, so p
    // is stale.
    if (t->it_seek) return;
  }
  // The pass is full: what is still due fires on the next one.
  if (t_itmclock *c = ticklist_first(t, t->it_regular)) poke(t, t->it_tickclock, c->ic_due);
}

void itm_permtick(t_itm *t) {
  if (!t || !itm_getstate(t)) return;
  t->it_lastperm = nullptr;
  double current = itm_getticks(t);
  double s = t->it_nextpermticks;
  // A late pass still starts at the poked tick: at 962 a poke for 960 is kept, but one for 950
  // gives way to 962.
  if (!(current - 5.0 <= s && s <= current)) s = current;
  t->it_seek = 0;
  t_itmclock *next = nullptr;
  bool ended = false, seeked = false;
  t_itmclock *c = ticklist_first_from(t, t->it_permanent, s - 1.0);
  for (;;) {
    if (!c) {
      ended = true;
      break;
    }
    if (c->ic_due > s + 1.0) {
      next = c;
      break;
    }
    // The key is taken before the callback, which may unset or free the clock; the walk goes on
    // from the key alone.
    order_key key = key_of(c);
    fire(t, c);
    t->it_lastperm = c;
    if (t->it_seek) {
      seeked = true;
      break;
    }
    c = ticklist_after(t, t->it_permanent, key);
  }
  // A callback may have stopped the transport, and then nothing more is poked.
  if (!itm_getstate(t)) return;
  if (next) {
    poke_permanent(t, next);
  } else if (!ended) {
    // After a seek the search restarts from the new position.
    t_itmclock *first = ticklist_first_from(t, t->it_permanent, seeked ? itm_getticks(t) : s);
    if (first) poke_permanent(t, first);
  }
}
