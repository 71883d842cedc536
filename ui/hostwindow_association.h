// A window shown as the child of another window of the program: the window
// manager keeps it over its parent (X11 WM_TRANSIENT_FOR).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Makes the child's native window a transient of the parent's top-level
// window; false when either has no native window.
bool AssociateWithParent(juce::Component *child, juce::Component *parent);
// Removes that link; false when the child has no native window.
bool DisassociateFromParent(juce::Component *child);

// A top-level window inside a native parent window holding one component at
// (0, 0); it sits where the component's bounds say inside the parent's
// content and deletes itself when the component is hidden.
class PirlDeviceCompHolder : public juce::Component, public juce::ComponentListener {
 public:
  explicit PirlDeviceCompHolder(juce::Component *c);
  ~PirlDeviceCompHolder() override;
  void removeFromDesktop();
  void reposition();
  void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
  void componentVisibilityChanged(juce::Component &c) override;

 private:
  juce::Rectangle<int> last;
  bool repositioning = false;
};

// Wraps the component in a new holder placed in the native parent window;
// the holder owns itself. Null without a parent or a component.
PirlDeviceCompHolder *AddAsChildWindow(juce::Component *component, void *nativeParent);
