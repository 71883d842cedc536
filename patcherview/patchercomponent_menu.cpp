// The surface's editing commands. In a locked view they go to the focused
// box's object; unlocked, clear deletes the selection through the editing
// controller. The clipboard's copy, paste and duplicate of boxes wait on the
// controller's clipboard operations, so unlocked they do nothing yet.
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
}  // namespace

bool PatcherComponent::sendToFocusedBox(const char *message) {
  BoxComponent *b = getFocusedChildBoxComponent();
  t_object *o = b ? jbox_get_object(b->getObject()) : nullptr;
  if (!o || !zgetfn(o, gensym(message))) return false;
  object_method(o, gensym(message), view);
  return true;
}

void PatcherComponent::menu_cut() {
  if (getLocked()) sendToFocusedBox("bcut");
}

void PatcherComponent::menu_copy(bool) {
  if (getLocked()) sendToFocusedBox("bcopy");
}

void PatcherComponent::menu_paste(bool) {
  if (getLocked()) sendToFocusedBox("bpaste");
}

void PatcherComponent::menu_dup() {}

void PatcherComponent::menu_clear() {
  if (getLocked()) sendToFocusedBox("bclear");
  else deleteSelection();
}

void PatcherComponent::deleteSelection() {
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c) return;
  const bool both = boxselectcount() && lineselectcount();
  if (both) jpatchercontroller_begintransaction_localized(c, gensym("delete"));
  long n = 0;
  t_atom *atoms = nullptr;
  if (getSelectedBoxes(&n, &atoms, 0, 0) == 0 && n) jpatchercontroller_removeobjects(c, n, atoms);
  sysmem_freeptr(atoms);
  n = 0;
  atoms = nullptr;
  if (getSelectedLines(&n, &atoms) == 0 && n) jpatchercontroller_removelines(c, n, atoms);
  sysmem_freeptr(atoms);
  if (both) jpatchercontroller_endtransaction(c);
}

}  // namespace qor_view
