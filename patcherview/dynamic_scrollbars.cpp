// Overlay scroll bars shown while scrolling or hovering, hidden on a timer.
#include "patcherview/dynamic_scrollbars.h"

#include <cmath>

#include "patcherview/zoom.h"

namespace qor_view {

// ---- Mouse listener --------------------------------------------------------------

DSBMMouseListener::DSBMMouseListener(DynamicScrollBarManager &m) : manager(m) {
  // Passing true also delivers events from nested children, so positions must be converted before
  // use. A manager without a component leaves the listener attached to nothing.
  if (juce::Component *c = manager.getComp()) {
    c->addMouseListener(this, true);
    c->addComponentListener(this);
  }
}

// Calls back into the component to detach, so the component must outlive this listener.
DSBMMouseListener::~DSBMMouseListener() {
  stopTimer();
  if (juce::Component *c = manager.getComp()) {
    c->removeMouseListener(this);
    c->removeComponentListener(this);
  }
}

void DSBMMouseListener::mouseUp(const juce::MouseEvent &e) {
  buttonDown = false;
  checkVisibility(e, false);
}

// Compares the pointer with the bar's bounds in the managed component's coordinates. A hidden bar
// keeps its bounds, so hovering over its place can reveal it; latent says whether the content
// needs that bar at all.
bool DSBMMouseListener::eventInScrollbar(const juce::MouseEvent &e, const juce::ScrollBar *bar, bool latent) const {
  if (!bar || !latent || !manager.getComp()) return false;
  const juce::Point<int> p = e.getEventRelativeTo(manager.getComp()).getPosition();
  return bar->getBounds().contains(p);
}

// Inside, each bar shows only while the pointer is over its place; otherwise both are asked to
// hide at once. A running scroll holds the lock, which makes the manager ignore these hide
// requests.
void DSBMMouseListener::checkVisibility(const juce::MouseEvent &e, bool inside) {
  if (inside) {
    manager.showHorizontalScrollIndicator(
        eventInScrollbar(e, manager.getHScrollBar(), manager.getHorizontalScrollBarVisibleOrLatentlyVisible()), 0);
    manager.showVerticalScrollIndicator(
        eventInScrollbar(e, manager.getVScrollBar(), manager.getVerticalScrollBarVisibleOrLatentlyVisible()), 0);
    return;
  }
  manager.showHorizontalScrollIndicator(false, 0);
  manager.showVerticalScrollIndicator(false, 0);
}

void DSBMMouseListener::mouseWheelMove(const juce::MouseEvent &, const juce::MouseWheelDetails &wheel) {
  bool horizontal = false, vertical = false;
  if ((wheel.deltaX != 0 || std::isnan(wheel.deltaX)) && manager.getHorizontalScrollBarVisibleOrLatentlyVisible()) {
    // The lock from an earlier scroll must go first, or showing the horizontal bar would be
    // refused.
    manager.setScrollVisibilityLock(false);
    manager.showHorizontalScrollIndicator(true, 0);
    horizontal = true;
  }
  if ((wheel.deltaY != 0 || std::isnan(wheel.deltaY)) && manager.getVerticalScrollBarVisibleOrLatentlyVisible()) {
    manager.setScrollVisibilityLock(false);
    manager.showVerticalScrollIndicator(true, 0);
    recordVisibilityEvent();
    vertical = true;
  }
  // The vertical branch has already recorded a diagonal scroll, so only a purely horizontal one is
  // recorded here.
  if (horizontal && !vertical) recordVisibilityEvent();
}

// Each new scroll restarts both the time and the timer, so the bars stay up until scrolling
// pauses. The size is kept so that the timer can notice a resize.
void DSBMMouseListener::recordVisibilityEvent() {
  if (juce::Component *c = manager.getComp()) {
    width = c->getWidth();
    height = c->getHeight();
  }
  lastEventTime = scrollNow();
  recorded = true;
  manager.setScrollVisibilityLock(true);
  startTimer(kTimerMs);
}

void DSBMMouseListener::timerCallback() {
  juce::Component *c = manager.getComp();
  const bool sameSize = c && c->getWidth() == width && c->getHeight() == height;
  // At an unchanged size, a tick 400 ms after the scroll still keeps the bars; with 100 ms ticks
  // the next one, at about 500 ms, hides them.
  if (sameSize && scrollNow() - lastEventTime < kShownMs) return;
  stopTimer();
  // Unlocking must precede the hide calls, which are ignored under the lock. A bar fades only if
  // the size is unchanged and the content still needs it; otherwise it vanishes at once.
  manager.setScrollVisibilityLock(false);
  manager.showVerticalScrollIndicator(false, sameSize && manager.getVerticalScrollBarVisibleOrLatentlyVisible() ? kFadeMs : 0);
  manager.showHorizontalScrollIndicator(false,
                                        sameSize && manager.getHorizontalScrollBarVisibleOrLatentlyVisible() ? kFadeMs : 0);
  if (c) c->repaint();
}

void DSBMMouseListener::componentMovedOrResized(juce::Component &, bool, bool resized) {
  // Runs the timer's check right away, so a changed size hides the bars without waiting for the
  // next tick.
  if (resized && manager.getScrollVisibilityLock()) timerCallback();
}

// ---- Manager ----------------------------------------------------------------------

DynamicScrollBarManager::DynamicScrollBarManager(juce::ScrollBar *h, juce::ScrollBar *v, juce::Component *c)
    : hbar(h), vbar(v), comp(c) {}

// The listener's destructor asks this manager for its component, so it goes while the manager is
// still whole.
DynamicScrollBarManager::~DynamicScrollBarManager() { listener.reset(); }

void DynamicScrollBarManager::setScrollBars(juce::ScrollBar *h, juce::ScrollBar *v) {
  hbar = h;
  vbar = v;
}

void DynamicScrollBarManager::enableDynamicScrolling(bool on) {
  if (on == dynamicScrolling) return;
  dynamicScrolling = on;
  // Switching off leaves the bars as they stand; the next updateDynamicScrolling sets them by
  // need.
  if (!on) {
    listener.reset();
    return;
  }
  listener = std::make_unique<DSBMMouseListener>(*this);
  if (hbar) setBarVisible(*hbar, false, 0);
  if (vbar) setBarVisible(*vbar, false, 0);
}

// A held mouse button counts as scrolling however long ago the last recorded event was.
bool DynamicScrollBarManager::isScrollingNow() const {
  if (!dynamicScrolling || !listener) return false;
  if (listener->isButtonDown()) return true;
  return listener->hasVisibilityEvent() && scrollNow() - listener->getLastVisibilityEventTime() <= 400;
}

// A total of 1000 with 300 visible qualifies; 1000 visible does not, nor does a visible size of 0,
// as before a layout.
bool DynamicScrollBarManager::couldShowScrollBar(const juce::ScrollBar &bar) {
  const double visible = bar.getCurrentRangeSize();
  return bar.getRangeLimit().getLength() > visible && visible > 0;
}

void DynamicScrollBarManager::fadeOut(juce::ScrollBar &bar, int fadeMs) {
  juce::Desktop::getInstance().getAnimator().fadeOut(&bar, fadeMs);
}

void DynamicScrollBarManager::setBarVisible(juce::ScrollBar &bar, bool show, int fadeMs) {
  // The flag covers the visibility callbacks fired inside this call and returns to its earlier
  // value on exit.
  const juce::ScopedValueSetter<bool> changingNow(changing, true);
  if (show || fadeMs <= 0) {
    // Restores full opacity in case a fade lowered it.
    bar.setAlpha(1.0f);
    bar.setVisible(show);
  } else {
    fadeOut(bar, fadeMs);
  }
}

// The lock blocks only hiding here, whereas the horizontal counterpart refuses showing as well.
void DynamicScrollBarManager::showVerticalScrollIndicator(bool show, int fadeMs) {
  if (!vbar || (lock && !show) || vbar->isVisible() == show) return;
  setBarVisible(*vbar, show, fadeMs);
}

void DynamicScrollBarManager::showHorizontalScrollIndicator(bool show, int fadeMs) {
  if (!hbar || lock || hbar->isVisible() == show) return;
  setBarVisible(*hbar, show, fadeMs);
}

void DynamicScrollBarManager::updateDynamicScrolling(bool h, bool v) {
  // During a scroll the bars are left alone, so a layout caused by scrolling does not hide them.
  if (!isScrollingNow()) {
    if (hbar) setBarVisible(*hbar, dynamicScrolling ? false : h, 0);
    if (vbar) setBarVisible(*vbar, dynamicScrolling ? false : v, 0);
  }
  if (!dynamicScrolling) return;
  // The earlier needs are kept to catch a bar that has just become necessary: it is shown briefly,
  // and recording an event starts the timer that hides it. A bar needed before and after is not
  // shown again.
  const bool hWas = hLatent, vWas = vLatent;
  hLatent = h;
  vLatent = v;
  if (!hWas && h && hbar && couldShowScrollBar(*hbar)) {
    setBarVisible(*hbar, true, 0);
    if (listener) listener->recordVisibilityEvent();
  }
  if (!vWas && v && vbar && couldShowScrollBar(*vbar)) {
    setBarVisible(*vbar, true, 0);
    if (listener) listener->recordVisibilityEvent();
  }
}

void DynamicScrollBarManager::updateDynamicScrollingBasedOnScrollBars() {
  updateDynamicScrolling(hbar && couldShowScrollBar(*hbar), vbar && couldShowScrollBar(*vbar));
}

void DynamicScrollBarManager::updateHorizontalDynamicScrollingForKeyboardEvent() {
  if (!dynamicScrolling || !hLatent || !hbar) return;
  // Key scrolling sends no wheel event, so this repeats the wheel's steps: unlock, show, then
  // record, which locks again and starts the hide timer.
  lock = false;
  showHorizontalScrollIndicator(true, 0);
  if (listener) listener->recordVisibilityEvent();
}

void DynamicScrollBarManager::updateVerticalDynamicScrollingForKeyboardEvent() {
  if (!dynamicScrolling || !vLatent || !vbar) return;
  lock = false;
  showVerticalScrollIndicator(true, 0);
  if (listener) listener->recordVisibilityEvent();
}

}  // namespace qor_view
