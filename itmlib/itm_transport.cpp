// Position, state, tempo rates and time signature of a transport; sync
// points, pause, resume and seek.
#include <cmath>

#include "core/runtime/clock.h"
#include "core/objects/obex.h"
#include "core/runtime/scheduler.h"
#include "itmlib/itm_private.h"

namespace itm_private {

double now(const t_itm *t) {
  double ms = 0.0;
  scheduler_gettime(t->it_scheduler, &ms);
  return ms;
}

double tempo_of(t_itm *t) {
  // A source without a tempo call, or one that leaves zero or less, gives 120, so the divisions by
  // tempo stay finite.
  double tempo = 0.0;
  if (t->it_clocksource && t->it_clocksource->cs_gettempo) t->it_clocksource->cs_gettempo(t->it_clocksource, t, &tempo);
  return tempo > 0.0 ? tempo : 120.0;
}

double sr_of(t_itm *t) {
  double sr = 0.0;
  if (t->it_clocksource && t->it_clocksource->cs_getsr) t->it_clocksource->cs_getsr(t->it_clocksource, t, &sr);
  return sr > 0.0 ? sr : 44100.0;
}

void recompute_rates(t_itm *t) {
  double tempo = tempo_of(t), res = resolution();
  // At tempo 120 and a resolution of 480 this gives 0.96 ticks per ms and about 1.0417 ms per
  // tick.
  t->it_ticksperms = res * tempo / 60000.0;
  t->it_mspertick = 60000.0 / (tempo * res);
}

void do_pause(t_itm *t) {
  // The position is saved in the sync point before it_running changes.
  itm_sync(t);
  t->it_running = 0;
  clock_unset(t->it_tickclock);
}

void do_resume(t_itm *t) {
  itm_sync(t);
  t->it_running = 1;
  double p = itm_getticks(t);
  // Seeking from p to p leaves unquantized clocks at their distance, except overdue ones set while
  // stopped, and pokes both scheduler clocks if the state reads as running.
  itm_seek(t, p, p);
}

void set_timesignature(t_itm *t, t_qor_int numerator, t_qor_int denominator, double originticks,
                       t_qor_int originbar) {
  // The pair of -1 values asks for an origin worked out from the current position; other values
  // are taken as given, at beat 1 with no units. This happens before the new signature is stored.
  if (originticks == -1.0 && originbar == -1) {
    itm_settimesigorigin(t, 0.0, itm_getticks(t));
  } else {
    t->it_originticks = originticks;
    t->it_originbar = originbar;
    t->it_originbeat = 1;
    t->it_originunits = 0.0;
  }
  if (denominator == 0) denominator = 1;
  bool changed = numerator != t->it_numerator || denominator != t->it_denominator;
  t->it_numerator = numerator;
  t->it_denominator = denominator;
  // An unchanged signature still gets its new origin, but sends no notice and moves no clock.
  if (!changed) return;
  object_notify(t, sym().timesigchanged, nullptr);
  reanchor(t);
  // The next itm_seek sees this mark, works out the origin again for its target and clears it.
  t->it_timesigchanged = 1;
}

}  // namespace itm_private

using namespace itm_private;

namespace {

struct seek_span {
  double from, to;
};

// Where a regular clock goes when the transport seeks.
double seek_move(t_itmclock *c, void *arg) {
  const seek_span &s = *(const seek_span *)arg;
  double due = c->ic_due;
  if (c->ic_quantum != 0) {
    // Within 3 ticks behind it stays; otherwise to the next multiple.
    double behind = s.to - due;
    if (behind > 3.0 || behind < 0.0) {
      double q = (double)c->ic_quantum;
      // With a quantum of 480, a seek to 1000 gives m = 960, which is behind, so the clock goes to
      // 1440; a seek to 960 gives 960 itself.
      double m = q * std::trunc(s.to / q);
      due = m >= s.to ? m : m + q;
    }
    return due;
  }
  // Keeps its distance; behind the old position only when set while running.
  double distance = due - s.from;
  // For a seek from 1000 to 2000, a clock due at 900 goes to 1900 if it was installed while
  // running, otherwise to 2000.
  if (distance < 0.0 && !c->ic_installedrunning) distance = 0.0;
  return s.to + distance;
}

}  // namespace

