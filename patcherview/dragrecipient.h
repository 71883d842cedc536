// The drop side of drags inside the program: a component whose toolkit drag
// description names a drag hands the drop to its receiver as "dragdrop"
// (drag, reference, source component, x, y).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"

namespace qor_tool {

class DragRecipient : public juce::DragAndDropTarget {
 public:
  virtual t_object *getDragReceiver() = 0;
  virtual t_object *getDragReference() = 0;
  // The drag the description names (null when none); fixes the receiver and
  // the reference the drop goes to.
  t_object *getDrag(const juce::var &description);
  // Sends the receiver "dragdrop" with the drag, the reference, the source
  // and the point; nothing without a drag.
  virtual void itemDropped(const juce::var &description, juce::Component *source, int x, int y);
  void setRecipientComponent(juce::Component *c) { recipient = c; }
  juce::Component *getRecipientComponent() const { return recipient; }

  // Toolkit callbacks. Drags over the recipient are not reported to it yet.
  bool isInterestedInDragSource(const SourceDetails &details) override;
  void itemDropped(const SourceDetails &details) override;

 private:
  t_object *receiver = nullptr, *reference = nullptr;
  juce::Component *recipient = nullptr;
};

}  // namespace qor_tool
