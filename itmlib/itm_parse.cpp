// Parsing atoms into a time: note values, hh:mm:ss and bars.beats.units
// symbols, a number with or without a unit, and lists of whole numbers.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/objects/atom.h"
#include "core/runtime/quickmap.h"
#include "core/objects/symbol.h"
#include "itmlib/itm_private.h"

namespace {

using namespace itm_private;

// Reads atoms into ticks or ms together with a unit. itm_parse chooses a reader by the shape of
// the input: one symbol, one number, values followed by a unit, or a plain list. The readers fill
// this record, using the transport for conversions; itm_parse then clamps it if asked and copies
// it to the outputs the caller wants. A field no reader sets stays 0, so the unit tells which
// value counts.
struct parsed {
  double ticks = 0.0;
  double ms = 0.0;
  t_symbol *unit = nullptr;
  t_qor_int bbu[3] = {0, 0, 0};
  bool isbbu = false;
};

double ticks_to_ms(t_itm *t, double ticks) { return itm_tickstoms(t, ticks); }
double ms_to_ticks(t_itm *t, double ms) { return itm_mstoticks(t, ms); }

// Fields read from text may be far larger than 32 bits: 9999999999 becomes INT32_MAX here.
t_qor_int clamp32(long long v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (t_qor_int)v;
}

// Reads up to `count` whole numbers separated by the given characters, as a
// scanf format of "%ld" fields would: blanks before a number are skipped, a
// separator must match exactly, reading stops at the first mismatch and the
// missing fields stay 0.
void scan_fields(const char *text, const char *separators, long long *fields, int count) {
  // With ".." as separators, "3.2" fills 3 and 2, then stops at the end of the text, leaving the
  // third field 0.
  const char *p = text;
  for (int i = 0; i < count; i++) {
    if (i > 0) {
      if (*p != separators[i - 1]) return;
      p++;
    }
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p) return;
    fields[i] = v;
    p = end;
  }
}

// The value of a single symbol: 0, or -1 when it cannot be read.
t_qor_err parse_symbol(t_itm *t, t_symbol *s, t_qor_uint flags, t_symbol *hint, parsed &out) {
  const symbols &u = sym();
  const char *text = s ? s->s_name : "";
  double value;
  t_symbol *kind;
  // The order of these tests matters: a clock time may contain a point as well as colons, so ':'
  // must be tried before '.'.
  if (std::strchr(text, 'n')) {
    t_symbol *found = nullptr;
    // A name the map does not hold counts as 0 ticks and is not an error.
    double ticks = quickmap_lookup_key1(notemap(), s, &found) == QOR_ERR_NONE ? (double)(intptr_t)found : 0.0;
    // Map ticks are scaled to the current resolution: 240 becomes 480 at resolution 960.
    value = ticks * resolution() / 480.0;
    kind = u.notevalues;
  } else if (std::strchr(text, ':')) {
    long long f[4] = {0, 0, 0, 0};
    scan_fields(text, "::.", f, 4);
    // The field after the point counts milliseconds.
    value = (double)f[0] * 3600000.0 + (double)f[1] * 60000.0 + (double)f[2] * 1000.0 + (double)f[3];
    // For example, "1:02:03.5" is 3600000 + 120000 + 3000 + 5 = 3723005 ms; the last field is a
    // count, not a decimal fraction.
    kind = u.hhmmss;
  } else if (std::strchr(text, '.')) {
    long long f[3] = {0, 0, 0};
    scan_fields(text, "..", f, 3);
    out.isbbu = true;
    for (int i = 0; i < 3; i++) out.bbu[i] = clamp32(f[i]);
    itm_barbeatunitstoticks(t, out.bbu[0], out.bbu[1], (double)out.bbu[2], &value, flags & QOR_TIME_POSITION);
    kind = u.bbu;
  } else {
    return QOR_ERR_GENERIC;
  }
  const bool clock = kind == u.hhmmss;
  // The flags are tested before the hint, so with either of them set the unit that followed the
  // symbol has no effect.
  if (flags & QOR_TIME_FIXEDONLY) {
    out.ms = clock ? value : ticks_to_ms(t, value);
    out.unit = clock ? u.hhmmss : u.ms;
  } else if (flags & QOR_TIME_TICKSONLY) {
    out.ticks = clock ? ms_to_ticks(t, value) : value;
    out.unit = clock ? u.ticks : kind;
  } else if (hint && itm_isunitfixed(hint)) {
    out.ms = clock ? value : ticks_to_ms(t, value);
    out.unit = hint;
  } else {
    // With no constraint, a clock time fills both ms and ticks, while a tempo-relative value fills
    // only ticks.
    if (clock) {
      out.ms = value;
      out.ticks = ms_to_ticks(t, value);
    } else {
      out.ticks = value;
    }
    out.unit = hint ? hint : kind;
  }
  return QOR_ERR_NONE;
}

// One number with its unit.
void parse_number(t_itm *t, double v, t_symbol *unit, t_qor_uint flags, parsed &out) {
  const symbols &u = sym();
  const bool ticksonly = flags & QOR_TIME_TICKSONLY, fixedonly = flags & QOR_TIME_FIXEDONLY;
  double ms = 0.0;
  // Also serves as the mark that ms was set, since 0 is a valid value there.
  t_symbol *fixedunit = nullptr;  // the unit of a value in ms
  if (unit == u.ms) {
    ms = v;
    fixedunit = u.ms;
  } else if (unit == u.hz) {
    // 4 Hz gives 250 ms; 0 Hz gives 0 instead of dividing by zero.
    ms = v != 0.0 ? 1000.0 / v : 0.0;
    fixedunit = u.hz;
  } else if (unit == u.samples) {
    ms = itm_sampstoms(t, v);
    fixedunit = u.samples;
  }
  if (fixedunit) {
    if (ticksonly) {
      out.ticks = ms_to_ticks(t, ms);
      out.unit = u.ticks;
    } else {
      out.ms = ms;
      out.unit = fixedunit;
    }
  } else if (unit == u.ticks) {
    if (fixedonly) {
      out.ms = ticks_to_ms(t, v);
      out.unit = u.ms;
    } else {
      out.ticks = v;
      out.unit = u.ticks;
    }
  } else if (ticksonly) {  // hh:mm:ss and the tempo-relative units
    // The number is taken as ticks without conversion, while the unit is kept as given.
    out.ticks = v;
    out.unit = unit;
  } else if (fixedonly) {
    out.unit = u.ms;
  } else {
    out.unit = unit;  // a lone number in these units counts as 0
  }
}

