// The four listeners every editing surface makes for itself: hints at the
// inlet or outlet under the mouse, layout reports of moves and resizes,
// signal probes on hovered cords, and the hover aids of cords. Each deletes
// itself when its surface goes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "patcherview/overlays.h"
#include "patcherview/snapping.h"
#include "patcherview/zoom.h"
#include "ui/bubble.h"

namespace qor_view {

class PatchlineComponent;

// Makes the four and registers them in this order.
void addSurfaceListeners(PatcherComponent &surface);

// The hint bubble of one inlet or outlet.
class AssistanceComponent : public juce::Component {
 public:
  explicit AssistanceComponent(PatcherComponent &owner);
  ~AssistanceComponent() override;
  void show();
  qor_ui::MyBubbleMessageComponent *getBubble() const { return bubble.getComponent(); }
  const juce::String &getHint() const { return hint; }

 private:
  PatcherComponent &owner;
  juce::Component::SafePointer<qor_ui::MyBubbleMessageComponent> bubble;
  juce::String hint;
};

class AssistancePatcherComponentListener : public PatcherComponentListener {
 public:
  void freeingPatcherComponent(PatcherComponent *) override { delete this; }
  void mouseEnterOutletArea(PatcherComponent *s) override;
  void mouseEnterInletArea(PatcherComponent *s) override;
  void mouseExitOutletArea(PatcherComponent *) override { freeAssistance(); }
  void mouseExitInletArea(PatcherComponent *) override { freeAssistance(); }
  void mouseConnectBegin(PatcherComponent *) override;
  void mouseConnectEnd(PatcherComponent *) override;
  AssistanceComponent *getAssistance() const { return assistance.get(); }

 private:
  void enterArea(PatcherComponent *s, const char *fresh, const char *release, const char *click);
  void makeAssistanceComponent(PatcherComponent *s);
  void freeAssistance();
  std::unique_ptr<AssistanceComponent> assistance;
  bool connecting = false;
};

// A bubble with a level meter of 12 segments of 3 dB under its text.
class SignalBubbleMessageComponent : public qor_ui::MyBubbleMessageComponent {
 public:
  void paintExtraContent(juce::Graphics &g) override;
  // Segments lit for a level, and whether the red one is.
  static int litSegments(double value);
  double value = 0;
  static constexpr int kSegments = 12;
};

class SignalProbePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
 public:
  void freeingPatcherComponent(PatcherComponent *) override { delete this; }
  void mouseEnterLine(PatcherComponent *s) override { startProbe(s); }
  void mouseEnterLineLocked(PatcherComponent *s) override { startProbe(s); }
  void mouseExitLine(PatcherComponent *) override { endProbe(); }
  void mouseExitLineLocked(PatcherComponent *) override { endProbe(); }
  void freeingLine(PatcherComponent *, PatchlineComponent *c) override;
  void timerCallback() override;
  ~SignalProbePatcherComponentListener() override { endProbe(); }
  PatchlineComponent *getProbed() const { return probed; }
  SignalBubbleMessageComponent *getBubble() const { return bubble.getComponent(); }
  // The first value as text ("%.4f" for a number) and the second as the level.
  bool getProbeValue(juce::String &text, double &value);

 private:
  void startProbe(PatcherComponent *s);
  void endProbe();
  PatchlineComponent *probed = nullptr;
  juce::Component::SafePointer<SignalBubbleMessageComponent> bubble;
  bool notSignal = false;
};

// The round button shown on a hovered cord's longest segment.
class PatchlineMenuButtonComponent : public ZoomableComponent, public juce::ComponentListener {
 public:
  PatchlineMenuButtonComponent(PatcherComponent &owner, PatchlineComponent &cord);
  ~PatchlineMenuButtonComponent() override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  void mouseEnter(const juce::MouseEvent &) override;
  void mouseExit(const juce::MouseEvent &) override;
  void mouseDown(const juce::MouseEvent &) override;
  void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }
  static constexpr int kSize = 12;

 private:
  PatcherComponent &owner;
  juce::Component::SafePointer<PatchlineComponent> cord;
  juce::DropShadowEffect shadow;
  bool mouseOver = false;
};

class PatchlinePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
 public:
  explicit PatchlinePatcherComponentListener(PatcherComponent &s) : owner(s) {}
  ~PatchlinePatcherComponentListener() override;
  void freeingPatcherComponent(PatcherComponent *) override { delete this; }
  void mouseEnterOutletArea(PatcherComponent *) override { handleMouseExitLine(); }
  void mouseEnterInletArea(PatcherComponent *) override { handleMouseExitLine(); }
  void mouseEnterBox(PatcherComponent *) override { handleMouseExitLine(); }
  void mouseEnterLine(PatcherComponent *s) override;
  void mouseDownOverLine(PatcherComponent *) override;
  void mouseUpOverLine(PatcherComponent *) override;
  void mouseExitLine(PatcherComponent *) override;
  void freeingLine(PatcherComponent *, PatchlineComponent *c) override;
  void timerCallback() override { handleMouseExitLine(); }
  PatchlineComponent *getHoveredCord() const { return hovered.getComponent(); }
  PatchlineMenuButtonComponent *getMenuButton() const { return menuButton.getComponent(); }
  static constexpr int kLingerMs = 350;

 private:
  void handleMouseExitLine();
  void createMenuButtonComponent();
  void deleteMenuButton();
  PatcherComponent &owner;
  juce::Component::SafePointer<PatchlineComponent> hovered;
  juce::Component::SafePointer<PatchlineMenuButtonComponent> menuButton;
};

}  // namespace qor_view
