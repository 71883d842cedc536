// The component of one patch cord in one view: the model draws, hit-tests
// and bounds it; the view adds the hover shadow, the badge of a watchpoint
// or disabled cord and the dot that travels along a stopped cord.
#pragma once

#include <memory>

#include <juce_gui_extra/juce_gui_extra.h>

#include "patcherview/selection.h"

namespace qor_view {

class PatchlineComponent;

class PatchlineBadgeComponent : public ZoomableComponent {
 public:
  static const juce::Colour monitorColour, breakColour, disabledColour;
  static constexpr int kSize = 16;
  explicit PatchlineBadgeComponent(PatchlineComponent &cord);
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  // What the badge shows: nothing drawn (false), or its alpha, text and fill colours.
  struct Look {
    bool drawn = false;
    double alpha = 1;
    juce::String text;
    juce::Colour outer, inner;
    bool twoCircles = false;
    juce::Colour textColour;
  };
  Look look() const;
  double pathPosition = 0;
  // Hovering shows the cord's shadow and the badge's clue; a press selects
  // the cord alone.
  void mouseEnter(const juce::MouseEvent &) override;
  void mouseExit(const juce::MouseEvent &) override;
  void mouseDown(const juce::MouseEvent &) override;
  // The clue element of the badge's state: "monitor_break", "monitor",
  // "break_enabled", "break_disabled" or "disabled".
  const char *clueElement() const;

 private:
  PatchlineComponent &cord;
  juce::DropShadowEffect badgeShadow;
};

// The last message that passed a cord's watchpoint, in a bubble at its badge.
class WatchpointDisplayComponent : public juce::BubbleMessageComponent {
 public:
  explicit WatchpointDisplayComponent(PatchlineComponent &cord);
  void show();
  const juce::String &getShownText() const { return shown; }

 private:
  PatchlineComponent &cord;
  juce::String shown;
};

class PatchlineMessageAnimation : public ZoomableComponent, public juce::Timer {
 public:
  static constexpr int kPauseMs = 500, kFrameMs = 20, kTravelMs = 250;
  static constexpr double kDiameter = 14.0;
  explicit PatchlineMessageAnimation(PatchlineComponent &cord);
  void startBreakpoint();
  void startContinue();
  // The cord changed: the path again, and the end at the badge or the cord's end.
  void cordChanged();
  void timerCallback() override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  double current = 0, start = 0, end = 0;
  bool breakpoint = false, waiting = false;

 private:
  void refreshPath();
  PatchlineComponent &cord;
  juce::Path path;
  uint32_t startTime = 0;
};

class PatchlineComponent : public SelectableComponent {
 public:
  static const juce::Identifier PROP_PATCHLINECOMPONENT;
  PatchlineComponent(PatcherComponent &surface, t_object *cord);
  ~PatchlineComponent() override;
  t_object *getObject() override { return cord; }
  t_symbol *getType() override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  bool hitTest(int x, int y) override { return hitTest(x, y, nullptr); }
  bool hitTest(int x, int y, int *segment);
  bool intersects(const juce::Rectangle<int> &rect, int *segment = nullptr);
  void getLongestSegmentCanvasRelative(double &x1, double &y1, double &x2, double &y2);
  void setMouseIsOver(bool over);
  void shadow();
  void noShadow();
  void glowColour(const juce::Colour &c);
  void glow();
  void glowMeter(double v);
  void noGlow();
  bool isMouseOver() const { return mouseOver; }
  void updateBadge();
  void notify_linechanged();
  void updatePulsation();
  void watchpointGotMessage();
  PatchlineBadgeComponent *getBadge() const { return badge.getComponent(); }
  PatchlineMessageAnimation *getDot() const { return dot.getComponent(); }
  WatchpointDisplayComponent *getWatchpointBubble() const { return bubble.get(); }
  PatcherComponent &getSurface() const { return surface; }
  // The side of the hit-test square at a zoom: 3 x zoom truncated, at least 1.
  static int hitSide(double zoom);

 private:
  PatcherComponent &surface;
  t_object *cord;
  bool mouseOver = false;
  std::unique_ptr<juce::DropShadowEffect> shadowEffect;
  std::unique_ptr<juce::GlowEffect> glowEffect;
  juce::Component::SafePointer<PatchlineBadgeComponent> badge;
  juce::Component::SafePointer<PatchlineMessageAnimation> dot;
  std::unique_ptr<WatchpointDisplayComponent> bubble;
};

}  // namespace qor_view