// Whole numbers: a clock time or bars, beats and units.
void parse_list(t_itm *t, t_qor_int n, const t_atom *av, t_symbol *unit, t_qor_uint flags, parsed &out) {
  const symbols &u = sym();
  auto num = [av](t_qor_int i) { return (long long)atom_getlong(&av[i]); };
  if ((flags & QOR_TIME_FIXEDONLY) || itm_isunitfixed(unit)) {
    long long h = 0, m = 0, s = 0, ms = 0;
    // Shorter lists lose fields at both ends: three numbers are h, m, s, two are m, s and one is
    // s. So 1 30 means 90 seconds, 90000 ms, and only a fourth number sets milliseconds.
    if (n >= 4) {
      h = num(0), m = num(1), s = num(2), ms = num(3);
    } else if (n == 3) {
      h = num(0), m = num(1), s = num(2);
    } else if (n == 2) {
      m = num(0), s = num(1);
    } else if (n == 1) {
      s = num(0);
    }
    out.ms = (double)h * 3600000.0 + (double)m * 60000.0 + (double)s * 1000.0 + (double)ms;
    out.unit = itm_isunitfixed(unit) ? unit : u.hhmmss;
    return;
  }
  t_qor_int bars = 0, beats = 0, units = 0;
  // Here the last number is always units for up to three: 2 240 means 2 beats and 240 units with
  // bars 0. Numbers after the third are ignored.
  if (n >= 3) {
    bars = num(0), beats = num(1), units = num(2);
  } else if (n == 2) {
    beats = num(0), units = num(1);
  } else if (n == 1) {
    units = num(0);
  }
  out.isbbu = true;
  out.bbu[0] = bars, out.bbu[1] = beats, out.bbu[2] = units;
  itm_barbeatunitstoticks(t, bars, beats, (double)units, &out.ticks, flags & QOR_TIME_POSITION);
  out.unit = unit ? unit : u.barsbeatsunits;
}

bool is_number(const t_atom &a) { return a.a_type == A_INT || a.a_type == A_FLOAT; }

}  // namespace

t_qor_err itm_parse(t_itm *t, t_qor_int argc, t_atom *argv, t_qor_uint flags, double *ticks, double *ms,
                    t_symbol **unit, t_qor_int *bbu, char *isbbu) {
  t = or_global(t);
  parsed out;
  t_qor_err err = QOR_ERR_NONE;
  if (argc <= 0 || !argv) {
    err = QOR_ERR_GENERIC;
  } else if (argc == 1 && argv[0].a_type == A_SYM) {
    err = parse_symbol(t, argv[0].a_w.w_sym, flags, nullptr, out);
  } else if (argc == 1 && is_number(argv[0])) {
    double v = atom_getfloat(&argv[0]);
    // An integer atom is read from its own field, so its value does not go through the float
    // conversion.
    if (argv[0].a_type == A_INT) v = (double)argv[0].a_w.w_long;
    if (flags & QOR_TIME_TICKSONLY) {
      out.ticks = v;
      out.unit = sym().ticks;
    } else {
      out.ms = v;
      out.unit = sym().ms;
    }
  } else if (argc >= 2 && argv[argc - 1].a_type == A_SYM && itm_validunit(argv[argc - 1].a_w.w_sym)) {
    t_symbol *u = argv[argc - 1].a_w.w_sym;
    // Only the first atom is read in this case; atoms between the symbol and the unit are ignored.
    if (argv[0].a_type == A_SYM) {
      // An unreadable symbol before a unit leaves the outputs cleared.
      if (parse_symbol(t, argv[0].a_w.w_sym, flags, u, out) != QOR_ERR_NONE) out = parsed();
    } else if (argc == 2) {
      double v = argv[0].a_type == A_INT ? (double)argv[0].a_w.w_long : (double)atom_getfloat(&argv[0]);
      parse_number(t, v, u, flags, out);
    } else {
      parse_list(t, argc - 1, argv, u, flags, out);
    }
  } else {
    // Also reached when the last symbol is not a valid unit, in which case it is counted as one of
    // the numbers.
    parse_list(t, argc, argv, nullptr, flags, out);
  }
  if (err != QOR_ERR_NONE) out = parsed();
  if (flags & QOR_TIME_CLAMP) {
    // Only ticks and ms are clamped; the bars, beats and units fields keep their signs.
    if (out.ticks < 0.0) out.ticks = 0.0;
    if (out.ms < 0.0) out.ms = 0.0;
  }
  if (ticks) *ticks = out.ticks;
  if (ms) *ms = out.ms;
  if (unit) *unit = out.unit ? out.unit : ps_;
  if (isbbu) *isbbu = out.isbbu;
  // The caller's array is left untouched for other kinds of input, so isbbu must be checked before
  // reading it.
  if (bbu && out.isbbu)
    for (int i = 0; i < 3; i++) bbu[i] = out.bbu[i];
  return err;
}
