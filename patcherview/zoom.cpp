// Zoom controller, zoomable parts and the viewport's animated scrolls.
#include "patcherview/zoom.h"

#include <cmath>

#include "patcherview/patchercomponent.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/qor_lookandfeel.h"

namespace qor_view {

// Converts between canvas units and world pixels, keeps zoomable parts placed when the zoom
// changes, and scrolls a viewport at once or in timed steps. A new zoom rebuilds both transforms,
// then walks the component tree, and each zoomable part works out its pixel bounds from its canvas
// bounds. In the viewport a nonzero endTime means a scroll is under way, and the position getters
// then answer with its target. The look's scroll mode decides whether the bars overlay the
// content; if so, layout and scrolling both end in updateOverlayBars.
int round_even(double v) { return (int)std::nearbyint(v); }  // default rounding mode: ties to even

ZoomController::ZoomController(juce::Component *owner_, juce::Component *world_) : owner(owner_), world(world_) {}

// Both transforms must be in place before notifyZoom, because the parts convert through them while
// being notified. The zoom must be nonzero, or there is no inverse.
void ZoomController::ZoomTo(double z) {
  zoom = z;
  canvasToWorld_ = juce::AffineTransform::scale((float)z, (float)z);
  worldToCanvas_ = canvasToWorld_.inverted();
  notifyZoom(owner);
}

// Handles a parent before its children, since a child's bounds are worked out relative to its
// parent's position.
void ZoomController::notifyZoom(juce::Component *c) {
  if (!c) return;
  if (auto *z = dynamic_cast<ZoomableComponent *>(c)) z->updateComponentBounds();
  for (int i = c->getNumChildComponents() - 1; i >= 0; --i) notifyZoom(c->getChildComponent(i));
}

// Takes the origin off first, as the transforms only scale: at zoom 2 with the default origin,
// world x 32788 is 20 pixels from it, so canvas 10.
void ZoomController::worldToCanvas(int wx, int wy, double &cx, double &cy) const {
  double x = wx - originX, y = wy - originY;
  cx = worldToCanvas_.mat00 * x + worldToCanvas_.mat01 * y + worldToCanvas_.mat02;
  cy = worldToCanvas_.mat10 * x + worldToCanvas_.mat11 * y + worldToCanvas_.mat12;
}

// Rounds halves to even: at zoom 1.5, canvas 1 gives 1.5 and lands on 32768 + 2, while canvas 3
// gives 4.5 and lands on 32768 + 4.
void ZoomController::canvasToWorld(double cx, double cy, int &wx, int &wy) const {
  double x = canvasToWorld_.mat00 * cx + canvasToWorld_.mat01 * cy + canvasToWorld_.mat02;
  double y = canvasToWorld_.mat10 * cx + canvasToWorld_.mat11 * cy + canvasToWorld_.mat12;
  wx = round_even(x) + originX;
  wy = round_even(y) + originY;
}

void ZoomController::componentPositionToCanvas(juce::Component *c, int x, int y, double &cx, double &cy) const {
  juce::Point<int> p = world->getLocalPoint(c, juce::Point<int>(x, y));
  worldToCanvas(p.x, p.y, cx, cy);
}

// A null component asks for screen coordinates.
void ZoomController::canvasToComponentPosition(juce::Component *c, double cx, double cy, int &x, int &y) const {
  int wx, wy;
  canvasToWorld(cx, cy, wx, wy);
  juce::Point<int> p = c ? c->getLocalPoint(world, juce::Point<int>(wx, wy))
                         : world->localPointToGlobal(juce::Point<int>(wx, wy));
  x = p.x;
  y = p.y;
}

const juce::Identifier ZoomableComponent::PROP_ZOOMABLECOMPONENT("ZoomableComponent");

ZoomableComponent::ZoomableComponent(ZoomController &c) : controller(c) {
  getProperties().set(PROP_ZOOMABLECOMPONENT, true);
}

// Converts the two corners rather than a size, so parts sharing a canvas edge share a pixel edge.
// At zoom 1.5, a part one unit wide covers pixels 0 to 2 at x 0, and 2 to 3 at x 1. A part without
// a parent is placed in world coordinates.
void ZoomableComponent::updateComponentBounds() {
  double x, y, w, h;
  getBoundsCanvasRelative(x, y, w, h);
  juce::Component *parent = getParentComponent();
  if (!parent) parent = controller.getWorld();
  int x0, y0, x1, y1;
  controller.canvasToComponentPosition(parent, x, y, x0, y0);
  controller.canvasToComponentPosition(parent, x + w, y + h, x1, y1);
  juce::Rectangle<int> r(x0, y0, x1 - x0, y1 - y0);
  if (isVisible() && controller.animationTime > 0)
    controller.getAnimator().animateComponent(this, r, 1.0f, controller.animationTime, false, 1.0, 1.0);
  else
    setBounds(r);
}

namespace {
// Built at first use, so a clock can be set however early. An empty clock means the toolkit's own
// counter.
ScrollClock &clock_slot() {
  static ScrollClock c;
  return c;
}
}  // namespace

void setScrollClock(ScrollClock clock) { clock_slot() = std::move(clock); }
uint32_t scrollNow() { return clock_slot() ? clock_slot()() : juce::Time::getMillisecondCounter(); }

namespace {

// A bar whose visibility, while its viewport's bars are overlay bars, only
// the manager changes, and that keeps itself along the viewport's edge.
class OverlayScrollBar : public juce::ScrollBar {
 public:
  OverlayScrollBar(bool vertical, PatcherViewport &port) : juce::ScrollBar(vertical), port(port) {}
  void setVisible(bool on) override {
    if (!port.isDynamicScrollingEnabled() || port.isChangingScrollBarVisibility()) juce::ScrollBar::setVisible(on);
  }
  // placeOverlayBars sets bounds only where they differ, which ends the recursion through moved
  // and resized.
  void moved() override { port.placeOverlayBars(); }
  void resized() override {
    juce::ScrollBar::resized();
    port.placeOverlayBars();
  }

