// A patcher's view in a window of its own, for tests driving the real pointer
// and keyboard.
#pragma once

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "interface_files.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "ui/jmenu.h"
#include "ui/localize.h"

namespace gui_test {

// A view of the patcher made with that holder class ("" for none).
inline t_patcherview *new_view(t_jpatcher *p, const char *holder) {
  t_atom av[2];
  atom_setobj(&av[0], p);
  atom_setsym(&av[1], gensym(holder));
  return (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
}

// A view in a "jwind" window, snapping off, shown until the box shows too;
// null (the view freed) when it has no window or the box does not show.
inline t_patcherview *shown_window_view(t_jpatcher *p, t_object *box) {
  t_patcherview *v = new_view(p, "jwind");
  if (!v) return nullptr;
  if (!v->v_holder) {
    object_free(v);
    return nullptr;
  }
  v->v_gridsnap = 0;
  v->v_snaptoobjects = 0;
  object_method(v, gensym("vis"));
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  const bool shown = run_until([&] {
    auto *c = s->boxComponentFromBox(box);
    return s->isShowing() && c && c->isShowing();
  });
  if (shown) return v;
  object_free(v);
  return nullptr;
}

// Moves the pointer to a canvas point of the view's surface.
inline void move_to_canvas(qor_view::PatcherComponent *s, double cx, double cy) {
  int wx = 0, wy = 0;
  s->canvasToWorld(cx, cy, wx, wy);
  move_to(s->worldToScreen(wx, wy));
}

}  // namespace gui_test
