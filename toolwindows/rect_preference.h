// The value of a window rectangle preference: four float atoms, x, y, width
// and height.
#pragma once

#include "core/objects/atom.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

inline t_qor_err rect_preference_get(const t_rect &r, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (atom_alloc_array(4, ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  const double v[4] = {r.x, r.y, r.width, r.height};
  for (int i = 0; i < 4; i++) atom_setfloat(*av + i, v[i]);
  *ac = 4;
  return QOR_ERR_NONE;
}

// False, leaving r, for fewer than four atoms.
inline bool rect_preference_read(t_qor_int ac, const t_atom *av, t_rect *r) {
  if (ac < 4 || !av) return false;
  *r = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
  return true;
}
