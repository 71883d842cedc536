// The patcher holder's floating window, the click screen over the held
// patcher and the counter button it can show on a box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcherview/zoom.h"

namespace qor_view {
class BoxComponent;
}

namespace qor_tool {

class PatcherClickScreen;

// The millisecond counter the click screen reads; tests put their own clock here.
using HolderClock = std::function<uint32_t()>;
void setHolderClock(HolderClock clock);
uint32_t holderNow();

// Asks the owner `message` with the target view, the held view, the box and
// `extra` atoms; answers the result atom (A_NOTHING without an owner).
t_atom askOwner(t_object *owner, t_object *target, t_object *held, t_object *box, const char *message,
                long extrac = 0, const t_atom *extrav = nullptr);

class RoundedResizableWindow : public juce::ResizableWindow {
 public:
  RoundedResizableWindow(const juce::String &name, bool addToDesktop);
  void paint(juce::Graphics &g) override;
  void resized() override;
  virtual juce::Colour getBackgroundColor() const { return juce::Colours::black.withAlpha(0.5f); }
};

class JPatcherHolderComponent : public RoundedResizableWindow {
 public:
  static constexpr int kStyleMask = 0x101;  // task-bar and drop-shadow flags
  JPatcherHolderComponent(t_object *held, t_object *target, t_object *owner);
  ~JPatcherHolderComponent() override;

  bool keyPressed(const juce::KeyPress &key) override;
  void focusGained(FocusChangeType) override {}
  void focusLost(FocusChangeType) override {}
  void focusOfChildComponentChanged(FocusChangeType) override;
  void inputAttemptWhenModal() override;
  int getDesktopWindowStyleFlags() const override;
  juce::Colour getBackgroundColor() const override;

  t_rect getrect();
  void setrect(const t_rect &r);
  void vis();
  void invis();

  PatcherClickScreen *getClickScreen() const { return clickScreen; }
  juce::ComponentBoundsConstrainer *getBoundsConstrainer() const { return boundsConstrainer.get(); }
  // The size limits in use: its own constrainer, else the window's (null
  // while the toolkit's defaults hold).
  juce::ComponentBoundsConstrainer *getLimits() { return boundsConstrainer ? boundsConstrainer.get() : getConstrainer(); }

 private:
  void close();
  t_object *heldView, *targetView, *owner;
  PatcherClickScreen *clickScreen = nullptr;
  std::unique_ptr<juce::ComponentBoundsConstrainer> boundsConstrainer;
  char closing = 0;
};

class PrototypeButtonComponent : public qor_view::ZoomableComponent, public juce::ComponentListener {
 public:
  PrototypeButtonComponent(qor_view::BoxComponent *box, long count, PatcherClickScreen *screen);
  ~PrototypeButtonComponent() override;

  void mouseEnter(const juce::MouseEvent &) override;
  void mouseExit(const juce::MouseEvent &) override;
  void mouseDown(const juce::MouseEvent &) override;
  void mouseUp(const juce::MouseEvent &) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &) override;
  void getBoundsCanvasRelative(double &x, double &y, double &width, double &height) override;
  void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }

  qor_view::BoxComponent *getBoxComponent() const;
  void calculateSize();
  void setValue(long count);
  long getValue() const { return value; }

 private:
  int textWidth = 0, fontHeight = 0;
  juce::Colour fill{(juce::uint8)102, (juce::uint8)124, (juce::uint8)46};
  bool hovered = false, pressed = false;
  qor_view::BoxComponent *boxComponent;
  juce::DropShadowEffect shadow;
  PatcherClickScreen *clickScreen;
  long value = 0;
  juce::Component::SafePointer<juce::Component> safeBox;
};

class PatcherClickScreen : public juce::Component, public juce::ComponentListener {
 public:
  PatcherClickScreen(t_object *target, JPatcherHolderComponent *window, t_object *owner, t_object *held,
                     juce::Component *content);
  ~PatcherClickScreen() override;

  void mouseMove(const juce::MouseEvent &) override;
  void mouseDown(const juce::MouseEvent &) override;
  void mouseDrag(const juce::MouseEvent &) override;
  void mouseUp(const juce::MouseEvent &) override;
  void mouseDoubleClick(const juce::MouseEvent &) override;
  void paint(juce::Graphics &g) override;
  bool keyPressed(const juce::KeyPress &key) override;
  void resized() override {}
  void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

  void vis();
  void invis();
  t_atom callHandler(const char *message, t_object *box, long extrac = 0, const t_atom *extrav = nullptr) const;
  void prototypeButtonClickedFor(qor_view::BoxComponent *box);
  qor_view::BoxComponent *boxUnderMouse(juce::Point<int> screenPosition);
  void makePrototypeButton();
  void assignTrackingBox(t_object *box);

  t_object *getTrackingBox() const { return trackingBox; }
  t_symbol *getCaption() const { return caption; }
  PrototypeButtonComponent *getCounterButton() const { return counterButton; }
  juce::Component *getContent() const { return content.getComponent(); }

 private:
  // The owner said 1: the palette closes.
  void closePalette();
  // The press went to a box, or to none (a window drag starts).
  void pressBox(qor_view::BoxComponent *box, const juce::MouseEvent &e, bool isDouble);
  void deleteCounterButton();

  t_object *targetView;
  JPatcherHolderComponent *holderWindow;
  t_object *owner;
  t_object *heldView;
  juce::ComponentDragger dragger;
  t_object *trackingBox = nullptr;
  t_symbol *caption = nullptr;
  qor_view::BoxComponent *pressedBox = nullptr;
  juce::Component::SafePointer<juce::Component> content;  // the view frees it before its holder
  qor_view::BoxComponent *trackedMouseBox = nullptr;
  PrototypeButtonComponent *counterButton = nullptr;
  uint32_t lastKeyTime = 0;
  int lastX = INT32_MIN, lastY = INT32_MIN;
  char dragging = 0;
};

}  // namespace qor_tool
