// The object palette for a view: the palette and its patcher kept until quit.
#include "patcherview/palette_holder.h"

#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcherview/patcherview_hooks.h"

namespace {

// The stored rectangle is handed to the palette when it starts; the two pointers below are shared
// by all views.
double s_rect[4] = {0, 0, 0, 0};
t_object *s_palette = nullptr;
t_object *s_palettepatcher = nullptr;

}  // namespace

void patcherview_palette_getrect(double *rect) {
  if (!rect) return;
  // The stored values go in first, and a running palette is then asked to write its current ones
  // over them.
  std::memcpy(rect, s_rect, sizeof s_rect);
  if (s_palette) object_method(s_palette, gensym("getrect"), rect);
}

void patcherview_palette_setrect(const double *rect) {
  // This changes the stored copy alone; a palette already running is not told.
  if (rect) std::memcpy(s_rect, rect, sizeof s_rect);
}

t_object *patcherview_initpalettepatcher(t_object *view) {
  // While there is no palette patcher, each call tries the startup hook again; once there is one,
  // it is reused.
  if (!s_palettepatcher && qor_patcherviewhooks()->objectpalette_startup)
    s_palettepatcher = qor_patcherviewhooks()->objectpalette_startup(&s_palette, s_rect);
  if (!s_palettepatcher) return nullptr;
  t_atom av[4];
  atom_setobj(&av[0], s_palettepatcher);
  atom_setsym(&av[1], gensym("jpatcherholder"));
  atom_setobj(&av[2], view);
  atom_setobj(&av[3], s_palette);
  return (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 4, av);
}
