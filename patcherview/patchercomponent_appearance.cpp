// The surface's appearance commands that act directly: the background lock,
// the layers and connections shown, fonts and colours.
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

namespace {

// The application's font panel, if it has one.
t_object *font_panel() {
  const t_qor_patcherviewhooks *hooks = qor_patcherviewhooks();
  return hooks && hooks->fontpanel ? hooks->fontpanel() : nullptr;
}

}  // namespace

void PatcherComponent::menu_lockbg() { jpatcher_set_bglocked(patcher, !jpatcher_get_bglocked(patcher)); }

void PatcherComponent::menu_showbg() {
  setBackgroundVisible(!backgroundLayer->isVisible());
  scheduleBoundsUpdate();
}

void PatcherComponent::menu_showfg() {
  setForegroundVisible(!foregroundLayer->isVisible());
  scheduleBoundsUpdate();
}

void PatcherComponent::showObjectConnections(bool show) {
  if (connectionsVisible == show) return;
  connectionsVisible = show;
  setConnectionsVisible(show);
}

// "bfont" goes to the box, which owns the font of its text.
void PatcherComponent::menu_font(long size, long face) {
  t_symbol *bfont = gensym("bfont");
  for (int i = 0, n = boxSelection.getNumSelected(); i < n; ++i) {
    t_object *box = boxSelection.getSelectedItem(i)->getObject();
    if (box && zgetfn(box, bfont)) object_method(box, bfont, (void *)(intptr_t)size, (void *)(intptr_t)face);
  }
}

// The selected boxes; else the edited box's object; else the patcher.
void PatcherComponent::menu_showfontpanel() {
  t_atom *atoms = nullptr;
  long n = selectedBoxAtoms(&atoms);
  t_atom one;
  if (!n) {
    atom_setobj(&one, currentEditBox ? jbox_get_object(currentEditBox->getObject()) : patcher);
    n = 1;
  }
  t_object *panel = font_panel();
  if (panel) {
    object_method(panel, gensym("set"), (void *)(intptr_t)n, atoms ? atoms : &one, view);
    object_method(panel, gensym("show"));
  }
  sysmem_freeptr(atoms);
}

void PatcherComponent::menu_hidefontpanel() {
  if (t_object *panel = font_panel()) object_method(panel, gensym("hide"));
}

namespace {

// The class's default "color", else opaque black.
void reset_colour(t_object *o, bool cord) {
  if (dictionary_getattribute(nullptr, gensym("color"), gensym("color"), o) == QOR_ERR_NONE) return;
  const t_jrgba black{0, 0, 0, 1};
  if (cord) jpatchline_set_color(o, &black);
  else jbox_set_color(o, &black);
}

}  // namespace

// Straight to the objects, cords first; not an undoable step.
void PatcherComponent::menu_wcolor(long index) {
  t_jrgba c{0, 0, 0, 1};
  if (index >= 3) set_jrgba_from_boxcolor_index((t_qor_int)(index - 2), &c);
  for (int i = 0, n = lineSelection.getNumSelected(); i < n; ++i) {
    t_object *cord = lineSelection.getSelectedItem(i)->getObject();
    if (index >= 3) jpatchline_set_color(cord, &c);
    else reset_colour(cord, true);
  }
  for (int i = 0, n = boxSelection.getNumSelected(); i < n; ++i) {
    t_object *box = boxSelection.getSelectedItem(i)->getObject();
    if (index >= 3) jbox_set_color(box, &c);
    else reset_colour(box, false);
  }
}

void PatcherComponent::menu_colorpopup() {
  t_atom *cords = nullptr, *boxes = nullptr;
  const long nc = selectedLineAtoms(&cords), nb = selectedBoxAtoms(&boxes);
  if (nc + nb) {
    std::vector<t_atom> av(2 + (size_t)(nc + nb));
    atom_setobj(&av[0], view);
    atom_setlong(&av[1], (t_qor_int)(nc + nb));
    for (long i = 0; i < nc; ++i) av[2 + (size_t)i] = cords[i];
    for (long i = 0; i < nb; ++i) av[2 + (size_t)(nc + i)] = boxes[i];
    object_new_typed(gensym("nobox"), gensym("colorpopup"), (t_qor_int)(2 + nc + nb), av.data());
  }
  sysmem_freeptr(cords);
  sysmem_freeptr(boxes);
}

}  // namespace qor_view
