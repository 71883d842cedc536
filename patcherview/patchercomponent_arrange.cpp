// The surface's arranging commands and the flags it sets on the selection:
// each hands the selected boxes (or cords) to the patcher's controller as one
// undoable step; nothing happens without a target.
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

namespace {

t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}

// Calls f(controller, count, atoms) with the selected boxes, or the cords.
template <typename F>
void withSelection(PatcherComponent &s, bool cords, F f) {
  t_jpatchercontroller *c = controller_of(s.getPatcher());
  t_atom *atoms = nullptr;
  const long n = cords ? s.selectedLineAtoms(&atoms) : s.selectedBoxAtoms(&atoms);
  if (c && n) f(c, (t_qor_int)n, atoms);
  sysmem_freeptr(atoms);
}

}  // namespace

void PatcherComponent::menu_align_specific(t_symbol *direction) {
  withSelection(*this, false, [&](t_jpatchercontroller *c, t_qor_int n, t_atom *a) {
    jpatchercontroller_alignboxes_specific(c, rectAttribute(), direction, n, a);
  });
}

// Two boxes or more line up as a row or column; else the selected cords do,
// outside presentation.
void PatcherComponent::menu_lineup() {
  if (boxselectcount() >= 2) {
    withSelection(*this, false, [&](t_jpatchercontroller *c, t_qor_int n, t_atom *a) {
      jpatchercontroller_alignboxes(c, rectAttribute(), n, a);
    });
  } else if (!getPresentation()) {
    withSelection(*this, true, jpatchercontroller_alignlines);
  }
}

void PatcherComponent::menu_lineupconnections() { withSelection(*this, false, jpatchercontroller_alignconnections); }
void PatcherComponent::menu_route() { withSelection(*this, true, jpatchercontroller_route); }
void PatcherComponent::menu_removesegments() { withSelection(*this, true, jpatchercontroller_removesegments); }

// The space-scaling tool opens over the distributed boxes.
void PatcherComponent::menu_distribute(t_symbol *direction) {
  deleteScalingTool();
  withSelection(*this, false, [&](t_jpatchercontroller *c, t_qor_int n, t_atom *a) {
    jpatchercontroller_distribute(c, rectAttribute(), direction, n, a);
  });
  menu_scalespace();
}

void PatcherComponent::menu_fixwidth() {
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c) return;
  if (currentEditBox) {
    t_atom a;
    atom_setobj(&a, currentEditBox->getObject());
    jpatchercontroller_fixwidth(c, view, 1, &a);
    return;
  }
  withSelection(*this, false, [&](t_jpatchercontroller *k, t_qor_int n, t_atom *a) {
    jpatchercontroller_fixwidth(k, view, n, a);
  });
}

void PatcherComponent::bringSelectedToFront() { withSelection(*this, false, jpatchercontroller_bringtofront); }
void PatcherComponent::bringSelectedForward() { withSelection(*this, false, jpatchercontroller_bringforward); }
void PatcherComponent::sendSelectedBackward() { withSelection(*this, false, jpatchercontroller_sendbackward); }
void PatcherComponent::sendSelectedToBack() { withSelection(*this, false, jpatchercontroller_sendtoback); }

namespace {
// Not when every box is selected; else the first selected box that says yes.
bool anySelectedAnswers(PatcherComponent &s, const char *question) {
  const int n = s.boxSelection.getNumSelected();
  if (n == 0 || n == jpatcher_get_count(s.getPatcher())) return false;
  t_symbol *q = gensym(question);
  for (int i = 0; i < n; ++i) {
    t_object *box = s.boxSelection.getSelectedItem(i)->getObject();
    if (zgetfn(box, q) && object_method(box, q)) return true;
  }
  return false;
}
}  // namespace

bool PatcherComponent::canAnySelectedMoveForward() { return anySelectedAnswers(*this, "canmoveforward"); }
bool PatcherComponent::canAnySelectedMoveBackward() { return anySelectedAnswers(*this, "canmovebackward"); }

void PatcherComponent::hideOrShowSelectedObjects(bool hide) {
  auto f = hide ? jpatchercontroller_hideobjects : jpatchercontroller_showobjects;
  withSelection(*this, false, f);
  withSelection(*this, true, f);
}

void PatcherComponent::addOrRemoveToPresentation(bool add) {
  withSelection(*this, false, add ? jpatchercontroller_addtopresentation : jpatchercontroller_removefrompresentation);
}

void PatcherComponent::menu_includebg() { withSelection(*this, false, jpatchercontroller_includebg); }
void PatcherComponent::menu_excludebg() { withSelection(*this, false, jpatchercontroller_excludebg); }

void PatcherComponent::setIgnoreClickOnSelectedObjects(bool ignore) {
  withSelection(*this, false, ignore ? jpatchercontroller_ignoreclick : jpatchercontroller_respondtoclick);
}

void PatcherComponent::menu_setdefaults() { withSelection(*this, false, jpatchercontroller_setdefaults); }

}  // namespace qor_view
