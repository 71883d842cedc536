// Least drop side of drags: resolving a description and the "dragdrop" it
// sends; drag enter, move and exit notices to receivers come later.
#include "patcherview/dragrecipient.h"

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jdrag.h"

namespace qor_tool {

t_object *DragRecipient::getDrag(const juce::var &description) {
  t_object *drag = jdrag_fromstring(description.toString().toRawUTF8());
  if (drag) {
    receiver = getDragReceiver();
    reference = getDragReference();
  }
  return drag;
}

void DragRecipient::itemDropped(const juce::var &description, juce::Component *source, int x, int y) {
  t_object *drag = getDrag(description);
  if (!drag || !receiver || !zgetfn(receiver, gensym("dragdrop"))) return;
  object_method(receiver, gensym("dragdrop"), drag, reference, source, (void *)(intptr_t)x, (void *)(intptr_t)y);
}

bool DragRecipient::isInterestedInDragSource(const SourceDetails &details) {
  return jdrag_fromstring(details.description.toString().toRawUTF8()) != nullptr;
}

void DragRecipient::itemDropped(const SourceDetails &details) {
  itemDropped(details.description, details.sourceComponent.get(), details.localPosition.x, details.localPosition.y);
}

}  // namespace qor_tool
