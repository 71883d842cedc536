// Aids over the editing surface: the listener interface through which the
// surface reports its events, the tinge that draws attention to an area, the
// palette's drop target and the screen that blocks a disabled view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcherview/zoom.h"

namespace qor_view {

class PatcherComponent;
class PatchlineComponent;

// Every callback does nothing unless overridden.
class PatcherComponentListener {
 public:
  virtual void freeingPatcherComponent(PatcherComponent *) {}
  virtual void mouseEnterOutletArea(PatcherComponent *) {}
  virtual void mouseExitOutletArea(PatcherComponent *) {}
  virtual void mouseEnterInletArea(PatcherComponent *) {}
  virtual void mouseExitInletArea(PatcherComponent *) {}
  virtual void mouseConnectBegin(PatcherComponent *) {}
  virtual void mouseConnectEnd(PatcherComponent *) {}
  virtual void mouseEnterBox(PatcherComponent *) {}
  virtual void mouseExitBox(PatcherComponent *) {}
  virtual void mouseMoveOverBox(PatcherComponent *) {}
  virtual void mouseDownOverBox(PatcherComponent *) {}
  virtual void mouseDragOnBox(PatcherComponent *) {}
  virtual void mouseUpOverBox(PatcherComponent *) {}
  virtual void mouseEnterLine(PatcherComponent *) {}
  virtual void mouseMoveOverLine(PatcherComponent *) {}
  virtual void mouseDownOverLine(PatcherComponent *) {}
  virtual void mouseUpOverLine(PatcherComponent *) {}
  virtual void mouseExitLine(PatcherComponent *) {}
  virtual void mouseEnterLineLocked(PatcherComponent *) {}
  virtual void mouseExitLineLocked(PatcherComponent *) {}
  virtual void moveBoxBegin(PatcherComponent *, bool) {}
  virtual void movedBox(PatcherComponent *) {}
  virtual void moveBoxEnd(PatcherComponent *) {}
  virtual void sizeBoxBegin(PatcherComponent *, bool) {}
  virtual void sizedBox(PatcherComponent *) {}
  virtual void sizeBoxEnd(PatcherComponent *) {}
  virtual void freeingLine(PatcherComponent *, PatchlineComponent *) {}
  virtual ~PatcherComponentListener() = default;
};

// A green rounded area that fades out, unless held for its caller.
class TingeComponent : public ZoomableComponent, public juce::Timer {
 public:
  TingeComponent(PatcherComponent &owner, const t_rect &canvas);
  ~TingeComponent() override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &) override;
  void timerCallback() override;
  void startFade();
  double getAlpha() const { return alpha; }
  bool isFading() const { return fading; }

 private:
  PatcherComponent &owner;
  t_rect rect;
  double alpha = 0.5;
  bool fading = false;
};

class BoxComponent;

// The round button at a box's left edge that opens the circular menu; 15
// pixels at any zoom. It follows its box component.
class InspectorButtonComponent : public ZoomableComponent, public juce::ComponentListener {
 public:
  InspectorButtonComponent(PatcherComponent &surface, BoxComponent &box);
  ~InspectorButtonComponent() override;
  // The button's canvas rectangle (a square of side s) for a box component.
  static void canvasRect(BoxComponent &box, double zoom, double &x, double &y, double &s);
  BoxComponent &getBoxComponent() const { return box; }
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &) override;
  void mouseEnter(const juce::MouseEvent &) override;
  void mouseExit(const juce::MouseEvent &) override;
  void mouseDown(const juce::MouseEvent &) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }
  // An object box being text-edited offers its object list instead.
  bool actionIsObjectList() const;
  bool isHover() const { return hover; }
  bool isPressed() const { return pressed; }

 private:
  PatcherComponent &surface;
  BoxComponent &box;
  bool hover = false, pressed = false, objectListAction = false;
  juce::DropShadowEffect shadow;
};

// A pulsing red square where the object palette will place an object.
class PaletteTargetComponent : public ZoomableComponent, public juce::Timer {
 public:
  PaletteTargetComponent(PatcherComponent &owner, int x, int y);
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &) override;
  void timerCallback() override;
  double getAlpha() const { return alpha; }
  static constexpr int kSize = 20;

 private:
  int cx, cy;
  double alpha = 0.2, step = 0.1;
};

// Covers the whole surface and swallows its clicks.
class PatcherComponentDisableScreen : public juce::Component, public juce::ComponentListener {
 public:
  explicit PatcherComponentDisableScreen(juce::Component &surface);
  ~PatcherComponentDisableScreen() override;
  void paint(juce::Graphics &g) override;
  void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

 private:
  juce::Component &surface;
};

}  // namespace qor_view
