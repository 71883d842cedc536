// The editing surface's one edited box: starting and ending its edit, and
// the caret and highlight requests of the view.
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/msgstack.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/boxids.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

// Tracks which box on the surface is being edited and forwards text, caret and highlight requests
// to it. A real change of the current box repaints the one left behind and notifies the view with
// its editbox attribute. Starting and ending an edit go through the box component, and the caret
// and highlight requests do nothing while no box is edited.
void PatcherComponent::setCurrentEditBox(BoxComponent *box) {
  if (currentEditBox == box) return;
  if (currentEditBox) {
    currentEditBox->invalidateFrame();
    currentEditBox->repaint();
  }
  currentEditBox = box;
  if (view) object_notify(view, gensym("attr_modified"), object_attr_get(view, gensym("editbox")));
}

void PatcherComponent::beginEditBox(t_object *box, const char *text) {
  if (g_msg_debug_intraceloop) return;
  BoxComponent *c = boxComponentFromBox(box);
  if (!c) return;
  c->beginEdit(nullptr);
  if (text) c->insertText(text);
}

BoxComponent *PatcherComponent::endEditBox() {
  if (!currentEditBox) return nullptr;
  // The moniker is taken before endEdit so that the box can be looked up afresh afterwards,
  // instead of trusting a pointer from before the edit ended.
  t_dictionary *moniker = jpatcher_monikerforobject(patcher, currentEditBox->getObject());
  currentEditBox->endEdit();
  BoxComponent *left = nullptr;
  if (moniker) {
    if (t_object *found = jpatcher_objectformoniker(patcher, moniker)) left = boxComponentFromBox(found);
    object_free(moniker);
  }
  return left;
}

void PatcherComponent::setEditBoxCaretPosition(int position) {
  if (currentEditBox) currentEditBox->setTextCaretPosition(position);
}

void PatcherComponent::setEditBoxHighlightedRegion(int start, int length) {
  if (currentEditBox) currentEditBox->setTextHighlightedRegion(start, length);
}

}  // namespace qor_view
