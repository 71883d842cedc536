// Coordinates of a view: canvas units (the patcher's own), world pixels
// (canvas x zoom + 32768, halves to even) and component positions; the base
// of every part that follows the zoom, and the viewport with animated scrolls.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

#include "patcherview/dynamic_scrollbars.h"

namespace qor_view {

constexpr int kWorldOrigin = 32768;
constexpr int kWorldSize = 65536;

// Nearest integer, halves to the even neighbour.
int round_even(double v);

class ZoomController {
 public:
  ZoomController(juce::Component *owner, juce::Component *world);

  void ZoomTo(double zoom);
  void notifyZoom(juce::Component *component);
  double getZoomFactor() const { return zoom; }
  const juce::AffineTransform &getCanvasToWorld() const { return canvasToWorld_; }

  void worldToCanvas(int wx, int wy, double &cx, double &cy) const;
  void canvasToWorld(double cx, double cy, int &wx, int &wy) const;
  void componentPositionToCanvas(juce::Component *c, int x, int y, double &cx, double &cy) const;
  void canvasToComponentPosition(juce::Component *c, double cx, double cy, int &x, int &y) const;

  juce::Component *getWorld() const { return world; }
  juce::ComponentAnimator &getAnimator() { return animator; }
  int animationTime = 0;
  int originX = kWorldOrigin, originY = kWorldOrigin;

 private:
  juce::Component *owner, *world;
  double zoom = 1;
  juce::AffineTransform canvasToWorld_, worldToCanvas_;
  juce::ComponentAnimator animator;
};

class ZoomableComponent : public juce::Component {
 public:
  static const juce::Identifier PROP_ZOOMABLECOMPONENT;
  explicit ZoomableComponent(ZoomController &controller);
  ~ZoomableComponent() override { deleteAllChildren(); }

  void paint(juce::Graphics &g) override { paint(g, controller.getCanvasToWorld()); }
  void paintOverChildren(juce::Graphics &g) override { paintOverChildren(g, controller.getCanvasToWorld()); }
  virtual void paint(juce::Graphics &, const juce::AffineTransform &) {}
  virtual void paintOverChildren(juce::Graphics &, const juce::AffineTransform &) {}
  virtual void getBoundsCanvasRelative(double &x, double &y, double &width, double &height) = 0;

  void updateComponentBounds();
  ZoomController &getController() const { return controller; }

 protected:
  ZoomController &controller;
};

class PatcherComponent;

// The millisecond counter the animated scrolls read; tests put their own clock here.
using ScrollClock = std::function<uint32_t()>;
void setScrollClock(ScrollClock clock);
uint32_t scrollNow();

class PatcherViewport : public juce::Viewport, public juce::Timer, public DynamicScrollBarManager {
 public:
  static constexpr int kStepMs = 33;
  explicit PatcherViewport(PatcherComponent *owner);
  ~PatcherViewport() override;

  void setViewPosition(int x, int y, int durationMs);
  void setViewPosition(int x, int y);
  int getViewPositionX() const;
  int getViewPositionY() const;
  void setConstrainViewPosition(bool on) { keepInside = on; }
  void constrainVisibleArea();
  bool isAnimating() const { return endTime != 0; }
  // Whether the bars lie over the content and hide themselves: the default
  // look's mouse-over scroll mode.
  bool autoHidingScrollBars() const { return isDynamicScrollingEnabled(); }
  // Which bars may show when the content needs them; overlay bars take no
  // room, and the content scrolls on either axis allowed.
  void setScrollBarsShown(bool vertical, bool horizontal);
  // Overlay bars along the right and bottom edges.
  void placeOverlayBars();

  void paint(juce::Graphics &g) override;
  void resized() override;
  void lookAndFeelChanged() override;
  bool keyPressed(const juce::KeyPress &key) override;
  void visibleAreaChanged(const juce::Rectangle<int> &area) override;
  void timerCallback() override;
  void notifyLocked() { repaint(); }

 protected:
  juce::ScrollBar *createScrollBarComponent(bool isVertical) override;

 private:
  void finish();
  void place(int x, int y);
  void applyScrollMode();
  void updateOverlayBars();
  juce::Point<int> currentPosition() const;
  PatcherComponent *owner;
  uint32_t endTime = 0;
  int targetX = 0, targetY = 0;
  bool keepInside = true;
  bool verticalShown = true, horizontalShown = true;
};

}  // namespace qor_view
