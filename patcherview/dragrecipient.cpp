// The drop-target mix-in of the view's components.
#include "patcherview/dragrecipient.h"

#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/inputstate.h"
#include "patcher/accessors.h"
#include "patcher/clue.h"
#include "patcher/jdrag.h"

namespace qor_tool {

namespace {

// Widens through intptr_t so that a coordinate fills a pointer-sized message argument; negative
// values keep their sign.
void *word(int v) { return (void *)(intptr_t)v; }

// The receiver's class as a hint names it.
juce::String receiverName(t_object *receiver) {
  t_symbol *cls = object_classname(receiver);
  if (cls == gensym("jpatcher")) return "patcher";
  // A newobj box is named after the object inside it; an empty one falls through to its own class
  // name.
  if (cls == gensym("newobj"))
    if (t_object *inside = jbox_get_object(receiver)) return object_classname(inside)->s_name;
  return cls ? cls->s_name : "";
}

}  // namespace

// Builds for example "Drag item to patcher", where "item" stands in for a missing or empty
// dragrole of the first dragged object. The text is the first offer's label. With Option held, two
// offers select the second label and three or more the menu notice, while a single offer keeps its
// own label.
void dragHint(t_object *drag, t_object *receiver, bool option, juce::String &headline, juce::String &text) {
  t_object *first = jdrag_getobject(drag, 0);
  t_symbol *role = first ? object_attr_getsym(first, gensym("dragrole")) : nullptr;
  const juce::String what = role && *role->s_name ? juce::String(role->s_name) : juce::String("item");
  headline = "Drag " + what + " to " + receiverName(receiver);
  const t_qor_int count = jdrag_getoffercount(drag);
  text = juce::String::fromUTF8(jdrag_getofferlabel(drag, 0));
  if (option && count == 2) text = juce::String::fromUTF8(jdrag_getofferlabel(drag, 1));
  if (option && count >= 3) text = "Multiple actions possible, menu will appear when item dropped";
}

// A non-null result implies a receiver, so callers test only the drag before sending messages. The
// receiver is kept once found, while the reference is fetched again on each call.
t_object *DragRecipient::getDrag(const juce::var &description) {
  if (!receiver) receiver = getDragReceiver();
  if (!receiver) return nullptr;
  reference = getDragReference();
  return jdrag_fromstring(description.toString().toRawUTF8());
}

bool DragRecipient::isInterestedInDragSource(const juce::var &description, juce::Component *) {
  t_object *drag = getDrag(description);
  if (!drag || !zgetfn(receiver, gensym("acceptsdrag"))) return false;
  // Clearing comes before the question because the receiver adds its offers while answering
  // acceptsdrag. A null answer means refusal.
  jdrag_clearactions(drag);
  return object_method(receiver, gensym("acceptsdrag"), drag, reference) != nullptr;
}

void DragRecipient::itemDragEnter(const juce::var &description, juce::Component *source, int x, int y) {
  if (t_object *drag = getDrag(description))
    object_method(receiver, gensym("dragenter"), drag, reference, source, word(x), word(y));
}

void DragRecipient::itemDragMove(const juce::var &description, juce::Component *source, int x, int y) {
  t_object *drag = getDrag(description);
  // A drag without offers gets neither the dragmove message nor a hint.
  if (!drag || jdrag_getoffercount(drag) < 1) return;
  object_method(receiver, gensym("dragmove"), drag, reference, source, word(x), word(y));
  juce::String headline, text;
  // The hint is built after dragmove, so it reads the offers as the receiver's handler left them.
  // Option is read on each move, so pressing it changes the hint at the next move.
  dragHint(drag, receiver, OptionKeyDown() != 0, headline, text);
  jclue_writetext(0, headline.toRawUTF8(), text.toRawUTF8());
}

void DragRecipient::itemDragExit(const juce::var &description, juce::Component *source) {
  t_object *drag = getDrag(description);
  if (!drag) return;
  object_method(receiver, gensym("dragexit"), drag, reference, source);
  // Empties the clue that the moves wrote, so no hint stays behind once the drag has left.
  jclue_writetext(0, "", "");
}

void DragRecipient::itemDropped(const juce::var &description, juce::Component *source, int x, int y) {
  t_object *drag = getDrag(description);
  if (!drag) return;
  // The drag learns the screen position before dragdrop goes out, so the receiver's handler can
  // already rely on it. Without a recipient component there is nothing to convert from and the
  // step is skipped; the x and y of dragdrop stay local either way.
  if (recipient) {
    const juce::Point<int> screen = recipient->localPointToGlobal(juce::Point<int>(x, y));
    object_method(drag, gensym("setglobalcoords"), word(screen.x), word(screen.y));
  }
  object_method(receiver, gensym("dragdrop"), drag, reference, source, word(x), word(y));
}

// The toolkit overloads unpack the details and forward to the virtual versions above, so a
// subclass overriding those is reached from both. The source component is held weakly and arrives
// as null if it was deleted during the drag.
bool DragRecipient::isInterestedInDragSource(const SourceDetails &details) {
  return isInterestedInDragSource(details.description, details.sourceComponent.get());
}

void DragRecipient::itemDragEnter(const SourceDetails &details) {
  itemDragEnter(details.description, details.sourceComponent.get(), details.localPosition.x,
                details.localPosition.y);
}

void DragRecipient::itemDragMove(const SourceDetails &details) {
  itemDragMove(details.description, details.sourceComponent.get(), details.localPosition.x,
               details.localPosition.y);
}

void DragRecipient::itemDragExit(const SourceDetails &details) {
  itemDragExit(details.description, details.sourceComponent.get());
}

void DragRecipient::itemDropped(const SourceDetails &details) {
  itemDropped(details.description, details.sourceComponent.get(), details.localPosition.x, details.localPosition.y);
}

}  // namespace qor_tool
