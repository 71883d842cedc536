// Speech bubbles put on the desktop: a rounded body with an arrow pointing at
// a spot on the screen, optionally a connection circle around the tip, and
// the fading text bubbles of hints built on them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/qor_lookandfeel.h"

#include <functional>
#include <memory>

namespace qor_ui {

// Which end of a cord a hint circle marks; drawing does not depend on it.
using CircleConnectionPlace = int;

class MyBubbleComponent : public juce::Component {
 public:
  static constexpr int kOutlineColourId = QorLookAndFeel::kBubbleOutlineColourId;
  // The work area of the monitor holding a point; the desktop's unless set.
  using WorkArea = std::function<juce::Rectangle<int>(juce::Point<int>)>;
  static void setWorkAreaForTesting(WorkArea area);

  MyBubbleComponent();
  // What the bubble's window covered is repainted once it is gone.
  ~MyBubbleComponent() override;
  // On a window that ignores clicks, the pointer passes through to what lies below.
  void addToDesktop(int windowStyleFlags, void *nativeWindowToAttachTo = nullptr) override;
  virtual void getContentSize(int &width, int &height) = 0;
  virtual void paintContent(juce::Graphics &g, int width, int height) = 0;

  void setMargins(double horizontal, double vertical, double extraHeight);
  void setMinimumWidth(double width) { minimumWidth = width; }
  void setRound(double size) { cornerSize = size; }
  void setShowBubble(bool show) { showBubble = show; }
  void setUseCircle(bool use, double radius, double thickness, CircleConnectionPlace place, bool blue);
  void setPosition(const juce::Rectangle<int> &target);
  void setPosition(int x, int y, const juce::Rectangle<int> &avoid);
  void getAvailableSpace(int &left, int &right, int &above, int &below, const juce::Rectangle<int> &target) const;
  void updatePathAndBounds(int tipX, int tipY, const juce::Rectangle<int> &body, int side);
  void paint(juce::Graphics &g) override;

  // Shown on screen; a window the pointer passes through is shown past the
  // toolkit, which then counts it as hidden.
  void showBubbleWindow(bool show);
  bool isBubbleShown() const { return transparentToPointer ? shownPastToolkit : isVisible(); }
  void refresh();

  const juce::Rectangle<int> &getContentBounds() const { return content; }
  int getBodyWidth() const { return content.getWidth(); }
  const juce::Path &getOutlinePath() const { return outline; }
  bool getUseCircle() const { return useCircle; }

 protected:
  static juce::Rectangle<int> workAreaAt(juce::Point<int> p);
  // Body size: the content plus margins, at least the minimum width.
  void bodySize(int &width, int &height);

  juce::Path outline, circle;
  juce::Rectangle<int> content;
  double cornerSize = 3, horizontalMargin = 16, verticalMargin = 16, extraHeight = 0, minimumWidth = 0;
  bool useCircle = false, showBubble = true, transparentToPointer = false, shownPastToolkit = false;
  double circleRadius = 0, circleThickness = 3;
  CircleConnectionPlace circlePlace = 0;
  juce::Colour circleColour = juce::Colours::red.withAlpha(0.3f);
};

class MyBubbleMessageComponent;

// The dot left of a bubble's text that lights while the text is new.
class ActivityIndicator : public juce::Timer {
 public:
  static constexpr int kLitMs = 175;
  explicit ActivityIndicator(MyBubbleMessageComponent &owner) : owner(owner) {}
  void setOn(bool on);
  bool isOn() const { return on; }
  void paint(juce::Graphics &g, int contentHeight) const;
  void timerCallback() override;

 private:
  MyBubbleMessageComponent &owner;
  bool on = false;
};

class MyBubbleMessageComponent : public MyBubbleComponent,
                                 public juce::MultiTimer,
                                 public juce::ComponentListener {
 public:
  static constexpr int kWrapWidth = 250;
  static constexpr int kIndicatorWidth = 11;
  enum { kFadeTimer = 0, kDurationTimer = 1 };
  // The millisecond counter; the toolkit's unless set.
  using Clock = std::function<juce::uint32()>;
  static void setClockForTesting(Clock clock);
  // Put on the desktop only where there is a display.
  static bool canShow();

  MyBubbleMessageComponent();
  ~MyBubbleMessageComponent() override;

  void setFadeTimes(int fadeInMs, int fadeOutMs) { fadeInTime = fadeInMs, fadeOutTime = fadeOutMs; }
  void setMessageDuration(int ms) { messageDuration = ms; }
  void setTextColour(juce::Colour c) { textColour = c; }
  void setText(const juce::String &text);
  const juce::String &getText() const { return text; }
  void showAt(const juce::Rectangle<int> &screenArea, const juce::String &text);
  void showAt(juce::Component *component, const juce::String &text);
  void showAt(int x, int y, const juce::Rectangle<int> &avoid, const juce::String &text);
  void setUseActivityIndicator(bool use);
  ActivityIndicator *getActivityIndicator() const { return indicator.get(); }
  // Closes it: fades out when a fade-out time is set, else deletes it now.
  void deleteMe();
  void fadeIn();
  void updatePosition();
  double getOpacity() const { return opacity; }
  double getTargetOpacity() const { return targetOpacity; }
  bool isMouseOverBubble() const { return mouseOver; }

  void getContentSize(int &width, int &height) override;
  void paintContent(juce::Graphics &g, int width, int height) override;
  void timerCallback(int id) override;
  virtual void paintExtraContent(juce::Graphics &) {}
  void componentMovedOrResized(juce::Component &, bool, bool) override { updatePosition(); }
  void componentBeingDeleted(juce::Component &c) override;
  void componentVisibilityChanged(juce::Component &c) override;
  void componentParentHierarchyChanged(juce::Component &c) override;
  void paint(juce::Graphics &g) override;
  void mouseEnter(const juce::MouseEvent &) override;
  void mouseExit(const juce::MouseEvent &) override;

 protected:
  static juce::uint32 now();
  void lightIndicator();
  void stopFollowing();
  void layOut(const juce::String &text);

  juce::Colour textColour = juce::Colours::white;
  juce::Font font;
  juce::String text;
  juce::TextLayout layout;
  juce::Image snapshot;
  int fadeInTime = 0, fadeOutTime = 0, messageDuration = 0;
  bool mouseOver = false;
  juce::Component *followed = nullptr;
  double opacity = 1, targetOpacity = 0;
  int timerInterval = 33;
  juce::uint32 fadeEnd = 0;
  bool deleteAfterFade = false;
  std::unique_ptr<ActivityIndicator> indicator;
};

// The pop-up bubble of a print object over its box: an activity indicator,
// no fade-in, 1.5 s on show and a 250 ms fade-out.
class PopupComponent : public MyBubbleMessageComponent {
 public:
  static constexpr int kHoldMs = 1500, kFadeOutMs = 250;
  explicit PopupComponent(juce::Component *boxComponent);
  void show(const juce::String &text);
  juce::Component *getBoxComponent() const { return box.getComponent(); }

 private:
  juce::Component::SafePointer<juce::Component> box;
};

}  // namespace qor_ui