 private:
  PatcherViewport &port;
};

// The default look's answer; the toolkit's own looks have no such mode.
bool mouseover_scroll_mode() {
  auto *skin = dynamic_cast<QorLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
  return skin && skin->getViewportMouseoverScrollMode();
}

}  // namespace

PatcherViewport::PatcherViewport(PatcherComponent *o) : DynamicScrollBarManager(nullptr, nullptr, this), owner(o) {
  setWantsKeyboardFocus(false);
  // The base constructor cannot reach this class's createScrollBarComponent, so the bars are made
  // again here. The manager gets its pointers only afterwards, as the earlier bars are gone.
  recreateScrollbars();
  setScrollBars(&getHorizontalScrollBar(), &getVerticalScrollBar());
  applyScrollMode();
}

juce::ScrollBar *PatcherViewport::createScrollBarComponent(bool isVertical) {
  return new OverlayScrollBar(isVertical, *this);
}

// The mode goes first because setScrollBarsShown chooses its branch by it.
void PatcherViewport::applyScrollMode() {
  enableDynamicScrolling(mouseover_scroll_mode());
  setScrollBarsShown(verticalShown, horizontalShown);
}

void PatcherViewport::setScrollBarsShown(bool vertical, bool horizontal) {
  verticalShown = vertical;
  horizontalShown = horizontal;
  if (isDynamicScrollingEnabled())
    juce::Viewport::setScrollBarsShown(false, false, vertical, horizontal);
  else
    juce::Viewport::setScrollBarsShown(vertical, horizontal);
  resized();
}

void PatcherViewport::lookAndFeelChanged() {
  enableDynamicScrolling(mouseover_scroll_mode());
  juce::Viewport::lookAndFeelChanged();
  setScrollBarsShown(verticalShown, horizontalShown);
}

// Each bar stops short of the other's strip if that one is shown or latent. In a 300 by 200 view
// with 10 pixel bars, the horizontal one is 290 wide at y 190 and the vertical one 190 high at x
// 290.
void PatcherViewport::placeOverlayBars() {
  if (!isDynamicScrollingEnabled()) return;
  const int t = getScrollBarThickness(), w = getWidth(), h = getHeight();
  const bool hLatent = getHorizontalScrollBarVisibleOrLatentlyVisible();
  const bool vLatent = getVerticalScrollBarVisibleOrLatentlyVisible();
  const juce::Rectangle<int> hArea(0, h - t, w - (vLatent ? t : 0), t), vArea(w - t, 0, t, h - (hLatent ? t : 0));
  if (getHorizontalScrollBar().getBounds() != hArea) getHorizontalScrollBar().setBounds(hArea);
  if (getVerticalScrollBar().getBounds() != vArea) getVerticalScrollBar().setBounds(vArea);
}

// With overlay bars the content takes the whole viewport; a bar is needed
// where its axis may scroll and the content overflows.
void PatcherViewport::updateOverlayBars() {
  if (!isDynamicScrollingEnabled()) return;
  juce::Component *c = getViewedComponent();
  // A negative position counts as overflow too: content scrolled to -10 still needs its bar even
  // if its right edge is within the view.
  const bool h = horizontalShown && c && (c->getX() < 0 || c->getRight() > getWidth());
  const bool v = verticalShown && c && (c->getY() < 0 || c->getBottom() > getHeight());
  updateDynamicScrolling(h, v);
  placeOverlayBars();
}

void PatcherViewport::resized() {
  juce::Viewport::resized();
  updateOverlayBars();
}

// A latent bar is hidden but must still answer keys, so the key goes to it directly, after the
// manager is told of the keyboard scroll. Other keys, and axes without a bar, take the toolkit's
// path.
bool PatcherViewport::keyPressed(const juce::KeyPress &key) {
  if (isDynamicScrollingEnabled()) {
    const int code = key.getKeyCode();
    const bool upDown = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey ||
                        code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey ||
                        code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey;
    const bool leftRight = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
    if (upDown && getVerticalScrollBarVisibleOrLatentlyVisible()) {
      updateVerticalDynamicScrollingForKeyboardEvent();
      return getVerticalScrollBar().keyPressed(key);
    }
    if (leftRight && getHorizontalScrollBarVisibleOrLatentlyVisible()) {
      updateHorizontalDynamicScrollingForKeyboardEvent();
      return getHorizontalScrollBar().keyPressed(key);
    }
  }
  return juce::Viewport::keyPressed(key);
}

PatcherViewport::~PatcherViewport() {
  enableDynamicScrolling(false);  // the bars outlive the manager part of this viewport
  setViewedComponent(nullptr, false);
  stopTimer();
}

// The toolkit viewport keeps the view inside the content itself; only
// targets of a running animation can lie outside it.
void PatcherViewport::place(int x, int y) { juce::Viewport::setViewPosition(x, y); }

void PatcherViewport::finish() {
  place(targetX, targetY);
  stopTimer();
  endTime = 0;
}

// Cancels a running scroll first. Zero ms jumps at once; 330 ms gives about ten steps of 33 ms.
void PatcherViewport::setViewPosition(int x, int y, int ms) {
  stopTimer();
  endTime = 0;
  if (ms == 0) {
    place(x, y);
    return;
  }
  endTime = scrollNow() + (uint32_t)ms;
  targetX = x;
  targetY = y;
  startTimer(kStepMs);
}

// During an animation this only moves the target and keeps the end time.
void PatcherViewport::setViewPosition(int x, int y) {
  if (endTime) {
    targetX = x;
    targetY = y;
  } else {
    place(x, y);
  }
}

juce::Point<int> PatcherViewport::currentPosition() const { return juce::Viewport::getViewPosition(); }

int PatcherViewport::getViewPositionX() const { return endTime ? targetX : currentPosition().x; }
int PatcherViewport::getViewPositionY() const { return endTime ? targetY : currentPosition().y; }

// Divides the distance left by the steps left, measured afresh each time: 90 pixels with 100 ms to
// go is three steps, so 30 now. The signed difference survives the counter's wrap: an end of 10
// seen from 4294967286 is 20 ms ahead. If both moves round to zero, it goes straight to the
// target.
void PatcherViewport::timerCallback() {
  int period = getTimerInterval();
  int remaining = period > 0 ? (int)((int32_t)(endTime - scrollNow()) / period) : 0;
  if (period == 0 || remaining <= 0) return finish();
  juce::Point<int> at = currentPosition();
  int dx = round_even((double)(targetX - at.x) / remaining), dy = round_even((double)(targetY - at.y) / remaining);
  if (dx == 0 && dy == 0) return finish();
  place(at.x + dx, at.y + dy);
}

// Works on the target while a scroll runs, so the animation is redirected, not cut short. With
// content 1000 wide and 300 visible, x 750 becomes 700; content smaller than the view is held at
// 0.
void PatcherViewport::constrainVisibleArea() {
  if (!keepInside) return;
  juce::Component *c = getViewedComponent();
  if (!c) return;
  int x = getViewPositionX(), y = getViewPositionY();
  int limx = std::max(0, c->getWidth() - getMaximumVisibleWidth());
  int limy = std::max(0, c->getHeight() - getMaximumVisibleHeight());
  int nx = juce::jlimit(0, limx, x), ny = juce::jlimit(0, limy, y);
  if (nx != x || ny != y) setViewPosition(nx, ny);
}

// The skin draws the corner when both scroll bars take room.
void PatcherViewport::paint(juce::Graphics &g) {
  int vw = getMaximumVisibleWidth(), vh = getMaximumVisibleHeight();
  // Overlay bars take no room, so no corner is drawn with them.
  if (getWidth() <= vw || getHeight() <= vh) return;
  if (auto *skin = dynamic_cast<QorLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel()))
    skin->drawViewportCorner(g, vw, vh, getWidth() - vw, getHeight() - vh);
}

// Scrolling can change which bars are needed, so they are updated before the view object is told.
void PatcherViewport::visibleAreaChanged(const juce::Rectangle<int> &) {
  updateOverlayBars();
  if (owner && owner->getView()) object_method(owner->getView(), gensym("visiblecanvasrectnotify"));
}

}  // namespace qor_view
