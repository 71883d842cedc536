// Sizing handles of a box: the hover handle of patching mode and the eight
// handles of a selected box in presentation mode. A handle's press, drag
// and release go to the surface as a box press on a sizing handle.
#pragma once

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcherview/zoom.h"

namespace qor_view {

class BoxComponent;
class PatcherComponent;

// Which edge or corner a resize drags, clockwise from the top-left corner.
enum SizingMode : long {
  SIZING_TOPLEFT = 0,
  SIZING_TOP = 1,
  SIZING_TOPRIGHT = 2,
  SIZING_RIGHT = 3,
  SIZING_BOTTOMRIGHT = 4,
  SIZING_BOTTOM = 5,
  SIZING_BOTTOMLEFT = 6,
  SIZING_LEFT = 7,
  SIZING_NONE = 9
};

bool sizing_moves_left(long mode);
bool sizing_moves_right(long mode);
bool sizing_moves_top(long mode);
bool sizing_moves_bottom(long mode);

// Keeps the start rectangle's aspect ratio for a resize in that mode; a start
// width or height of 0 leaves the edges as they are.
void constrainAspectRatio(long mode, double &left, double &top, double &right, double &bottom, const t_rect &start);

class BoxSizingComponent : public ZoomableComponent, public juce::ComponentListener {
 public:
  BoxSizingComponent(PatcherComponent &surface, BoxComponent *box, long mode, bool enabled);
  ~BoxSizingComponent() override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void componentMovedOrResized(juce::Component &, bool, bool) override;

  // The handle's canvas rectangle for a box; patching mode has only the
  // bottom-right handle.
  static void getBoundsCanvasRelativeForBox(BoxComponent *box, long mode, double &x, double &y, double &w, double &h);
  // Left and top inclusive, right and bottom exclusive.
  static bool isPointOverBox(BoxComponent *box, long mode, const t_pt *point);
  // Side of the handle in canvas units: 8, never below 2 screen pixels.
  static double handleSize(double zoom);

  BoxComponent *getBox() const { return box.getComponent(); }
  long getMode() const { return mode; }
  bool isEnabled() const { return enabled != 0; }

 private:
  PatcherComponent &surface;
  juce::Component::SafePointer<BoxComponent> box;  // a box freed first leaves its handles idle
  long mode;
  long enabled;
};

}  // namespace qor_view
