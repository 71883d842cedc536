// The end handles of a single selected cord, which re-route it when dragged,
// and the ring that marks an inlet or outlet during connect tracking.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "patcherview/zoom.h"

namespace qor_view {

class PatcherComponent;
class PatchlineComponent;

class PatchlineHandleComponent : public ZoomableComponent, public juce::ComponentListener {
 public:
  // Point index 0 is the source end; any other index the destination end.
  PatchlineHandleComponent(PatcherComponent &owner, PatchlineComponent *cord, long pointIndex);
  ~PatchlineHandleComponent() override;
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  bool hitTest(int x, int y) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }

  void moveHandleToPatchline(PatchlineComponent *cord);
  PatchlineComponent *getCord() const { return cordComponent; }
  // The box and port at the handle's end: source box and outlet for index 0,
  // else destination box and inlet; null and -1 without a cord.
  t_object *getBox() const;
  long getIndex() const;
  long getPointIndex() const { return pointIndex; }
  bool isSourceEnd() const { return pointIndex == 0; }
  void updatePath();
  juce::Point<float> anchor, tip, tail;
  juce::Colour strokeColour, fillColour;

 private:
  PatcherComponent &owner;
  PatchlineComponent *cordComponent;
  long pointIndex;
  std::unique_ptr<juce::Path> outline;
};

class InletOutletHiliter : public juce::Component {
 public:
  InletOutletHiliter(PatcherComponent &owner, t_object *box, long isOutlet, long port);
  ~InletOutletHiliter() override = default;
  void paint(juce::Graphics &g) override;
  void resized() override;
  // The screen rectangle for the port, from the box and the view's zoom.
  juce::Rectangle<int> screenBounds() const;
  t_object *getBox() const { return box; }
  long getPort() const { return port; }
  long getIsOutlet() const { return isOutlet; }
  bool isInfoInlet() const { return infoInlet; }

 private:
  PatcherComponent &owner;
  t_object *box;
  long isOutlet, port;
  bool infoInlet = false;
};

}  // namespace qor_view
