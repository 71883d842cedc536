// Value domains, clip and step, and value text.
#include "parameter/param_value.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"

namespace {

// Converts parameter values between the real, linear and normalized domains, fits them to range
// and steps, and writes them as text. Linear and real differ by a power curve over the effective
// range, and normalized is the linear position within that range. Nearly every conversion starts
// from param_object_range, so Enum and numeric types share the same arithmetic. Text starts from a
// linear value, turns it into a real one and formats it by unit style, with custom units applied
// on top of the finished base text.
const char *const k_notes[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The lower end is tested first. A NaN fails both comparisons and comes out as hi.
double clip(double v, double lo, double hi) { return v <= lo ? lo : (v < hi ? v : hi); }

// Linear and real values meet through the exponent curve; equal range ends
// answer the lower end.
double curve(t_param_object *x, double v, double power) {
  double lo, hi;
  param_object_range(x, &lo, &hi);
  double c = clip(v, lo, hi);
  // Equal ends must leave here, because the division below would be 0 / 0. With range 0..100 and
  // power 2, an input of 50 gives 100 * 0.5^2 = 25, and power 0.5 takes 25 back to 50.
  if (x->exponent == 1.0 || hi == lo) return c;
  return lo + (hi - lo) * pow((c - lo) / (hi - lo), power);
}

long rounded(double v) { return (long)param_round(v); }

// The base text by unit style s (Custom counts as Native).
void base_text(t_param_object *x, double r, long s, char *buf, size_t n) {
  // The magnitude picks the number of decimals for decibel and percent, so -6.02 and 6.02 are
  // written with the same precision.
  double m = fabs(r);
  switch (s) {
    case PARAM_UNIT_INT: snprintf(buf, n, "%ld", rounded(r)); break;
    case PARAM_UNIT_FLOAT: snprintf(buf, n, "%.2f", r); break;
    case PARAM_UNIT_TIME:
      // The thresholds look at the signed value, so negative times stay in the first form. 250
      // gives "250 ms" and 1500 gives "1.50 s".
      if (r < 10) snprintf(buf, n, "%.2f ms", r);
      else if (r < 100) snprintf(buf, n, "%.1f ms", r);
      else if (r < 1000) snprintf(buf, n, "%.0f ms", r);
      else if (r < 10000) snprintf(buf, n, "%.2f s", r * 0.001);
      else snprintf(buf, n, "%.1f s", r * 0.001);
      break;
    case PARAM_UNIT_HERTZ:
      if (r < 10) snprintf(buf, n, "%.2f Hz", r);
      else if (r < 100) snprintf(buf, n, "%.1f Hz", r);
      else if (r < 1000) snprintf(buf, n, "%.0f Hz", r);
      else if (r < 10000) snprintf(buf, n, "%.2f kHz", r * 0.001);
      else snprintf(buf, n, "%.1f kHz", r * 0.001);
      break;
    case PARAM_UNIT_DECIBEL:
      // Only -70 dB and below are silence; loud values keep their number.
      if (r <= -70) snprintf(buf, n, "-inf dB");
      else if (m < 10) snprintf(buf, n, "%.1f dB", r);
      else snprintf(buf, n, "%.0f dB", r);
      break;
    case PARAM_UNIT_PERCENT:
      if (x->type == PARAM_TYPE_INT) snprintf(buf, n, "%ld %%", (long)r);
      else if (m < 10) snprintf(buf, n, "%.2f %%", r);
      else if (m < 100) snprintf(buf, n, "%.1f %%", r);
      else snprintf(buf, n, "%.0f %%", r);
      break;
    case PARAM_UNIT_PAN: {
      // Rounding the magnitude decides what counts as centre: -0.4 gives "C", while -30 gives
      // "30L".
      long k = (long)(m + 0.5);
      if (k == 0) snprintf(buf, n, "C");
      else if (r < 0) snprintf(buf, n, "%ldL", k);
      else snprintf(buf, n, "%ldR", (long)(r + 0.5));
      break;
    }
    case PARAM_UNIT_SEMITONES:
      // The cast truncates toward zero, so the half is moved away from zero first: -2.6 becomes
      // -3.1 and prints "-3 st".
      if (r < 0) snprintf(buf, n, "%ld st", (long)(r - 0.5));
      else if (r == 0) snprintf(buf, n, "0 st");
      else snprintf(buf, n, "+%ld st", (long)(r + 0.5));
      break;
    case PARAM_UNIT_MIDI: param_object_parameter_cnote2str(rounded(r), buf, (t_qor_int)n, 0); break;
    default: break;
  }
}

// Turns the base text into the custom text through a "sprintf" object made
// with the units as its format; without one, appends a blank and the units.
void custom_text(t_param_object *x, double r, char *buf, size_t n) {
  static t_symbol *const ps_box = gensym("box"), *const ps_sprintf = gensym("sprintf"),
                         *const ps_getargs = gensym("getargs"), *const ps_eval = gensym("eval");
  t_atom fmt;
  atom_setsym(&fmt, x->units);
  // The class is looked up first, so a missing "sprintf" leads to the plain fallback instead of a
  // failed object creation.
  t_object *f = class_findbyname(ps_box, ps_sprintf)
                    ? (t_object *)object_new_typed(ps_box, ps_sprintf, 1, &fmt)
                    : nullptr;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (f) object_method(f, ps_getargs, &ac, &av);
  if (!f || ac <= 0 || !av) {
    if (av) sysmem_freeptr(av);
    if (f) object_free(f);
    // The fallback appends in place. With no room left the size passed is 0 and snprintf writes
    // nothing.
    size_t len = strlen(buf);
    snprintf(buf + len, len < n ? n - len : 0, " %s", x->units->s_name);
    return;
  }
  // The base text is kept as a symbol before "eval" receives buf for its output, because the
  // symbol is one of the inputs.
  t_symbol *base = gensym(buf);
  // The type of each argument atom decides what fills it: the finished base text, the real value
  // or the rounded value.
  for (t_qor_int i = 0; i < ac; i++) {
    switch (atom_gettype(av + i)) {
      case A_SYM: atom_setsym(av + i, base); break;
      case A_FLOAT: atom_setfloat(av + i, r); break;
      case A_INT: atom_setlong(av + i, rounded(r)); break;
      default: break;
    }
  }
  object_method(f, ps_eval, buf, ac, av);
  sysmem_freeptr(av);
  object_free(f);
}

}  // namespace

// Adding the half before truncating moves ties outward: 2.5 gives 3 and -2.5 gives -3.
double param_round(double v) { return v >= 0 ? trunc(v + 0.5) : trunc(v - 0.5); }

// An Enum with three items has the range 0..2. With no items the upper end is -1, below the lower
// one.
void param_object_range(t_param_object *x, double *lo, double *hi) {
  if (x->type == PARAM_TYPE_ENUM) {
    *lo = 0;
    *hi = x->enum_count - 1;
  } else {
    *lo = x->mmin;
    *hi = x->mmax;
  }
}

double param_object_linear2real(t_param_object *x, double v) { return curve(x, v, x->exponent); }

// The reciprocal exponent undoes param_object_linear2real for values inside the range.
double param_object_real2linear(t_param_object *x, double v) { return curve(x, v, 1.0 / x->exponent); }

// Clamps the position to 0..1, places it in the linear range, then applies the curve. Int and Enum
// round last, on the real value: 0.5 over 0..127 with exponent 1 gives 63.5 and then 64.
double param_object_distance2real(t_param_object *x, double n) {
  double lo, hi;
  param_object_range(x, &lo, &hi);
  n = n <= 0 ? 0 : (n >= 1 ? 1 : n);
  double r = param_object_linear2real(x, lo + (hi - lo) * n);
  if (x->type == PARAM_TYPE_INT || x->type == PARAM_TYPE_ENUM) r = param_round(r);
  return r;
}

// There is no clipping here, so a value outside the range gives a position outside 0..1.
double param_object_linear2distance(t_param_object *x, double v) {
  double lo, hi;
  param_object_range(x, &lo, &hi);
  return hi == lo ? 0 : (v - lo) / (hi - lo);
}

// Works on a real value, so the curve has to be undone before measuring. With range 0..100 and
// exponent 2, 25 becomes linear 50 and then position 0.5.
double param_object_real2distance(t_param_object *x, double v) {
  double lo, hi;
  param_object_range(x, &lo, &hi);
  return param_object_linear2distance(x, param_object_real2linear(x, clip(v, lo, hi)));
}

double param_object_clip_and_step(t_param_object *x, double v) {
  if (!x || x->type > PARAM_TYPE_ENUM) return v;
  double lo, hi;
  param_object_range(x, &lo, &hi);
  double c = clip(v, lo, hi);
  // Enum values are already one apart, and fewer than two steps would give no usable step width.
  if (x->type == PARAM_TYPE_ENUM || x->steps < 2) return c;
  // The step count includes both ends. Five steps over 0..100 are 25 apart, so 40 lies at 1.6,
  // rounds to 2 and becomes 50.
  double step = (hi - lo) / (x->steps - 1);
  if (step == 0) return c;
  return param_round((c - lo) / step) * step + lo;
}

// Rounding comes after stepping, so an Int whose step width is fractional still stores a whole
// number.
double param_object_parameter_do_lval_set(t_param_object *x, double v) {
  if (!x || x->type > PARAM_TYPE_ENUM) return v;
  double c = param_object_clip_and_step(x, v);
  if (x->type != PARAM_TYPE_FLOAT) c = param_round(c);
  x->lval = c;
  return c;
}

t_qor_err param_object_parameter_valuetostring(t_param_object *x, double v, char *buf, t_qor_int size) {
  if (!x || !buf || size <= 0) return QOR_ERR_GENERIC;
  if (x->unitstyle > PARAM_UNIT_NATIVE) return QOR_ERR_GENERIC;
  size_t n = (size_t)size;
  double r = param_object_linear2real(x, v);
  if (x->type == PARAM_TYPE_ENUM) {
    long i = rounded(r);
    // The bounds test matters for an empty item list, where index 0 has no item and the text
    // becomes empty.
    const char *item = (i >= 0 && i < x->enum_count) ? atom_getsym(x->enum_items + i)->s_name : "";
    snprintf(buf, n, "%s", item);
    return QOR_ERR_NONE;
  }
  // Custom formats like Native first, and custom_text then works on that result.
  long s = x->unitstyle == PARAM_UNIT_CUSTOM ? PARAM_UNIT_NATIVE : x->unitstyle;
  if (s == PARAM_UNIT_NATIVE) {
    if (x->type == PARAM_TYPE_INT) snprintf(buf, n, "%ld", rounded(r));
    else if (x->type == PARAM_TYPE_FLOAT) snprintf(buf, n, "%.2f", r);
    else {
      object_error(x->owner ? x->owner : (t_object *)x, "error in native unit style resolution");
      return QOR_ERR_NONE;
    }
  } else {
    base_text(x, r, s, buf, n);
  }
  if (x->unitstyle == PARAM_UNIT_CUSTOM && x->units && x->units->s_name[0]) custom_text(x, r, buf, n);
  return QOR_ERR_NONE;
}

// Without result the text lives in the record, so the next such call overwrites it. The early
// exits answer a literal empty string and leave *result unset; a caller should initialise it to
// null and free only what it finds there.
const char *param_object_parameter_string_get(t_param_object *x, double v, char **result) {
  static t_symbol *const ps_valuetostring = gensym("valuetostring");
  if (!x || !x->owner) return "";
  char *buf = x->text;
  if (result) {
    buf = (char *)sysmem_newptrclear(PARAM_TEXT_CHARS);
    if (!buf) return "";
    *result = buf;
  }
  // The owner's method receives the linear value by address, not the real one.
  if (zgetfn(x->owner, ps_valuetostring)) object_method(x->owner, ps_valuetostring, &v, buf, (t_qor_int)PARAM_TEXT_CHARS);
  else param_object_parameter_valuetostring(x, v, buf, PARAM_TEXT_CHARS);
  return buf;
}

void param_object_parameter_cnote2str(t_qor_int n, char *buf, t_qor_int size, t_qor_int octave) {
  if (!buf || size <= 0) return;
  if (n < 0) snprintf(buf, (size_t)size, "-");
  else if (n >= 128) snprintf(buf, (size_t)size, "+");
  else param_object_parameter_note2num(octave ? n + 12 : n, buf, size);
}

void param_object_parameter_note2num(t_qor_int n, char *buf, t_qor_int size) {
  if (!buf || size <= 0) return;
  // Octave numbers start at -2, so two is taken off the quotient: 60 / 12 = 5 gives "C3". Below 24
  // the sign is written separately, and 13 gives "C#-1".
  long q = n / 12;
  const char *name = k_notes[labs(n % 12)];
  if (n > 23) snprintf(buf, (size_t)size, "%s%c", name, (char)('0' + (q - 2)));
  else snprintf(buf, (size_t)size, "%s-%c", name, (char)('2' - q));
}