double itm_getticks(t_itm *t) {
  t = or_global(t);
  if (!t) return 0.0;
  // During a callback the due tick wins over the source. Zero means no event, so a clock due at
  // tick 0 reads the source instead.
  if (t->it_eventticks != 0.0) return t->it_eventticks;
  double ticks = 0.0;
  if (t->it_clocksource && t->it_clocksource->cs_getticks) t->it_clocksource->cs_getticks(t->it_clocksource, t, &ticks);
  return ticks;
}

double itm_gettime(void) {
  double ms = 0.0;
  clock_getftime(&ms);
  return ms;
}

t_qor_int itm_getstate(t_itm *t) {
  t = or_global(t);
  if (!t || !t->it_clocksource || !t->it_clocksource->cs_getstate) return 0;
  return t->it_clocksource->cs_getstate(t->it_clocksource, t);
}

void itm_gettimesignature(t_itm *t, t_qor_int *numerator, t_qor_int *denominator) {
  t = or_global(t);
  // These stand when there is no transport or no signature call, so callers get 4/4.
  t_qor_int n = 4, d = 4;
  if (t && t->it_clocksource && t->it_clocksource->cs_gettimesig)
    t->it_clocksource->cs_gettimesig(t->it_clocksource, t, &n, &d);
  if (numerator) *numerator = n;
  if (denominator) *denominator = d;
}

void itm_settimesignature(t_itm *t, t_qor_int numerator, t_qor_int denominator, t_qor_int flags) {
  t = or_global(t);
  if (t) set_timesignature(t, numerator, denominator, -1.0, -1);
}

void itm_settimesigorigin(t_itm *t, double oldticks, double newticks) {
  t = or_global(t);
  if (!t || !is_internal(t) || newticks < 0.0) return;
  t_qor_int bar = 1, beat = 1;
  double units = 0.0;
  // Going forward, the place is counted from the present origin, which already yields one-based
  // bars and beats. Going backward it is counted from tick zero and zero-based, hence the
  // additions below.
  if (newticks >= oldticks) {
    itm_tickstobarbeatunits(t, newticks, &bar, &beat, &units, 1);
    if (t->it_resetbarcount) {
      // More than half a beat into beat 1 starts the next bar.
      if (beat > 1 || units > resolution() / 2.0) {
        bar += 1;
        beat = 1;
      }
      units = 0.0;
    }
  } else {
    itm_tickstobarbeatunits(t, newticks, &bar, &beat, &units, 0);
    bar += 1;
    if (t->it_resetbarcount) {
      beat = 1;
      units = 0.0;
    } else {
      beat += 1;
    }
  }
  t->it_originbar = bar;
  t->it_originbeat = beat;
  t->it_originunits = units;
  t->it_originticks = newticks;
}

void itm_sync(t_itm *t) {
  t = or_global(t);
  if (!t) return;
  // Ticks and time form one pair: poke extrapolates from both, so neither may be updated alone.
  t->it_syncticks = itm_getticks(t);
  t->it_synctime = now(t);
}

void itm_pause(t_itm *t) {
  t = or_global(t);
  if (t && is_internal(t)) do_pause(t);
}

void itm_resume(t_itm *t) {
  t = or_global(t);
  if (t && is_internal(t)) do_resume(t);
}

void itm_seek(t_itm *t, double oldticks, double newticks) {
  t = or_global(t);
  if (!t) return;
  // The new sync point must be in place before repoke, since poke computes its delays from it.
  t->it_synctime = now(t);
  t->it_syncticks = newticks;
  // Inside a callback the event position follows the seek, so later reads in that callback give
  // the new place.
  if (t->it_eventticks != 0.0) t->it_eventticks = newticks;
  if (t->it_timesigchanged) {
    itm_settimesigorigin(t, oldticks, newticks);
    if (newticks < oldticks) reanchor(t);
    t->it_timesigchanged = 0;
  }
  seek_span span{oldticks, newticks};
  // Clocks are moved even when the transport is stopped; only the pokes wait for a running one.
  ticklist_move_regular(t, seek_move, &span);
  if (itm_getstate(t)) {
    repoke(t);
    // A tick pass that is calling back stops on this mark rather than go on with its old position.
    t->it_seek = 1;
  }
}
