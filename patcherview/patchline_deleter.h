// The red button a locked view that allows editing cords shows under the
// mouse on a cord: a click deletes the cord.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/zoom.h"

namespace qor_view {

class PatcherComponent;
class PatchlineComponent;

class PatchlineDeleterComponent : public ZoomableComponent {
 public:
  static constexpr long kSize = 13;
  PatchlineDeleterComponent(PatcherComponent &owner, PatchlineComponent *cord, long x, long y);
  ~PatchlineDeleterComponent() override;
  void mouseEnter(const juce::MouseEvent &) override {}
  void mouseExit(const juce::MouseEvent &) override;
  void mouseDown(const juce::MouseEvent &) override;
  void mouseUp(const juce::MouseEvent &) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  PatchlineComponent *getCord() const { return cord.getComponent(); }
  bool isPressed() const { return pressed; }
  // The body colour: red, darker while pressed.
  juce::Colour bodyColour() const;

 private:
  PatcherComponent &owner;
  juce::Component::SafePointer<PatchlineComponent> cord;
  long x, y;
  juce::DropShadowEffect shadow;
  bool pressed = false;
};

}  // namespace qor_view
