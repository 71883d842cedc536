// Scheduling time objects: after or at their value, quantised, limited to
// one run per interval, at once; their phase; changing their setclock.
#include <cmath>

#include "core/runtime/clock.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "internals/setclock.h"
#include "itmlib/itm_private.h"
#include "itmlib/time_private.h"

using namespace itm_private;
using namespace time_private;

namespace {

// Arms a time object's clock by one of two routes. Fixed values run in milliseconds on tm_clock,
// against a named setclock or the plain scheduler; the others run in ticks on tm_tickclock,
// against the owner's transport. Quantising touches only the tick route. The limiter shares
// tm_next and tm_pending with time_tick: the first holds the earliest next run, the second marks a
// run that is waiting, and time_tick, as the clock's callback, must clear it before another
// limited run is accepted.
bool positional_permanent(const t_timeobject *x) {
  return (x->tm_flags & QOR_TIME_PERMANENT) && (x->tm_flags & QOR_TIME_POSITION);
}

// The setclock object bound to a name, or null.
t_object *setclock_named(t_symbol *name) {
  // Looked up afresh on each use, so a name whose object is absent or of another class gives null,
  // and fixed_now then reads a scheduler.
  if (!name || name == ps_) return nullptr;
  t_object *o = name->s_thing;
  return qor_object::is_object(o) && object_classname(o) == sym().setclock ? o : nullptr;
}

// The time of a fixed value's timebase.
double fixed_now(t_timeobject *x) {
  if (t_object *sc = setclock_named(x->tm_setclockname)) return (double)setclock_gettime(sc);
  double ms = 0.0;
  scheduler_gettime(x->tm_clock ? x->tm_clock->c_sched : scheduler_fromobject(x->tm_owner), &ms);
  return ms;
}

t_qor_int quantum_of(const t_timeobject *q) { return q ? whole(q->tm_ticks) : 0; }

}  // namespace

// Picks a grid point near position plus value and returns the ticks from now to it. At position
// 100 with value 480 and grid 480, the target 580 is 1.21 grids, so k stays 1 and the result is
// 380. A null or zero grid returns the value unchanged.
double time_calcquantize(t_timeobject *x, t_itm *t, t_timeobject *quantize) {
  if (!x) return 0.0;
  double v = x->tm_ticks, g = quantize ? quantize->tm_ticks : 0.0;
  if (g == 0.0) return v;
  double c = itm_getticks(t) + v;
  double n = c / g;
  double k = std::trunc(n);
  // With a grid coarser than the value, any remainder rounds up, since rounding down could land
  // behind the position: position 300, value 240, grid 480 gives 960, a delay of 660.
  if (n - k > 0.49 || (n - k > 0.0 && g > v)) k += 1.0;
  double ahead = k * g - c + v;
  return ahead >= 0.0 ? ahead : v + (c - k * g);
}

void time_schedule(t_timeobject *x, t_timeobject *quantize) {
  if (!x) return;
  t_itm *t = transport_of(x);
  if (x->tm_flags & QOR_TIME_FIXED) {
    double ms = time_getms(x);
    if (x->tm_clock) setclock_fdelay(setclock_named(x->tm_setclockname), x->tm_clock, ms);
    return;
  }
  if (!x->tm_tickclock) return;
  // A permanent position is set as a point in ticks, not a delay, so the quantise argument is
  // ignored here.
  if (positional_permanent(x)) {
    itmclock_set(x->tm_tickclock, t, nullptr, x->tm_ticks);
    return;
  }
  double delay = quantize ? time_calcquantize(x, t, quantize) : x->tm_ticks;
  itmclock_delay(x->tm_tickclock, t, nullptr, delay, quantum_of(quantize));
}

void time_now(t_timeobject *x, t_timeobject *quantize) {
  if (!x) return;
  t_itm *t = transport_of(x);
  if (x->tm_flags & QOR_TIME_FIXED) {
    if (x->tm_clock) setclock_fdelay(setclock_named(x->tm_setclockname), x->tm_clock, 0.0);
    return;
  }
  if (!x->tm_tickclock) return;
  if (positional_permanent(x)) {
    itmclock_set(x->tm_tickclock, t, nullptr, 0.0);
    return;
  }
  double delay = 0.0;
  if (quantize) {
    // The next quantise point: the value counts as 0.
    double value = x->tm_ticks;
    // time_calcquantize reads the value from the object, so it is zeroed for the call and then
    // restored. At position 500 with grid 480 the delay is 460; exactly on the grid it is 0.
    x->tm_ticks = 0.0;
    delay = time_calcquantize(x, t, quantize);
    x->tm_ticks = value;
  }
  itmclock_delay(x->tm_tickclock, t, nullptr, delay, quantum_of(quantize));
}

