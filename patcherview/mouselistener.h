// An object that watches the mouse over one view's editing surface: each
// event reaches it as a message with the position in canvas coordinates;
// and the listener of a box component that drives hint tracking and tells
// the patcher's box listeners.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"

namespace qor_view {

class PatcherviewMouseListener : public juce::MouseListener {
 public:
  // Registers itself with the view's editing surface and all its children.
  PatcherviewMouseListener(t_object *view, t_object *listener);
  // Unregisters itself from the editing surface, when that still exists.
  ~PatcherviewMouseListener() override;
  t_object *getListener() const { return listener; }

  void mouseMove(const juce::MouseEvent &e) override { sendMouseMessage(e, "mousemove", 0, 0); }
  void mouseEnter(const juce::MouseEvent &e) override { sendMouseMessage(e, "mouseenter", 0, 0); }
  void mouseExit(const juce::MouseEvent &e) override { sendMouseMessage(e, "mouseleave", 0, 0); }
  void mouseDown(const juce::MouseEvent &e) override { sendMouseMessage(e, "mousedown", 0, 0); }
  void mouseDrag(const juce::MouseEvent &e) override { sendMouseMessage(e, "mousedrag", 0, 0); }
  void mouseUp(const juce::MouseEvent &e) override { sendMouseMessage(e, "mouseup", 0, 0); }
  void mouseDoubleClick(const juce::MouseEvent &e) override { sendMouseMessage(e, "mousedoubleclick", 0, 0); }
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override {
    sendMouseMessage(e, "mousewheel", w.deltaX, w.deltaY);
  }

 private:
  void sendMouseMessage(const juce::MouseEvent &e, const char *selector, double wheelX, double wheelY);
  t_object *view, *listener;
  juce::Component::SafePointer<juce::Component> surface;
};

class BoxComponent;

// Sees the events of the box component and all its children.
class BoxComponentMouseListener : public juce::MouseListener {
 public:
  explicit BoxComponentMouseListener(BoxComponent &box);
  ~BoxComponentMouseListener() override;
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;

 private:
  bool tracksHint() const;
  void tellBoxListeners(const char *message);
  BoxComponent &box;
};

}  // namespace qor_view
