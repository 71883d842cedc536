// Formatting a time into atoms in a given unit.
#include <cmath>

#include "core/objects/atom.h"
#include "core/runtime/quickmap.h"
#include "core/objects/symbol.h"
#include "itmlib/itm_private.h"

namespace {

using namespace itm_private;

// The note value's name for whole ticks at the current resolution, or null.
t_symbol *notevalue_name(double ticks) {
  // The map counts 480 ticks per quarter note, so ticks are rescaled first: at resolution 960, 480
  // ticks look up 240, while 1 tick gives 0.5 and has no name.
  double at480 = std::trunc(ticks) * 480.0 / resolution();
  if (at480 != std::trunc(at480) || at480 <= 0.0) return nullptr;
  t_symbol *name = nullptr;
  // The tick count itself, carried in a pointer, is the second key; parse_symbol reads the same
  // map from name to ticks.
  return quickmap_lookup_key2(notemap(), (t_symbol *)(intptr_t)at480, &name) == QOR_ERR_NONE ? name : nullptr;
}

}  // namespace

t_qor_err itm_format(t_itm *t, double ms, double ticks, t_qor_uint flags, t_symbol *unit, t_qor_int *argc,
                     t_atom **argv) {
  if (!argc || !argv) return QOR_ERR_INVALID_PTR;
  t = or_global(t);
  const symbols &u = sym();
  const bool bbu = unit == u.bbu || unit == u.barsbeatsunits;
  // These counts include the unit atom: four numbers for hh:mm:ss, three for bars, beats and
  // units, one otherwise.
  t_qor_int n = unit == u.hhmmss ? 5 : bbu ? 4 : 2;
  const bool withunit = !(flags & QOR_TIME_NOUNIT);
  if (!withunit) n--;
  // The caller's array when it is large enough, else a new one.
  if (*argc && *argv && *argc < n) {
    *argc = 0;
    *argv = nullptr;
  }
  char allocated = 0;
  t_qor_err err = atom_alloc_array(n, argc, argv, &allocated);
  if (err) return err;
  t_atom *av = *argv;
  if (unit == u.hhmmss) {
    double rest = ms;
    // Each step takes out the whole part and passes on the rest: 3723004 ms gives 1 h, then 2 min,
    // then 3 s, and 4 ms remain.
    t_qor_int h = whole(rest / 3600000.0);
    rest -= h * 3600000.0;
    t_qor_int m = whole(rest / 60000.0);
    rest -= m * 60000.0;
    t_qor_int s = whole(rest / 1000.0);
    rest -= s * 1000.0;
    atom_setlong(&av[0], h);
    atom_setlong(&av[1], m);
    atom_setlong(&av[2], s);
    atom_setlong(&av[3], whole(rest));
  } else if (bbu) {
    t_qor_int bars = 0, beats = 0;
    double units = 0.0;
    itm_tickstobarbeatunits(t, ticks, &bars, &beats, &units, flags & QOR_TIME_POSITION);
    atom_setlong(&av[0], bars);
    atom_setlong(&av[1], beats);
    atom_setlong(&av[2], whole(units));
  } else if (unit == u.ticks) {
    atom_setfloat(&av[0], ticks);
  } else if (unit == u.hz) {
    // A period becomes a frequency, so 250 ms gives 4; 0 ms answers 0 instead of dividing by zero.
    atom_setfloat(&av[0], ms != 0.0 ? 1000.0 / ms : 0.0);
  } else if (unit == u.notevalues) {
    if (t_symbol *name = notevalue_name(ticks))
      atom_setsym(&av[0], name);
    else
      atom_setfloat(&av[0], 0.0);
  } else if (unit == u.samples) {
    atom_setfloat(&av[0], ms * sr_of(t) * 0.001);
  } else {  // ms, and a unit no parse gives
    atom_setfloat(&av[0], ms);
  }
  // n still counts the unit here, so this is the last atom.
  if (withunit) atom_setsym(&av[n - 1], unit ? unit : ps_);
  return QOR_ERR_NONE;
}
