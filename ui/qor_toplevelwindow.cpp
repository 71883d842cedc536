// The toolkit window of a window object: cascade placement, style rebuilds,
// title, dirty mark, background, activity and keeping it on a monitor.
#include "ui/qor_toplevelwindow.h"
#include "ui/usersizing.h"

#include <cmath>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/window_focus.h"
#include "ui/jwind_private.h"
#include "ui/qor_menumodel.h"

namespace qor_ui {

namespace {

// Number of windows that hold each of the six cascade slots: the constructor adds one and
// releaseSlot takes it back.
signed char s_wind_canons[6] = {0, 0, 0, 0, 0, 0};

t_symbol *sym(const char *s) { return gensym(s); }
t_object *qor_receiver() { return gensym("qor")->s_thing; }

juce::Rectangle<int> main_work_area() {
  const juce::Displays &d = juce::Desktop::getInstance().getDisplays();
  if (const juce::Displays::Display *m = d.getPrimaryDisplay()) return m->userArea;
  return {0, 0, 1024, 768};
}

}  // namespace

QorTopLevelWindow *window_of(t_object *jwind) {
  return jwind ? (QorTopLevelWindow *)((t_jwind *)jwind)->w_window : nullptr;
}

// Picks the least used slot; the strict comparison lets the lowest index win a tie. With counts 1,
// 1, 0, 1, 0, 0 the result is 2.
int QorTopLevelWindow::nextCascadeSlot() {
  int best = 0;
  for (int i = 1; i < 6; i++)
    if (s_wind_canons[i] < s_wind_canons[best]) best = i;
  return best;
}

int QorTopLevelWindow::cascadeCount(int slot) { return slot >= 0 && slot < 6 ? s_wind_canons[slot] : 0; }

// Leaves the window placed but not shown; makeVisible attaches the content and shows it. The base
// is told to stay off the desktop, since its constructor could not reach this class's override of
// the style flags.
QorTopLevelWindow::QorTopLevelWindow(t_jwind *window, t_object *ownerObject)
    : juce::DocumentWindow("", juce::Colours::white, 7, false), windowObject(window), owner(ownerObject) {
  setWantsKeyboardFocus(false);
  // The toolkit's own title bar: the same geometry with or without a window manager.
  setUsingNativeTitleBar(false);
  setDropShadowEnabled(false);
  setResizable(true, false);
  constrainer.window = this;
  juce::Component *child = nullptr;
  if (owner) object_method(owner, sym("patchercomponent"), &child);
  if (child) {
    constrainer.child = child;
    setConstrainer(&constrainer);
  }
  constrainer.setSizeLimits(50, 50, 32768, 32768);
  setBounds(0, 0, 800, 600);
  addToDesktop(getDesktopWindowStyleFlags());
  updateMenuBar();
  const int slot = nextCascadeSlot();
  juce::BorderSize<int> frame;
  if (juce::ComponentPeer *peer = getPeer())
    if (auto f = peer->getFrameSizeIfPresent()) frame = *f;
  const juce::Rectangle<int> area = main_work_area();
  // Slot 0 gives 25 and slot 5 gives 150. In a work area starting at 0, 23 with no native frame,
  // slot 2 puts the window at 75, 98.
  const int offset = 25 + 25 * slot;
  setTopLeftPosition(area.getX() + offset + frame.getLeft(), area.getY() + offset + frame.getTop());
  // The slot is claimed after the move above, because moved() calls releaseSlot and would hand it
  // straight back.
  s_wind_canons[slot]++;
  cascadeSlot = slot;
  // Menu shortcuts work wherever the keyboard focus is in the window.
  menuKeys = std::make_unique<QorMenuKeys>((t_object *)window);
  addKeyListener(menuKeys.get());
  updateTitle();
  updateDirty();
  updateBackgroundColor();
}

QorTopLevelWindow::~QorTopLevelWindow() {
  // paint may have queued an update, which must not run on a window being destroyed.
  cancelPendingUpdate();
  removeKeyListener(menuKeys.get());
  setMenuBar(nullptr);
  // Passing true skips the hide but still drops the content, the active window entry and the
  // cascade slot.
  makeInvisible(true);
  removeFromDesktop();
  if (windowObject) jwind_tell_if_none_showing();
  qor_graphics::refocusFrontWindowLater(this);
}

void QorTopLevelWindow::visibilityChanged() {
  juce::DocumentWindow::visibilityChanged();
  if (!isVisible() && windowObject) jwind_tell_if_none_showing();
  if (!isVisible()) qor_graphics::refocusFrontWindowLater(this);
}

// Marks the slot as gone, so that moving the window and later hiding it gives the count back once.
void QorTopLevelWindow::releaseSlot() {
  if (cascadeSlot >= 0 && cascadeSlot < 6) s_wind_canons[cascadeSlot]--;
  cascadeSlot = kNoCascadeSlot;
}

int QorTopLevelWindow::getDesktopWindowStyleFlags() const {
  int flags = juce::DocumentWindow::getDesktopWindowStyleFlags();
  // The stock flags include resizing together with a native title bar, which this window does not
  // use, so the bit is added here.
  if (isResizable()) flags |= juce::ComponentPeer::windowIsResizable;
  if (floating) flags |= kStyleFloating;
  if (noTitle) flags |= kStyleNoTitle;
  if (hud) flags |= kStyleHud;
  return flags;
}

void QorTopLevelWindow::endBatch() {
  // Cleared first, or recreateDesktopWindow would see the batch and just set rebuildPending again.
  // However many requests came in, one rebuild follows.
  batch = 0;
  if (rebuildPending) {
    rebuildPending = 0;
    recreateDesktopWindow();
  }
}

void QorTopLevelWindow::recreateDesktopWindow() {
  if (!isOnDesktop()) return;
  if (batch) {
    rebuildPending = 1;
    return;
  }
  // The content area is saved rather than the outer bounds, because the title bar may appear or
  // vanish below and the content should stay put.
  const juce::Rectangle<int> bounds = getContentBounds();
  const bool visible = isVisible();
  if (owner) object_method(owner, sym("recreate_invis"));
  setVisible(false);
  // True for a window already in full screen: it leaves that state before the native window goes
  // and enters it again on the new one.
  const bool wasFull = reallyFullScreen && isFullScreen();
  if (wasFull) setFullScreen(false);
  removeFromDesktop();
  // The colour decides whether the window is opaque, so it is settled before the new native window
  // is created.
  updateBackgroundColor();
  if (!hasTitleBar()) {
    setTitleBarHeight(0);
    setTitleBarButtonsRequired(0, false);
  } else {
    setTitleBarHeight(26);
    setTitleBarButtonsRequired((hasClose ? closeButton : 0) | (hasZoom ? maximiseButton : 0) |
                                   (hasMinimise ? minimiseButton : 0),
                               false);
  }
  addToDesktop(getDesktopWindowStyleFlags());
  if (wasFull) setFullScreen(true);
  setVisible(visible);
  if (owner) object_method(owner, sym("recreate_vis"));
  // setBounds ignores an unchanged rectangle, so the detour by one pixel forces a fresh layout:
  // 400 by 300 becomes 402 by 302 and then 400 by 300 again.
  setContentBounds(bounds.expanded(1));
  setContentBounds(bounds);
}

// A repeated request changes nothing: rebuilding a full-screen window again
// would lose the bounds it had before.
void QorTopLevelWindow::setReallyFullScreen(bool on) {
  if ((reallyFullScreen != 0) == on) return;
  const bool titled = !noTitle;
  // Set before the rebuild because hasTitleBar reads it. Going in, the title bar is removed before
  // the window fills the screen; coming out, full screen ends first and the rebuild brings the bar
  // back. An untitled window has no bar to change and needs no rebuild.
  reallyFullScreen = on;
  if (titled && on) recreateDesktopWindow();
  setFullScreen(on);
  if (titled && !on) recreateDesktopWindow();
}

// Moves the window back when the strip above its content is not wholly inside the monitors' work
// areas; the content itself may hang off an edge.
void QorTopLevelWindow::moveIfOffDisplay() {
  juce::ComponentPeer *peer = getPeer();
  if (!peer) return;
  juce::BorderSize<int> frame;
  if (auto f = peer->getFrameSizeIfPresent()) frame = *f;
  // The strip is everything above the content: the native frame and the bars drawn here.
  const juce::BorderSize<int> drawn = getContentComponentBorder();
  const int left = frame.getLeft() + drawn.getLeft(), right = frame.getRight() + drawn.getRight();
  int frameTop = frame.getTop() + drawn.getTop();
  if (hasTitleBar() && frameTop == 0) frameTop = 20;
  const juce::Rectangle<int> b = getContentBounds();
  const juce::Rectangle<int> strip(b.getX() - left, b.getY() - frameTop, b.getWidth() + left + right, frameTop);
  juce::RectangleList<int> areas;
  const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
  for (const auto &d : displays.displays) areas.addWithoutMerging(d.userArea);
  // The areas are tested as one region, so a strip lying across two adjoining monitors counts as
  // visible.
  if (areas.isEmpty() || areas.containsRectangle(strip)) return;
  const juce::Rectangle<int> *nearest = nullptr;
  double best = 0;
  for (const auto &d : displays.displays) {
    const double dist = d.userArea.getTopLeft().getDistanceFrom(strip.getTopLeft());
    if (!nearest || dist < best) nearest = &d.userArea, best = dist;
  }
  int dx = 0, dy = 0;
  if (strip.getX() < nearest->getX()) dx = nearest->getX() - strip.getX();
  else if (strip.getRight() > nearest->getRight()) dx = nearest->getRight() - strip.getRight();
  // Past the bottom edge, the window is raised until half its content shows. With the area ending
  // at 1080, the strip at 1100 and content 400 high, dy is -(20 + 200), which puts the top of the
  // content at 880.
  if (strip.getY() < nearest->getY()) dy = nearest->getY() - strip.getY();
  else if (strip.getBottom() > nearest->getBottom()) dy = -(strip.getBottom() - nearest->getBottom() + b.getHeight() / 2);
  if (dx || dy) setTopLeftPosition(getX() + dx, getY() + dy);
}

void QorTopLevelWindow::updateComponent() {
  juce::Component *content = nullptr;
  if (owner) object_method(owner, sym("getcomponent"), &content);
  setContentNonOwned(content, false);
}

void QorTopLevelWindow::updateMenuBar() {
  const bool wanted = windowObject && windowObject->w_hasmenu;
  if (wanted == showsMenuBar) return;
  showsMenuBar = wanted;
  // Saved so that the outer window grows or shrinks by the bar and the content keeps its place.
  const juce::Rectangle<int> content = getContentBounds();
  setMenuBar(wanted ? &qor_menumodel() : nullptr);
  if (wanted) setMenuBarComponent(new QorMenuBar(&qor_menumodel()));
  setContentBounds(content);
}

juce::Rectangle<int> QorTopLevelWindow::getContentBounds() {
  return getContentComponentBorder().subtractedFrom(getBounds());
}

// Inverse of getContentBounds. With a 26 pixel title bar and no menu bar, content at 100, 126 of
// 400 by 300 gives a window at 100, 100 of 400 by 326.
void QorTopLevelWindow::setContentBounds(juce::Rectangle<int> content) {
  setBounds(getContentComponentBorder().addedTo(content));
}

void QorTopLevelWindow::setContentSize(int width, int height) {
  const juce::BorderSize<int> border = getContentComponentBorder();
  setSize(width + border.getLeftAndRight(), height + border.getTopAndBottom());
}

void QorTopLevelWindow::makeVisible() {
  updateMenuBar();
  if (owner) {
    const juce::Rectangle<int> bounds = getBounds();
    updateComponent();
    setBounds(bounds);
  }
  setVisible(true);
  toFront(true);
  t_object *q = qor_receiver();
  setBroughtToFrontOnMouseClick(!(q && object_attr_getlong(q, sym("allwindowsactive"))));
}

void QorTopLevelWindow::makeInvisible(bool keepvisible) {
  if (!keepvisible) setVisible(false);
  t_object *q = qor_receiver();
  // Another window may be active by now, and its entry must stay.
  if (q && object_attr_getobj(q, sym("activewindow")) == (void *)windowObject)
    object_attr_setobj(q, sym("activewindow"), nullptr);
  clearContentComponent();
  releaseSlot();
}

void QorTopLevelWindow::updateTitle() {
  t_symbol *title = owner ? object_attr_getsym(owner, sym("title")) : nullptr;
  setName(juce::String::fromUTF8(title ? title->s_name : ""));
}

void QorTopLevelWindow::updateDirty() {
  const char now = owner && object_attr_getchar(owner, sym("dirty")) != 0;
  if (now == dirty) return;
  dirty = now;
  repaint();  // the mark is drawn in the title bar
}

// Reads bgcolor from the window's command target. White stands in unless exactly four values come
// back.
juce::Colour QorTopLevelWindow::getOwnerBackgroundColor() const {
  t_object *target = windowObject ? windowObject->w_commandtarget : nullptr;
  double rgba[4];
  if (target && object_attr_getdouble_array(target, sym("bgcolor"), 4, rgba) == 4)
    return juce::Colour::fromFloatRGBA((float)rgba[0], (float)rgba[1], (float)rgba[2], (float)rgba[3]);
  return juce::Colours::white;
}

void QorTopLevelWindow::updateBackgroundColor() {
  juce::Colour c = getOwnerBackgroundColor();
  if (hasTitleBar()) c = c.withAlpha(1.0f);
  setBackgroundColour(c);
}

void QorTopLevelWindow::setTopmost(bool on) { setAlwaysOnTop(on); }

// The stored colour is not changed while painting, since that would ask for another repaint;
// handleAsyncUpdate does it afterwards.
void QorTopLevelWindow::paint(juce::Graphics &g) {
  juce::Colour c = getOwnerBackgroundColor();
  if (hasTitleBar()) c = c.withAlpha(1.0f);
  // The toolkit's own fill below uses the stored colour: it follows the owner's.
  if (c != getBackgroundColour()) triggerAsyncUpdate();
  g.fillAll(c);
  juce::DocumentWindow::paint(g);
  if (dirty && hasTitleBar() && getTitleBarHeight() > 0) {
    const float d = (float)getTitleBarHeight() * 0.3f;
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillEllipse(6.0f, ((float)getTitleBarHeight() - d) / 2, d, d);
  }
}

// The content fills the area under the toolkit's title bar.
void QorTopLevelWindow::resized() { juce::DocumentWindow::resized(); }

void QorTopLevelWindow::moved() {
  juce::DocumentWindow::moved();
  releaseSlot();
}

void QorTopLevelWindow::closeButtonPressed() {
  if (windowObject) object_method(windowObject, sym("close"));
}

// Taking the focus leads to activeWindowStatusChanged. A window that is already active gets no
// such change, so the handler is called directly when the activewindow entry names another.
void QorTopLevelWindow::broughtToFront() {
  juce::DocumentWindow::broughtToFront();
  t_object *q = qor_receiver();
  if (!isActiveWindow()) setWindowActiveFor(true);
  else if (q && object_attr_getobj(q, sym("activewindow")) != (void *)windowObject) activeWindowStatusChanged();
}

// The toolkit counts the window holding the keyboard focus as active.
void QorTopLevelWindow::setWindowActiveFor(bool on) {
  if (juce::ComponentPeer *peer = getPeer())
    if (on) peer->grabFocus();
}

void QorTopLevelWindow::activeWindowStatusChanged() {
  juce::DocumentWindow::activeWindowStatusChanged();
  if (!windowObject) return;
  t_object *q = qor_receiver();
  t_object *target = windowObject->w_commandtarget;
  if (isActiveWindow()) {
    windowObject->w_active = 1;
    if (q) object_attr_setobj(q, sym("activewindow"), windowObject);
    if (target) object_method(target, sym("activate"), (void *)(intptr_t)-1);
    if (!floating && q) object_attr_setobj(q, sym("activenonfloatingwindow"), windowObject);
  } else {
    // Losing activity leaves activewindow as it is; the next active window overwrites it or
    // makeInvisible clears it.
    windowObject->w_active = 0;
    if (target) object_method(target, sym("activate"), (void *)(intptr_t)0);
  }
  repaint();
}

void ChildComponentBoundsConstrainer::resizeStart() { qor_setusersizing(window, true); }
void ChildComponentBoundsConstrainer::resizeEnd() { qor_setusersizing(window, false); }

void ChildComponentBoundsConstrainer::checkBounds(juce::Rectangle<int> &bounds, const juce::Rectangle<int> &previous,
                                                  const juce::Rectangle<int> &, bool top, bool left, bool bottom,
                                                  bool right) {
  if (!child || !child->getParentComponent()) return;
  juce::Component *window = child->getTopLevelComponent();
  const juce::Rectangle<int> c = window->getLocalArea(child, child->getLocalBounds());
  // The child's right edge is held. With a minimum of 50, a child spanning 0 to 200 and the left
  // edge dragged by 180, 20 would remain; the width becomes 50 and the correction of -30 pulls the
  // window's left edge back.
  if (left) {
    const int moved = bounds.getX() - previous.getX();
    const int childRight = c.getRight();
    int newLeft = c.getX() + moved;
    const int width = juce::jlimit(getMinimumWidth(), getMaximumWidth(), childRight - newLeft);
    const int correction = (childRight - width) - newLeft;
    bounds.setLeft(bounds.getX() + correction);
  }
  if (right) {
    const int wanted = c.getWidth() + (bounds.getWidth() - previous.getWidth());
    const int width = juce::jlimit(getMinimumWidth(), getMaximumWidth(), wanted);
    bounds.setWidth(bounds.getWidth() + (width - wanted));
  }
  if (top) {
    const int moved = bounds.getY() - previous.getY();
    const int childBottom = c.getBottom();
    int newTop = c.getY() + moved;
    const int height = juce::jlimit(getMinimumHeight(), getMaximumHeight(), childBottom - newTop);
    const int correction = (childBottom - height) - newTop;
    bounds.setTop(bounds.getY() + correction);
  }
  if (bottom) bounds.setHeight(juce::jlimit(getMinimumHeight(), getMaximumHeight(), bounds.getHeight()));
}

}  // namespace qor_ui
