// Units of transport time and the conversions between ticks, ms, samples
// and bars/beats/units. Every conversion reads the transport's tempo,
// sample rate, signature and origin and the current resolution.
#include <cmath>
#include <cstdlib>

#include "itmlib/itm_private.h"

namespace {

using namespace itm_private;

struct signature {
  double n;  // beats in a bar
  double d;  // the beat's note value
};

// A signature that never divides by zero.
signature signature_of(t_itm *t) {
  t_qor_int n = 4, d = 4;
  itm_gettimesignature(t, &n, &d);
  return {(double)(n > 0 ? n : 1), (double)(d > 0 ? d : 1)};
}

void ticks_to_bbu(t_itm *t, double ticks, bool onebased, t_qor_int *bars, t_qor_int *beats, double *units) {
  signature sig = signature_of(t);
  double res = resolution();
  double q = 4.0 / sig.d;
  double bar = sig.n * res * q;
  t_qor_int beat = whole(res * q);
  // A large denominator can leave less than one tick per beat, and fmod by zero would give no
  // number.
  if (beat < 1) beat = 1;
  t_qor_int b = whole(ticks / bar);
  // The fraction of a tick is dropped here; itm_tickstobarbeatunits adds it back for positions.
  t_qor_int rem = (t_qor_int)(std::fmod(std::fabs(std::trunc(ticks)), (double)beat));
  t_qor_int be;
  double u;
  if (ticks >= 0.0) {
    // In 6/8 at a resolution of 480 a beat is 240 ticks and a bar 1440, so 300 ticks give bar 0,
    // beat 1 and 60 units.
    be = whole((ticks - b * bar) / (q * res));
    u = rem;
    if (onebased) {
      b += 1;
      be += 1;
    }
  } else {
    double n = onebased ? sig.n + 1.0 : sig.n;
    be = whole(n + (std::fabs((double)b) * bar - std::fabs(ticks)) / (res * q));
    // Units count upward from the beat line below: at -100 with 480-tick beats rem is 100 and u is
    // 380. Exactly on a line they are 0, not a full beat.
    u = rem ? q * res - rem : 0.0;
    if (onebased) b -= 1;
  }
  *bars = b;
  *beats = be;
  *units = u;
}

double bbu_to_ticks(t_itm *t, t_qor_int bars, t_qor_int beats, double units, bool onebased) {
  signature sig = signature_of(t);
  double beat = resolution() * 4.0 / sig.d;
  if (bars >= 0) {
    if (onebased) {
      // Zero and one both mean the first bar or beat. One-based 2, 3 and 10 units in 4/4 at 480
      // give (1 * 4 + 2) * 480 + 10 = 2890.
      if (bars) bars -= 1;
      if (beats) beats -= 1;
    }
    return ((double)bars * sig.n + beats) * beat + units;
  }
  if (onebased) {
    bars += 1;
    if (beats) beats -= 1;
  }
  // Below zero the beats left in the bar are counted back from its end: one-based bar -1, beat 2
  // in 4/4 leaves 3 beats, so -1440 at 480 ticks a beat. Beats past the signature leave none.
  double rest = sig.n - beats;
  return -(std::fabs((double)bars) * sig.n + (rest > 0.0 ? rest : 0.0)) * beat + units;
}

}  // namespace

double itm_tickstoms(t_itm *t, double ticks) {
  t = or_global(t);
  // At tempo 120 and a resolution of 480, 480 ticks last 500 ms.
  return 60000.0 / tempo_of(t) * ticks / resolution();
}

double itm_mstoticks(t_itm *t, double ms) {
  t = or_global(t);
  return tempo_of(t) / 60000.0 * ms * resolution();
}

double itm_mstosamps(t_itm *t, double ms) { return sr_of(or_global(t)) * ms * 0.001; }

double itm_sampstoms(t_itm *t, double samples) { return samples / (sr_of(or_global(t)) * 0.001); }

t_qor_int itm_tickstosamps(t_itm *t, double ticks) {
  if (ticks == 0.0) return 0;
  t = or_global(t);
  double ms = ticks / (tempo_of(t) * resolution() / 60000.0);
  // The sample rate is cut to a whole number first, unlike in itm_mstosamps, so the two can differ
  // at a fractional rate.
  return whole(std::trunc(sr_of(t)) * ms * 0.001);
}

void itm_tickstobarbeatunits(t_itm *t, double ticks, t_qor_int *bars, t_qor_int *beats, double *units,
                             char position) {
  t = or_global(t);
  t_qor_int b = 0, be = 0;
  double u = 0.0;
  if (!position) {
    ticks_to_bbu(t, ticks, false, &b, &be, &u);
  } else {
    double rel = ticks - t->it_originticks;
    ticks_to_bbu(t, rel, false, &b, &be, &u);
    double whole_part = 0.0;
    u += t->it_originunits + std::modf(rel, &whole_part);
    double res = resolution();
    // In 4/4 at 480, origin units of 300 and 200 from the position make 500, which carries to the
    // next beat with 20 units.
    if (u >= res) {
      be += 1;
      u -= res;
    }
    be += t->it_originbeat;
    t_qor_int n = signature_of(t).n;
    // The origin beat is one-based, so n itself is still a valid beat: in 4/4, 3 beats past origin
    // beat 2 make 5, which is beat 1 of the next bar.
    if (be > n) {
      b += 1;
      be -= n;
    }
    b += t->it_originbar;
  }
  if (bars) *bars = b;
  if (beats) *beats = be;
  if (units) *units = u;
}

void itm_barbeatunitstoticks(t_itm *t, t_qor_int bars, t_qor_int beats, double units, double *ticks,
                             char position) {
  t = or_global(t);
  double result;
  if (!position) {
    result = bbu_to_ticks(t, bars, beats, units, false);
  } else if (bars < t->it_originbar) {
    result = bbu_to_ticks(t, bars, beats, units, true);
  } else {
    // From origin bar 3, beat 2, the place bar 4, beat 1 in 4/4 has e = 1 and h = -1; the borrow
    // makes that 0 bars and 3 beats after the origin.
    t_qor_int e = bars - t->it_originbar, h = beats - t->it_originbeat;
    double f = units - t->it_originunits;
    if (f < 0.0) {
      f += resolution();
      h -= 1;
    }
    if (h < 0) {
      h += (t_qor_int)signature_of(t).n;
      e -= 1;
    }
    result = bbu_to_ticks(t, e, h, f, false);
    // A negative result lies before the origin, in its own bar, and is counted from tick zero
    // instead.
    result = result >= 0.0 ? result + t->it_originticks : bbu_to_ticks(t, bars, beats, units, true);
  }
  if (ticks) *ticks = result;
}

t_qor_int itm_validunit(t_symbol *unit) {
  const symbols &s = sym();
  return unit && (unit == s.ms || unit == s.ticks || unit == s.bbu || unit == s.barsbeatsunits ||
                  unit == s.notevalues || unit == s.hhmmss || unit == s.hz || unit == s.samples);
}

t_qor_int itm_isunitfixed(t_symbol *unit) {
  const symbols &s = sym();
  // parse_into sets QOR_TIME_FIXED from this answer, which decides whether time_getms returns
  // stored ms or converts ticks at the current tempo.
  return unit && (unit == s.ms || unit == s.hz || unit == s.hhmmss || unit == s.samples);
}
