// The scaling tools: a frame with nine grab areas around a group of boxes
// that scales their positions and sizes (scale), their positions only (scale
// space), or pushes every box below and right of a point (clear space).
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcherview/zoom.h"
#include "ui/bubble.h"

namespace qor_view {

class PatcherComponent;

class BoxScalingComponent : public ZoomableComponent {
 public:
  enum { kScale = 0, kScaleSpace = 1, kClearSpace = 2 };
  static constexpr int kInside = 8;
  BoxScalingComponent(PatcherComponent &owner, long toolType);
  ~BoxScalingComponent() override;
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  bool hitTest(int x, int y) override;
  void resized() override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;

  // The grab area under a component position: 0 to 7 handles in sizing-mode
  // order, 8 the inside, -1 none.
  int whichSizingRect(int x, int y) const;
  void selectObjectsBelowAndToTheRight();
  void initMidpoints();
  void freeMidpoints();
  long getToolType() const { return toolType; }
  const t_rect &getFrame() const { return frame; }
  const std::vector<t_object *> &getBoxes() const { return boxes; }
  const std::vector<t_object *> &getLines() const { return lines; }
  const juce::Rectangle<int> &getArea(int i) const { return areas[i]; }
  static constexpr double kMargin = 6.0, kHandleSize = 8.0;
  // The report of a running drag: the frame's offset, or its size against the start.
  juce::String infoText() const;
  qor_ui::MyBubbleMessageComponent *getBubble() const { return bubble.getComponent(); }

 private:
  void layoutAreas();
  void showInfo();
  void freeScaleAssistanceComponent();
  void dragFrame(double dx, double dy);
  void dragHandle(double dx, double dy, const juce::ModifierKeys &mods);
  std::vector<t_atom> boxAtoms() const;
  PatcherComponent &owner;
  long toolType;
  std::vector<t_object *> boxes, lines;
  std::vector<std::vector<t_atom>> midpointLists;  // per cord, its "midpoints" at the first scale step
  t_rect frame{}, startFrame{};
  int grabbed = -1;
  bool moveBegun = false, midpointsSaved = false, midpointsCopied = false, scalingSizes = false;
  juce::Component::SafePointer<qor_ui::MyBubbleMessageComponent> bubble;
  juce::Rectangle<int> areas[9];
};

}  // namespace qor_view
