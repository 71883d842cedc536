// The main mouse pointer as the box routing moves and hides it: its screen
// position, the usable area of the monitor at a point, and the cursor over
// a component. Tests put their own in place of the desktop's.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_view {

class PointerControl {
 public:
  virtual ~PointerControl() = default;
  virtual void setScreenPosition(juce::Point<int> p);
  // The usable area of the monitor that holds the point.
  virtual juce::Rectangle<int> usableAreaAt(juce::Point<int> p) const;
  // Hides the pointer over the component, or shows it with the cursor.
  virtual void hide(juce::Component &over);
  virtual void show(juce::Component &over, const juce::MouseCursor &cursor);
};

PointerControl &pointerControl();
// Null puts the desktop's back.
void setPointerControl(PointerControl *control);

}  // namespace qor_view
