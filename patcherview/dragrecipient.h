// The drop side of drags inside the program: a component whose toolkit drag
// description names a drag asks its receiver whether it takes the drag
// ("acceptsdrag", which offers drop actions), reports the drag passing over
// it ("dragenter", "dragmove" with a hint in the clue window, "dragexit")
// and hands the drop over as "dragdrop" (drag, reference, source, x, y).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"

namespace qor_tool {

class DragRecipient : public juce::DragAndDropTarget {
 public:
  DragRecipient() = default;
  ~DragRecipient() override = default;

  virtual bool isInterestedInDragSource(const juce::var &description, juce::Component *source);
  virtual void itemDragEnter(const juce::var &description, juce::Component *source, int x, int y);
  virtual void itemDragMove(const juce::var &description, juce::Component *source, int x, int y);
  virtual void itemDragExit(const juce::var &description, juce::Component *source);
  virtual void itemDropped(const juce::var &description, juce::Component *source, int x, int y);
  // The object the drag messages go to (asked until it answers one), and the
  // reference passed with them (asked every time).
  virtual t_object *getDragReceiver() { return nullptr; }
  virtual t_object *getDragReference() { return nullptr; }
  virtual void setRecipientComponent(juce::Component *c) { recipient = c; }
  juce::Component *getRecipientComponent() const { return recipient; }

  // The drag the description names (null when none); fixes the receiver and
  // the reference the messages go with.
  t_object *getDrag(const juce::var &description);

  // Toolkit callbacks.
  bool isInterestedInDragSource(const SourceDetails &details) override;
  void itemDragEnter(const SourceDetails &details) override;
  void itemDragMove(const SourceDetails &details) override;
  void itemDragExit(const SourceDetails &details) override;
  void itemDropped(const SourceDetails &details) override;

 private:
  t_object *receiver = nullptr, *reference = nullptr;
  juce::Component *recipient = nullptr;
};

// The headline and text of the hint shown while a drag with actions moves
// over a receiver; option says whether Option is held.
void dragHint(t_object *drag, t_object *receiver, bool option, juce::String &headline, juce::String &text);

}  // namespace qor_tool