// Runs the owner at once when the interval has passed, otherwise arms one delayed run and drops
// further calls until it fires. With 100 ms and a run at 1000, a call at 1030 waits 70 ms.
void time_schedule_limit(t_timeobject *x, t_timeobject *quantize) {
  if (!x || x->tm_pending) return;
  if (x->tm_flags & QOR_TIME_FIXED) {
    double current = fixed_now(x);
    if (current >= x->tm_next) {
      // Set before the callback, so that a call made from inside it already meets the new limit.
      x->tm_next = current + time_getms(x);
      x->tm_pending = 0;
      call_owner(x);
    } else if (x->tm_clock) {
      setclock_fdelay(setclock_named(x->tm_setclockname), x->tm_clock, x->tm_next - current);
      x->tm_pending = 1;
    }
    return;
  }
  t_itm *t = transport_of(x);
  double interval = quantize ? time_calcquantize(x, t, quantize) : x->tm_ticks;
  x->tm_quantize = quantize;
  double p = itm_getticks(t);
  // A wait longer than the interval means the position went back or the interval shrank. With
  // tm_next 4800, position 0 and interval 480, the owner runs now instead of staying silent for
  // 4800 ticks.
  if (x->tm_next - p > interval) x->tm_next = p;
  if (p >= x->tm_next) {
    x->tm_pending = 0;
    x->tm_next = p + interval;
    call_owner(x);
  } else if (x->tm_tickclock) {
    itmclock_delay(x->tm_tickclock, t, nullptr, x->tm_next - p, quantum_of(quantize));
    x->tm_pending = 1;
  }
}

void time_tick(t_timeobject *x) {
  if (!x) return;
  // tm_pending is still set during the callback of a limited run, so a limited request made there
  // is dropped. The next interval counts from after the callback returns.
  call_owner(x);
  bool was_pending = x->tm_pending;
  x->tm_pending = 0;
  if (!was_pending) return;
  if (x->tm_flags & QOR_TIME_FIXED) {
    x->tm_next = fixed_now(x) + time_getms(x);
  } else {
    t_itm *t = transport_of(x);
    double interval = x->tm_quantize ? time_calcquantize(x, t, x->tm_quantize) : x->tm_ticks;
    x->tm_next = itm_getticks(t) + interval;
  }
}

void time_stop(t_timeobject *x) {
  if (!x) return;
  if (x->tm_flags & QOR_TIME_FIXED) {
    if (x->tm_clock) setclock_unset(setclock_named(x->tm_setclockname), x->tm_clock);
  } else if (x->tm_tickclock) {
    itmclock_unset(x->tm_tickclock);
  }
}

// Position 1200 with value 480 gives phase 0.5. The slope is phase per sample, and 0 while the
// transport is stopped. For fixed values only the phase is written. Each output pointer may be
// null.
void time_getphase(t_timeobject *x, double *phase, double *slope, double *ticks) {
  if (!x) return;
  if (x->tm_flags & QOR_TIME_FIXED) {
    if (phase) *phase = 0.0;
    return;
  }
  t_itm *t = transport_of(x);
  double position = itm_getticks(t), value = x->tm_ticks;
  if (ticks) *ticks = position;
  if (phase) *phase = value != 0.0 ? std::fmod(position, value) / value : 0.0;
  if (slope) {
    t_qor_int samples = value != 0.0 && itm_getstate(t) ? itm_tickstosamps(t, value) : 0;
    *slope = samples ? 1.0 / (double)samples : 0.0;
  }
}

void time_setclock(t_timeobject *x, t_symbol *setclockname) {
  if (!x) return;
  if (!setclockname) setclockname = ps_;
  double remaining = -1.0;
  if (x->tm_clock && x->tm_clock->c_head) {
    t_object *old = setclock_named(x->tm_setclockname);
    // Measured before the name changes, because fixed_now reads the timebase through the old name.
    // The wait left then carries over to the new one.
    remaining = x->tm_clock->c_time - fixed_now(x);
    if (old) setclock_unset(old, x->tm_clock);
  }
  x->tm_setclockname = setclockname;
  if (remaining < 0.0) return;
  if (t_object *sc = setclock_named(setclockname))
    setclock_delay(sc, x->tm_clock, whole(remaining));
  else
    clock_fdelay(x->tm_clock, remaining);
}
