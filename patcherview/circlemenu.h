// The circular menu over a box, opened from its round button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "patcherview/zoom.h"

namespace qor_view {
class BoxComponent;
class PatcherComponent;
}  // namespace qor_view

// Sits where the box's round button is and shows that button; the menu of
// its bar's items around it is not built yet.
class CircleMenuComponent : public qor_view::ZoomableComponent {
 public:
  CircleMenuComponent(qor_view::BoxComponent &box, qor_view::PatcherComponent &surface, t_symbol *barname);
  qor_view::BoxComponent &getBoxComponent() const { return box; }
  t_symbol *getBarName() const { return barname; }
  // Whether the menu may go now (it may as long as no item is being chosen).
  bool canDelete() const { return true; }
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &) override;

  // The round button, size pixels across, at the top left of g.
  static void paintLogoCircle(juce::Graphics &g, float size, bool hover, bool pressed);
  // Whether the canvas point lies on the box's button area.
  static bool isPointOverButton(qor_view::BoxComponent &box, double cx, double cy);

 private:
  qor_view::BoxComponent &box;
  qor_view::PatcherComponent &surface;
  t_symbol *barname;
};
