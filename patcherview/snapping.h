// Snapping of moved and resized boxes to nearby boxes, straight cords and
// the grid, the thin guides drawn where a snap happened, and the move and
// size reports in a bubble or the clue window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcherview/overlays.h"
#include "patcherview/zoom.h"
#include "ui/bubble.h"

namespace qor_view {

// A line between two canvas points on the editing overlay layer.
class AlignmentGuideComponent : public ZoomableComponent {
 public:
  AlignmentGuideComponent(PatcherComponent &surface, t_pt from, t_pt to);
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  t_pt from, to;
};

// Edges snapBoxes may move.
enum {
  SNAP_LEFT_EDGE = 1,
  SNAP_TOP_EDGE = 2,
  SNAP_RIGHT_EDGE = 4,
  SNAP_BOTTOM_EDGE = 8,
  SNAP_WHOLE_BOX = 16
};

class SizingPatcherComponentListener : public PatcherComponentListener, public juce::Timer {
 public:
  explicit SizingPatcherComponentListener(PatcherComponent &) {}
  ~SizingPatcherComponentListener() override;
  void freeingPatcherComponent(PatcherComponent *) override { delete this; }
  void moveBoxBegin(PatcherComponent *, bool fromMouse) override { begin(fromMouse); }
  void movedBox(PatcherComponent *s) override;
  void moveBoxEnd(PatcherComponent *) override { end(); }
  void sizeBoxBegin(PatcherComponent *, bool fromMouse) override { begin(fromMouse); }
  void sizedBox(PatcherComponent *s) override;
  void sizeBoxEnd(PatcherComponent *) override { end(); }
  void timerCallback() override;

  // Snaps the reference box's edges allowed by the mask and moves the boxes
  // by the result (mouse gestures only); draws the guides.
  void snapBoxes(PatcherComponent *s, long count, t_atom *boxes, t_object *reference, int mask);
  // Boxes whose rectangle meets the box's grown by 10 on every side; *atoms is new.
  static void getNearBoxes(t_object *patcher, bool presentation, t_object *box, long *count, t_atom **atoms);
  void showAt(PatcherComponent *s, const t_rect *rect, const char *text);
  void freeAlignmentGuides(bool fade);

  AlignmentGuideComponent *getVerticalGuide() const { return verticalGuide; }
  AlignmentGuideComponent *getHorizontalGuide() const { return horizontalGuide; }
  qor_ui::MyBubbleMessageComponent *getBubble() const { return bubble.getComponent(); }
  static constexpr long guideLinger = 950;

 private:
  void begin(bool fromMouse);
  void end();
  void report(PatcherComponent *s, const char *title, const juce::String &text, const t_rect &span);
  juce::Component::SafePointer<qor_ui::MyBubbleMessageComponent> bubble;
  bool fromMouse = false;
  AlignmentGuideComponent *verticalGuide = nullptr, *horizontalGuide = nullptr;
};

}  // namespace qor_view
