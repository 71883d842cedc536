// The surface's editing commands. In a locked view they go to the focused
// box's object; unlocked, they act on the selection through the editing
// controller, with this view named on it while the boxes are made.
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/patcher_classfactory.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

namespace {
// Runs clipboard, history and selection commands by trying receivers in order: the box being
// edited, then in a locked view the focused box's object, then the patcher's controller. Commands
// that act on boxes first collect the selection as an atom array, which they own and must free on
// each way out. Where the controller needs to know the view, it is set just before the call and
// set back to null straight after, so no return may come between the two. Deleting, duplicating
// and selecting by connection follow the same pattern of collect, call and free.
t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}
}  // namespace

// Returns false when no box has focus, the box has no object, or the object has no method of that
// name. The commands here ignore the result, so a command the object does not know does nothing.
bool PatcherComponent::sendToFocusedBox(const char *message) {
  BoxComponent *b = getFocusedChildBoxComponent();
  t_object *o = b ? jbox_get_object(b->getObject()) : nullptr;
  if (!o || !zgetfn(o, gensym(message))) return false;
  object_method(o, gensym(message), view);
  return true;
}

// The selected boxes as object atoms (the caller frees them); 0 when none.
long PatcherComponent::selectedBoxAtoms(t_atom **atoms) {
  long n = 0;
  *atoms = nullptr;
  // A failed call and an empty selection end the same way: what was allocated is freed and the
  // pointer cleared, so the caller's own free cannot release it a second time.
  if (getSelectedBoxes(&n, atoms, 0, 0) != 0 || n <= 0) {
    sysmem_freeptr(*atoms);
    *atoms = nullptr;
    return 0;
  }
  return n;
}

void PatcherComponent::menu_cut() {
  if (currentEditBox) {
    currentEditBox->menu_cut();
    return;
  }
  if (getLocked()) {
    sendToFocusedBox("bcut");
    return;
  }
  t_jpatchercontroller *c = controller_of(patcher);
  t_atom *atoms = nullptr;
  const long n = selectedBoxAtoms(&atoms);
  if (c && n) jpatchercontroller_cutboxes(c, n, atoms);
  sysmem_freeptr(atoms);
}

void PatcherComponent::menu_copy(bool compressed) {
  if (currentEditBox) {
    currentEditBox->menu_copy();
    return;
  }
  if (getLocked()) {
    sendToFocusedBox("bcopy");
    return;
  }
  t_jpatchercontroller *c = controller_of(patcher);
  t_atom *atoms = nullptr;
  const long n = selectedBoxAtoms(&atoms);
  if (c && n) jpatchercontroller_copyboxes(c, n, atoms, compressed ? 1 : 0);
  sysmem_freeptr(atoms);
}

void PatcherComponent::menu_paste(bool atMouse) {
  if (currentEditBox) {
    currentEditBox->menu_paste();
    return;
  }
  if (getLocked()) {
    sendToFocusedBox("bpaste");
    return;
  }
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c) return;
  lineSelection.deselectAll();
  jpatchercontroller_setpatcherview(c, view);
  if (atMouse) {
    double cx = 0, cy = 0;
    // The position is that of the last press on the surface, kept in world coordinates, not where
    // the pointer is now; the controller is given canvas coordinates.
    worldToCanvas(downPoint.x, downPoint.y, cx, cy);
    jpatchercontroller_pasteat(c, cx, cy);
  } else {
    jpatchercontroller_paste(c);
  }
  jpatchercontroller_setpatcherview(c, nullptr);
}

long PatcherComponent::selectedLineAtoms(t_atom **atoms) {
  long n = 0;
  *atoms = nullptr;
  if (getSelectedLines(&n, atoms) != 0 || n <= 0) {
    sysmem_freeptr(*atoms);
    *atoms = nullptr;
    return 0;
  }
  return n;
}

