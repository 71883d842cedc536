// Overlay scroll bars: the two bars of a viewport stay hidden, show while the
// user scrolls or hovers over their place, and fade out shortly after.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace qor_view {

class DynamicScrollBarManager;

// Watches the mouse, the wheel and the size of the managed component and
// hides its bars on a timer after the last scroll.
class DSBMMouseListener : public juce::MouseListener, public juce::Timer, public juce::ComponentListener {
 public:
  static constexpr int kTimerMs = 100;
  // A bar stays shown while fewer milliseconds than this passed since the
  // last scroll.
  static constexpr uint32_t kShownMs = 401;
  static constexpr int kFadeMs = 250;

  explicit DSBMMouseListener(DynamicScrollBarManager &manager);
  ~DSBMMouseListener() override;

  void mouseMove(const juce::MouseEvent &e) override { checkVisibility(e, true); }
  void mouseEnter(const juce::MouseEvent &e) override { checkVisibility(e, true); }
  void mouseExit(const juce::MouseEvent &e) override { checkVisibility(e, false); }
  void mouseDown(const juce::MouseEvent &) override { buttonDown = true; }
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
  void timerCallback() override;
  void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

  // Notes the component's size and the time, locks the bars and starts the timer.
  void recordVisibilityEvent();
  bool isButtonDown() const { return buttonDown; }
  uint32_t getLastVisibilityEventTime() const { return lastEventTime; }
  bool hasVisibilityEvent() const { return recorded; }

 private:
  void checkVisibility(const juce::MouseEvent &e, bool inside);
  bool eventInScrollbar(const juce::MouseEvent &e, const juce::ScrollBar *bar, bool latent) const;
  DynamicScrollBarManager &manager;
  uint32_t lastEventTime = 0;
  bool buttonDown = false, recorded = false;
  int width = 0, height = 0;
};

class DynamicScrollBarManager {
 public:
  DynamicScrollBarManager(juce::ScrollBar *horizontal, juce::ScrollBar *vertical, juce::Component *comp);
  virtual ~DynamicScrollBarManager();

  juce::ScrollBar *getHScrollBar() const { return hbar; }
  juce::ScrollBar *getVScrollBar() const { return vbar; }
  juce::Component *getComp() const { return comp; }
  bool isDynamicScrollingEnabled() const { return dynamicScrolling; }
  bool getScrollVisibilityLock() const { return lock; }
  void setScrollVisibilityLock(bool on) { lock = on; }
  bool getHorizontalScrollBarVisibleOrLatentlyVisible() const { return hLatent; }
  void setHorizontalScrollBarVisibleOrLatentlyVisible(bool on) { hLatent = on; }
  bool getVerticalScrollBarVisibleOrLatentlyVisible() const { return vLatent; }
  void setVerticalScrollBarVisibleOrLatentlyVisible(bool on) { vLatent = on; }
  DSBMMouseListener *getMouseListener() const { return listener.get(); }
  // True while this manager itself changes a bar's visibility.
  bool isChangingScrollBarVisibility() const { return changing; }

  void enableDynamicScrolling(bool on);
  bool isScrollingNow() const;
  void showVerticalScrollIndicator(bool show, int fadeMs);
  void showHorizontalScrollIndicator(bool show, int fadeMs);
  // After a layout: which bars the content needs.
  void updateDynamicScrolling(bool horizontalNeeded, bool verticalNeeded);
  void updateDynamicScrollingBasedOnScrollBars();
  void updateHorizontalDynamicScrollingForKeyboardEvent();
  void updateVerticalDynamicScrollingForKeyboardEvent();

  // The bar's total range is longer than its visible, non-empty range.
  static bool couldShowScrollBar(const juce::ScrollBar &bar);

 protected:
  // For a viewport that makes its bars after the manager.
  void setScrollBars(juce::ScrollBar *horizontal, juce::ScrollBar *vertical);
  // Hides the bar, fading over that many milliseconds when above 0.
  virtual void fadeOut(juce::ScrollBar &bar, int fadeMs);

 private:
  void setBarVisible(juce::ScrollBar &bar, bool show, int fadeMs);
  juce::ScrollBar *hbar, *vbar;
  juce::Component *comp;
  bool hLatent = false, vLatent = false;
  bool lock = false;
  bool dynamicScrolling = false;
  bool changing = false;
  std::unique_ptr<DSBMMouseListener> listener;
};

}  // namespace qor_view
