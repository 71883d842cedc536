// The popover window: placement, border, following the owner's window and
// closing at an outside click.
#include "patcherview/jpopupholder_component.h"

#include <algorithm>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "ui/hostwindow_association.h"

namespace qor_view {

// Implements the popover window and the geometry around it. Content and window rectangles differ
// by the border thickness on each side, and the conversions here back setrect and getrect. The
// component hosts a patcher surface it does not own, directly or inside a clipping wrapper, with
// an optional click screen above it, and resized() lays all of them out. A WindowFollower listens
// to the owner's top-level window and moves, raises, shows and hides the popover with it.
// followComponent should precede vis, which ties the native windows together.
juce::Rectangle<int> popoverBoundsForContent(const t_rect &r, double t) {
  return {(int)(r.x - t), (int)(r.y - t), (int)(r.width + 2 * t), (int)(r.height + 2 * t)};
}

// Undoes popoverBoundsForContent for whole-number input: with t = 3, content 200 wide gives bounds
// of 206, and back to 200.
t_rect popoverContentForBounds(juce::Rectangle<int> b, double t) {
  return {b.getX() + t, b.getY() + t, b.getWidth() - 2 * t, b.getHeight() - 2 * t};
}

juce::Rectangle<int> popoverKeptOnScreen(juce::Rectangle<int> b, juce::Rectangle<int> area,
                                         juce::Rectangle<int> toolbar) {
  // With 20 pixels taken off each side, a popover showing a wider strip than that on the area
  // counts as visible and returns unmoved.
  const juce::Rectangle<int> inner(b.getX() + 20, b.getY() + 20, std::max(0, b.getWidth() - 40),
                                   std::max(0, b.getHeight() - 40));
  if (area.intersects(inner)) return b;
  // Right before left and bottom before top, so a popover larger than the area ends with its top
  // left corner visible. In an area 1000 wide, one 300 wide at x 1190 moves to 700.
  if (b.getRight() > area.getRight()) b.setX(area.getRight() - b.getWidth());
  if (b.getX() < area.getX()) b.setX(area.getX());
  if (b.getBottom() > area.getBottom()) b.setY(area.getBottom() - b.getHeight());
  if (b.getY() < area.getY()) b.setY(area.getY());
  if (!toolbar.isEmpty() && toolbar.intersects(b)) {
    // Prefers the item's right side with a 5-pixel gap. An item from 900 to 940 and a popover 300
    // wide would need 1245 of 1000, so it goes left, to 900 - 5 - 300 = 595.
    if (toolbar.getRight() + 5 + b.getWidth() < area.getRight()) b.setX(toolbar.getRight() + 5);
    else b.setX(toolbar.getX() - 5 - b.getWidth());
  }
  return b;
}

// ---- WindowFollower ---------------------------------------------------------------

WindowFollower::WindowFollower(juce::Component *f, juce::Component *c, int e)
    : follower(f), followed(c ? c->getTopLevelComponent() : nullptr), edges(e) {
  if (followed) {
    followed->addComponentListener(this);
    last = followed->getBounds();
  }
}

WindowFollower::~WindowFollower() {
  // The safe pointer is null if the followed window was deleted first.
  if (followed) followed->removeComponentListener(this);
}

// Shifts by how far the chosen edges moved, keeping any offset the user gave the popover. With
// kLeftBottom (9, bit 4 clear), a window growing from 800x600 to 900x650 in place gives dx 0 and
// dy 50.
void WindowFollower::componentMovedOrResized(juce::Component &c, bool, bool) {
  const juce::Rectangle<int> now = c.getBounds();
  const int dx = (edges & kLeft) ? now.getX() - last.getX() : now.getRight() - last.getRight();
  const int dy = (edges & kTop) ? now.getY() - last.getY() : now.getBottom() - last.getBottom();
  follower->setTopLeftPosition(follower->getPosition() + juce::Point<int>(dx, dy));
  last = now;
}

// Raises without taking keyboard focus from the owner's window.
void WindowFollower::componentBroughtToFront(juce::Component &) { follower->toFront(false); }

void WindowFollower::componentVisibilityChanged(juce::Component &c) { follower->setVisible(c.isVisible()); }

// ---- JPopupHolderComponent ---------------------------------------------------------

JPopupHolderComponent::JPopupHolderComponent(t_object *v) : view(v) {
  juce::Component *surface = nullptr;
  if (view) object_method(view, gensym("patchercomponent"), &surface);
  setPatcherComponent(surface);
  setWantsKeyboardFocus(false);
  juce::Component *c = nullptr;
  if (view) object_method(view, gensym("patchercontentcomponent"), &c);
  content = c;
  // Listening to the content lets a press on the patcher's background reach mouseDown and
  // mouseDrag here; false leaves out events of nested children.
  if (c) c->addMouseListener(this, false);
}

JPopupHolderComponent::~JPopupHolderComponent() {
  // Modality ends first, then the listeners go, so nothing calls back into a half-destroyed
  // window. The surface is detached last and stays alive, as it belongs to the view.
  if (isCurrentlyModal(false)) exitModalState(0);
  follower.reset();
  if (content) content->removeMouseListener(this);
  if (clickScreen) clickScreen->removeMouseListener(this);
  setPatcherComponent(nullptr);
}

// Detaches the old surface from whichever parent it has here, the window or the wrapper, before
// taking the new one; null just detaches. Index 0 puts it at the back, below the click screen.
void JPopupHolderComponent::setPatcherComponent(juce::Component *c) {
  if (patcherComponent && patcherComponent->getParentComponent() == this) removeChildComponent(patcherComponent.getComponent());
  if (clipped) clipped->setContentComponent(nullptr);
  clipped.reset();
  patcherComponent = c;
  if (c && clipMode) {
    clipped = std::make_unique<ClippedToPathComponent>();
    clipped->setContentComponent(c);
    addAndMakeVisible(*clipped, 0);
  } else if (c) {
    addAndMakeVisible(c, 0);
  }
  resized();
}

void JPopupHolderComponent::setrect(const t_rect &r) { setBounds(popoverBoundsForContent(r, borderThickness)); }

t_rect JPopupHolderComponent::getrect() const { return popoverContentForBounds(getBounds(), borderThickness); }

// Also called directly after a change of surface, border or click screen, when the size itself has
// not changed.
void JPopupHolderComponent::resized() {
  const juce::Rectangle<int> inside = getLocalBounds().reduced((int)borderThickness);
  if (clipped) {
    juce::Path ellipse;
    ellipse.addEllipse(3, 3, (float)(getWidth() - 7), (float)(getHeight() - 7));
    clipped->setClippingPath(ellipse);
    clipped->setBounds(inside);
  } else if (patcherComponent) {
    patcherComponent->setBounds(inside);
  }
  if (clickScreen) clickScreen->setBounds(inside);
}

juce::Colour JPopupHolderComponent::getBackgroundColor() const {
  t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
  if (!patcher) return juce::Colours::black.withAlpha(0.5f);
  t_jrgba c{0, 0, 0, 0.5};
  jpatcher_get_bgcolor(patcher, &c);
  return juce::Colour::fromFloatRGBA((float)c.red, (float)c.green, (float)c.blue, (float)c.alpha);
}

// Clip mode draws neither background nor border. The outline is inset by half its thickness so the
// whole stroke fits: at t = 3 it runs along 1.5 and covers 0 to 3.
void JPopupHolderComponent::paint(juce::Graphics &g) {
  if (clipMode) return;
  const juce::Colour bg = getBackgroundColor();
  const float W = (float)getWidth(), H = (float)getHeight(), t = borderThickness;
  if (bg.getAlpha() != 0) {
    g.setColour(bg);
    g.fillRoundedRectangle(0, 0, W, H, cornerSize);
  }
  if (t > 0 && borderColour.getAlpha() != 0) {
    g.setColour(borderColour);
    g.drawRoundedRectangle(t / 2, t / 2, W - t, H - t, cornerSize, t);
  }
}

bool JPopupHolderComponent::hitTest(int x, int y) {
  if (!juce::Component::hitTest(x, y)) return false;
  if (!clipMode || !clipped) return true;
  // The wrapper tests in its own coordinates, so the point is converted first.
  const juce::Point<int> p = clipped->getLocalPoint(this, juce::Point<int>(x, y));
  return clipped->hitTest(p.x, p.y);
}

void JPopupHolderComponent::mouseDown(const juce::MouseEvent &) {
  // Raising the owner's window triggers componentBroughtToFront, which puts the popover back above
  // it.
  if (follower && follower->getFollowed()) follower->getFollowed()->toFront(false);
  dragStart = getPosition();
}

void JPopupHolderComponent::mouseDrag(const juce::MouseEvent &e) {
  if (canDragBackground) setTopLeftPosition(dragStart + e.getOffsetFromDragStart());
}

// JUCE calls this for a click outside while the window is modal.
void JPopupHolderComponent::inputAttemptWhenModal() {
  if (!autoDismiss) return;
  exitModalState(0);
  invis();
}

void JPopupHolderComponent::vis(bool dismiss) {
  setVisible(true);
  addToDesktop(juce::ComponentPeer::windowIgnoresKeyPresses);
  // Needs the native window that addToDesktop has just created.
  if (follower && follower->getFollowed()) AssociateWithParent(this, follower->getFollowed());
  autoDismiss = dismiss;
  if (dismiss) enterModalState(true);
}

void JPopupHolderComponent::invis() {
  if (view) patcherview_set_visible(view, 0);
  if (isCurrentlyModal(false)) exitModalState(0);
  // Undone while the native window still exists; the follower stays for the next vis.
  DisassociateFromParent(this);
  removeFromDesktop();
  setVisible(false);
}

void JPopupHolderComponent::followComponent(juce::Component *c) {
  // The old follower goes first, so its listener is gone before a new one starts.
  follower.reset();
  if (c) follower = std::make_unique<WindowFollower>(this, c, WindowFollower::kLeftBottom);
}

// The screen is made at the first request and kept; later calls only switch whether it catches
// clicks.
void JPopupHolderComponent::setupClickScreenComponent() {
  if (!clickScreen && clickScreenBlocksMouse) {
    clickScreen = std::make_unique<juce::Component>();
    addAndMakeVisible(*clickScreen);
    clickScreen->addMouseListener(this, false);
  }
  if (clickScreen) clickScreen->setInterceptsMouseClicks(clickScreenBlocksMouse, false);
  resized();
}

// The outer bounds stay, so a thicker border narrows the content: 206 wide holds 200 at 3 and 186
// at 10.
void JPopupHolderComponent::setBorderThickness(float t) {
  borderThickness = t;
  resized();
  repaint();
}

void JPopupHolderComponent::setCornerSize(float s) {
  cornerSize = s;
  repaint();
}

void JPopupHolderComponent::setBorderColour(juce::Colour c) {
  borderColour = c;
  repaint();
}

void JPopupHolderComponent::setClickScreenBlocksMouse(bool on) {
  clickScreenBlocksMouse = on;
  if (on) setupClickScreenComponent();
  else if (clickScreen) setupClickScreenComponent();
}

}  // namespace qor_view