// A duplicate of a just-moved duplicate repeats that displacement. A box
// being edited ends its edit and goes along with the selection.
void PatcherComponent::menu_dup() {
  // Unlike cut or copy, this is not passed on to the focused box. mouseDrag also calls it, for an
  // alt-drag copy.
  if (getLocked()) return;
  if (currentEditBox)
    if (BoxComponent *edited = endEditBox()) boxSelection.addToSelection(edited);
  t_jpatchercontroller *c = controller_of(patcher);
  t_atom *atoms = nullptr;
  const long n = selectedBoxAtoms(&atoms);
  if (!c || !n) {
    sysmem_freeptr(atoms);
    return;
  }
  t_rect span{};
  jpatcher_boxspan(patcher, view, n, atoms, &span);
  jpatchercontroller_setpatcherview(c, view);
  // A span of zero size means there is no earlier duplicate to measure from. If the last sources
  // began at x 100 and the boxes now selected begin at 130, the offset is 30.
  if (lastDuplicateSpan.width != 0 || lastDuplicateSpan.height != 0) {
    jpatcher_setoffset((t_jpatcher *)patcher, span.x - lastDuplicateSpan.x, span.y - lastDuplicateSpan.y);
    jpatchercontroller_disableoffset(c, 1);
  }
  lineSelection.deselectAll();
  jpatchercontroller_duplicateboxes(c, n, atoms);
  jpatchercontroller_setpatcherview(c, nullptr);
  jpatchercontroller_disableoffset(c, 0);
  // Keeps the span of the boxes copied from, not of the copies, so the next call can measure how
  // far the copies have since been moved.
  lastDuplicateSpan = span;
  sysmem_freeptr(atoms);
}

void PatcherComponent::menu_clear() {
  if (currentEditBox) currentEditBox->menu_clear();
  else if (getLocked()) sendToFocusedBox("bclear");
  else deleteSelection();
}

// Undo and redo: the edited text's own first, the focused box's in a locked
// view, else the controller's, with this view named on it.
void PatcherComponent::menu_undo() {
  if (currentEditBox) {
    currentEditBox->menu_undo();
    return;
  }
  if (getLocked()) {
    sendToFocusedBox("bundo");
    return;
  }
  // Drops a half-drawn cord first, so it does not hang on a box that the undo may take away.
  abandonPendingLine();
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c) return;
  jpatchercontroller_setpatcherview(c, view);
  jpatchercontroller_undo(c);
  jpatchercontroller_setpatcherview(c, nullptr);
  scrollSelectedObjectsIntoView(true);
}

void PatcherComponent::menu_redo() {
  if (currentEditBox) {
    currentEditBox->menu_redo();
    return;
  }
  if (getLocked()) {
    sendToFocusedBox("bredo");
    return;
  }
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c) return;
  jpatchercontroller_setpatcherview(c, view);
  jpatchercontroller_redo(c);
  jpatchercontroller_setpatcherview(c, nullptr);
  scrollSelectedObjectsIntoView(true);
}

void PatcherComponent::menu_selectall() {
  if (currentEditBox) {
    currentEditBox->menu_selectall();
    return;
  }
  object_notify(view, gensym("startdrag"), nullptr);
  // Passes null where a rubber-band drag passes its rectangle, so no area limits the choice. The
  // notifications around it are the pair a mouse press and release send.
  selectWithin(true, false, nullptr, false);
  object_notify(view, gensym("enddrag"), nullptr);
}

// The boxes that the selected boxes feed, through any number of cords.
void PatcherComponent::menu_selectconnected() {
  t_atom *atoms = nullptr;
  const long n = selectedBoxAtoms(&atoms);
  if (n) {
    long count = 0;
    t_atom *found = nullptr;
    // A zero result means success; otherwise the selection stays as it was. The count is widened
    // to pointer size because the message takes untyped arguments.
    if (!object_method(patcher, gensym("findconnected"), (void *)(intptr_t)n, atoms, &count, &found))
      setSelectedBoxes(count, found);
    sysmem_freeptr(found);
  }
  sysmem_freeptr(atoms);
}

void PatcherComponent::deleteSelection() {
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c) return;
  // With both boxes and cords selected, the two removals are joined in one transaction, so a
  // single undo brings both back.
  const bool both = boxselectcount() && lineselectcount();
  if (both) jpatchercontroller_begintransaction_localized(c, gensym("delete"));
  long n = 0;
  t_atom *atoms = nullptr;
  if (getSelectedBoxes(&n, &atoms, 0, 0) == 0 && n) jpatchercontroller_removeobjects(c, n, atoms);
  sysmem_freeptr(atoms);
  // The cords are asked for after the boxes are removed, because a list fetched earlier could name
  // cords that went with their boxes. Both variables are reset so a failed call cannot leave the
  // freed array to be freed again.
  n = 0;
  atoms = nullptr;
  if (getSelectedLines(&n, &atoms) == 0 && n) jpatchercontroller_removelines(c, n, atoms);
  sysmem_freeptr(atoms);
  if (both) jpatchercontroller_endtransaction(c);
}

}  // namespace qor_view
