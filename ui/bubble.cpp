/*
 * Draws speech bubbles in their own desktop windows and runs the life of the text bubbles built on
 * them. A text is laid out first, its size gives the body, setPosition picks a side and a tip, and
 * updatePathAndBounds turns these into local paths and window bounds that paint uses. The message
 * bubble adds fading, a hold time and following of a component, driven by two timers and listener
 * callbacks. It ends by deleting itself, so it must live on the heap and its owner must not rely
 * on a plain pointer to it.
 */
#include "ui/bubble.h"

#include "ui/peer_input_x11.h"
#include "ui/window_events.h"
#include "ui/widget_fonts.h"

namespace qor_ui {

namespace {

// Holds the override for the monitor's work area; while the function is empty, workAreaAt asks the
// desktop.
MyBubbleComponent::WorkArea &work_area() {
  static MyBubbleComponent::WorkArea area;
  return area;
}

MyBubbleMessageComponent::Clock &clock() {
  static MyBubbleMessageComponent::Clock c;
  return c;
}

// A rounded body traced clockwise, with an arrow of the given base width
// halfway along one side (0 top, 1 left, 2 bottom, 3 right) to the tip.
void add_bubble(juce::Path &p, juce::Rectangle<float> body, float corner, juce::Point<float> tip, int side,
                float arrowWidth) {
  const float x = body.getX(), y = body.getY(), r = body.getRight(), b = body.getBottom();
  // Corners are cut to half the shorter side so opposite curves cannot overlap: a corner of 3 on a
  // body 4 high becomes 2.
  const float cs = juce::jmin(corner, body.getWidth() / 2, body.getHeight() / 2), hw = arrowWidth / 2;
  const float ax = body.getCentreX(), ay = body.getCentreY();
  p.startNewSubPath(x + cs, y);
  // The arrow's points follow the direction of travel, left to right here and right to left on the
  // bottom side; the other order would make the outline cross itself.
  if (side == 0) p.lineTo(ax - hw, y), p.lineTo(tip), p.lineTo(ax + hw, y);
  p.lineTo(r - cs, y);
  p.quadraticTo(r, y, r, y + cs);
  if (side == 3) p.lineTo(r, ay - hw), p.lineTo(tip), p.lineTo(r, ay + hw);
  p.lineTo(r, b - cs);
  p.quadraticTo(r, b, r - cs, b);
  if (side == 2) p.lineTo(ax + hw, b), p.lineTo(tip), p.lineTo(ax - hw, b);
  p.lineTo(x + cs, b);
  p.quadraticTo(x, b, x, b - cs);
  if (side == 1) p.lineTo(x, ay + hw), p.lineTo(tip), p.lineTo(x, ay - hw);
  p.lineTo(x, y + cs);
  p.quadraticTo(x, y, x + cs, y);
  p.closeSubPath();
}

}  // namespace

// ---- Bubble --------------------------------------------------------------------

void MyBubbleComponent::setWorkAreaForTesting(WorkArea area) { work_area() = std::move(area); }

juce::Rectangle<int> MyBubbleComponent::workAreaAt(juce::Point<int> p) {
  if (work_area()) return work_area()(p);
  const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(p);
  // With no display found, a huge area stands in, so placement still works and no edge is near.
  return d ? d->userArea : juce::Rectangle<int>(0, 0, 1 << 20, 1 << 20);
}

MyBubbleComponent::MyBubbleComponent() {
  setAlwaysOnTop(true);
  setInterceptsMouseClicks(false, false);
}

MyBubbleComponent::~MyBubbleComponent() {
  if (!isOnDesktop()) return;
  removeFromDesktop();
  repaintUncoveredSoon();
}

// The toolkit's window has to exist before it can be made transparent to the pointer, hence the
// base call first. The flag stays false if that fails, and showing then goes the ordinary way.
void MyBubbleComponent::addToDesktop(int flags, void *native) {
  juce::Component::addToDesktop(flags, native);
  transparentToPointer =
      (flags & juce::ComponentPeer::windowIgnoresMouseClicks) && setPeerTransparentToPointer(*this);
}

// Has two routes: a normal window uses setVisible, while one the pointer passes through is shown
// directly and stays hidden in the toolkit's books. On that second route isVisible() says nothing,
// so ask isBubbleShown().
void MyBubbleComponent::showBubbleWindow(bool show) {
  if (!show && isOnDesktop()) repaintUncoveredSoon();
  if (!transparentToPointer || !isOnDesktop()) {
    setVisible(show);
    return;
  }
  if (show && !shownPastToolkit) {
    setVisible(true);  // the toolkit maps and lays the window out once
    setVisible(false);
  }
  showPeerOutsideToolkit(*this, show);
  shownPastToolkit = show;
  refresh();
}

// The toolkit drops repaints of components it counts as hidden, so a bubble shown past it must ask
// its peer directly.
void MyBubbleComponent::refresh() {
  juce::ComponentPeer *peer = shownPastToolkit ? getPeer() : nullptr;
  if (peer) peer->repaint(getLocalBounds());
  else repaint();
}

// Margins are totals for both sides together, not per side: 16 leaves about 8 left and 8 right of
// centred text.
void MyBubbleComponent::setMargins(double h, double v, double extra) {
  horizontalMargin = h;
  verticalMargin = v;
  extraHeight = extra;
}

// Takes effect at the next updatePathAndBounds, which builds the circle. Placing the bubble by a
// target rectangle switches the circle off again.
void MyBubbleComponent::setUseCircle(bool use, double radius, double thickness, CircleConnectionPlace place,
                                     bool blue) {
  useCircle = use;
  circleRadius = radius;
  circleThickness = thickness;
  circlePlace = place;
  circleColour = (blue ? juce::Colours::blue : juce::Colours::red).withAlpha(0.3f);
}

// Fractions are cut off. Content of 100 by 16 with margins of 16 gives 116 by 32; a minimum width
// of 0 means no minimum.
void MyBubbleComponent::bodySize(int &width, int &height) {
  int cw = 0, ch = 0;
  getContentSize(cw, ch);
  width = (int)(cw + horizontalMargin);
  height = (int)(ch + verticalMargin);
  if (minimumWidth != 0 && width < minimumWidth) width = (int)minimumWidth;
}

// A distance is negative when the target reaches past that edge of the work area.
void MyBubbleComponent::getAvailableSpace(int &left, int &right, int &above, int &below,
                                          const juce::Rectangle<int> &target) const {
  const juce::Rectangle<int> a = workAreaAt(target.getCentre());
  left = target.getX() - a.getX();
  right = a.getRight() - target.getRight();
  above = target.getY() - a.getY();
  below = a.getBottom() - target.getBottom();
}

// Puts the bubble on the side of the target with the most room, 6 pixels away, with the arrow on
// the body side that faces it. In a 1000 by 800 area, a target at 100,100 sized 50 by 20 has 100
// left, 850 right, 100 above and 680 below, so a 116 by 32 body goes right, at 156,94, with its
// tip at 150,110. Ties go to the right before the left and below before above.
void MyBubbleComponent::setPosition(const juce::Rectangle<int> &t) {
  useCircle = false;
  int w = 0, h = 0;
  bodySize(w, h);
  const int full = (int)(h + extraHeight);
  int left = 0, right = 0, above = 0, below = 0;
  getAvailableSpace(left, right, above, below, t);
  int x = 0, y = t.getCentreY() - full / 2, side = 0;
  juce::Point<int> tip;
  if (left > right && left > above && left > below) {
    x = t.getX() - 6 - w;
    side = 3;
    tip = {t.getX(), t.getCentreY()};
  } else if (right > above && right > below) {
    x = t.getRight() + 6;
    side = 1;
    tip = {t.getRight(), t.getCentreY()};
  } else {
    x = t.getCentreX() - w / 2;
    if (above > below) {
      y = t.getY() - 6 - full;
      side = 2;
      tip = {t.getCentreX(), t.getY()};
    } else {
      y = t.getBottom() + 6;
      side = 0;
      tip = {t.getCentreX(), t.getBottom()};
    }
  }
  updatePathAndBounds(tip.x, tip.y, {x, y, w, h}, side);
}

// Points at a spot while keeping the body 10 pixels above or below the avoided area and 75 pixels
// sideways from the spot. In a 1000 by 800 area, a 100 by 40 body for 200,300 avoiding 180,290
// sized 40 by 30 lands at 275,240. With the spot at x 900, 900 + 100 + 75 passes the right edge,
// so it flips to the left of the spot.
void MyBubbleComponent::setPosition(int px, int py, const juce::Rectangle<int> &avoid) {
  int w = 0, h = 0;
  bodySize(w, h);
  const juce::Rectangle<int> a = workAreaAt({px, py});
  const int aboveY = avoid.getY() - 10 - h, belowY = avoid.getBottom() + 10;
  int y = belowY;
  if (avoid.getCentreY() > py && aboveY > a.getY()) y = aboveY;
  else if (py + h + 10 > a.getBottom()) y = aboveY;
  int x = px + 75, side = 1;
  if ((avoid.getCentreX() > px && a.getX() + w + 75 < px) || px + w + 75 > a.getRight()) {
    x = px - 75 - w;
    side = 3;
  }
  updatePathAndBounds(px, py, {x, y, w, h}, side);
}

// Builds the shapes in screen coordinates, takes the window bounds from them, then shifts
// everything to local ones. A body at 275,240 sized 100 by 40 with its tip at 200,300 gives a
// window at 197,237 sized 181 by 66, and content moves to 78,3.
void MyBubbleComponent::updatePathAndBounds(int tipX, int tipY, const juce::Rectangle<int> &body, int side) {
  content = body;
  outline.clear();
  circle.clear();
  if (useCircle)
    circle.addEllipse((float)(tipX - circleRadius), (float)(tipY - circleRadius), (float)(2 * circleRadius),
                      (float)(2 * circleRadius));
  add_bubble(outline, body.toFloat().withHeight((float)(body.getHeight() + extraHeight)), (float)cornerSize,
             {(float)tipX, (float)tipY}, side, 6.0f);
  juce::Rectangle<float> area = outline.getBounds();
  if (useCircle) area = area.getUnion(circle.getBounds());
  // The circle's thickness widens the window even without a circle, which leaves room for the
  // outline's stroke.
  juce::Rectangle<int> r = area.getSmallestIntegerContainer().expanded((int)circleThickness);
  if (r.getWidth() < 1) r.setWidth(0);
  if (r.getHeight() < 1) r.setHeight(0);
  const juce::AffineTransform shift = juce::AffineTransform::translation((float)-r.getX(), (float)-r.getY());
  outline.applyTransform(shift);
  circle.applyTransform(shift);
  content.translate(-r.getX(), -r.getY());
  setBounds(r);
  // The shape can change while the bounds stay the same, so the repaint is asked for explicitly.
  refresh();
}

void MyBubbleComponent::paint(juce::Graphics &g) {
  if (showBubble) {
    const juce::Rectangle<float> b = outline.getBounds();
    const float T = b.getY(), H = juce::jmax(1.0f, b.getHeight());
    // The gradient runs over the whole outline, arrow included, so the stops are placed at the
    // body's share of that height; an arrow above the body stays in the lightest grey.
    const float c = ((float)content.getY() - T) / H, h = (float)content.getHeight() / H;
    juce::ColourGradient fill(juce::Colour(151, 151, 151), 0, T, juce::Colour(18, 18, 18), 0, T + H, false);
    fill.addColour(juce::jlimit(0.0f, 1.0f, c), juce::Colour(151, 151, 151));
    fill.addColour(juce::jlimit(0.0f, 1.0f, c + 0.45f * h), juce::Colour(92, 92, 92));
    fill.addColour(juce::jlimit(0.0f, 1.0f, c + 0.55f * h), juce::Colour(56, 56, 56));
    fill.addColour(juce::jlimit(0.0f, 1.0f, c + h), juce::Colour(18, 18, 18));
    g.setGradientFill(fill);
    g.fillPath(outline);
    g.setColour(findColour(kOutlineColourId).withAlpha(0.4f));
    g.strokePath(outline, juce::PathStrokeType(1.33f));
  }
  if (useCircle) {
    g.setColour(circleColour);
    g.strokePath(circle, juce::PathStrokeType((float)circleThickness));
  }
  if (showBubble) {
    // The origin moves before the state is saved, so the clip is undone on return but the shift
    // remains: paintExtraContent then draws relative to the body's top left corner.
    g.setOrigin(content.getPosition());
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(0, 0, content.getWidth(), content.getHeight());
    paintContent(g, content.getWidth(), content.getHeight());
  }
}

// ---- Activity indicator --------------------------------------------------------

void ActivityIndicator::setOn(bool o) { on = o; }

// The dot spans x 4 to 11, which fills kIndicatorWidth, the strip getContentSize adds for it.
void ActivityIndicator::paint(juce::Graphics &g, int contentHeight) const {
  g.setColour(on ? juce::Colour(255, 230, 128) : juce::Colour(153, 153, 153));
  g.fillEllipse(4.0f, (float)(contentHeight / 2) - 3.5f, 7.0f, 7.0f);
}

void ActivityIndicator::timerCallback() {
  on = false;
  owner.refresh();
}

// ---- Text bubble ---------------------------------------------------------------

void MyBubbleMessageComponent::setClockForTesting(Clock c) { clock() = std::move(c); }

juce::uint32 MyBubbleMessageComponent::now() { return clock() ? clock()() : juce::Time::getMillisecondCounter(); }

bool MyBubbleMessageComponent::canShow() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(); }

MyBubbleMessageComponent::MyBubbleMessageComponent() : font(systemFont(13.0f, juce::Font::bold)) {}

MyBubbleMessageComponent::~MyBubbleMessageComponent() { stopFollowing(); }

// This layout serves for measuring, so its colour does not matter. It must run before any
// setPosition, which reads the size from it.
void MyBubbleMessageComponent::layOut(const juce::String &t) {
  text = t;
  juce::AttributedString s;
  s.append(t, font, juce::Colours::transparentBlack);
  s.setJustification(juce::Justification(33));
  layout.createLayoutWithBalancedLineLengths(s, (float)kWrapWidth);
}

// Rounds up so the last pixel column is not cut: a text 100.2 wide with an indicator asks for 101
// + 11 = 112.
void MyBubbleMessageComponent::getContentSize(int &width, int &height) {
  width = (int)std::ceil(layout.getWidth()) + (indicator ? kIndicatorWidth : 0);
  height = (int)std::ceil(layout.getHeight());
}

// Lays the text out again in the current colour, so setTextColour needs no new measuring. Font and
// wrap width must match layOut, or the lines would no longer fit the body.
void MyBubbleMessageComponent::paintContent(juce::Graphics &g, int width, int height) {
  int x = 0;
  if (indicator) {
    indicator->paint(g, height);
    x = kIndicatorWidth;
  }
  juce::AttributedString s;
  s.append(text, font, textColour);
  s.setJustification(juce::Justification::centred);
  juce::TextLayout coloured;
  coloured.createLayoutWithBalancedLineLengths(s, (float)kWrapWidth);
  coloured.draw(g, juce::Rectangle<float>((float)x, 0, (float)(width - x), (float)height));
}

void MyBubbleMessageComponent::lightIndicator() {
  if (!indicator) return;
  indicator->setOn(true);
  refresh();
  // Starting a running timer restarts its count, so quick successive texts keep the dot lit.
  indicator->startTimer(ActivityIndicator::kLitMs);
}

// Changes the text without moving or resizing the bubble; a bubble that is still hidden stays
// hidden.
void MyBubbleMessageComponent::setText(const juce::String &t) {
  layOut(t);
  if (!transparentToPointer) toFront(false);
  else if (shownPastToolkit) showPeerOutsideToolkit(*this, true);
  refresh();
  lightIndicator();
}

void MyBubbleMessageComponent::showAt(const juce::Rectangle<int> &area, const juce::String &t) {
  layOut(t);
  setPosition(area);
  fadeIn();
  lightIndicator();
}

void MyBubbleMessageComponent::showAt(int x, int y, const juce::Rectangle<int> &avoid, const juce::String &t) {
  layOut(t);
  setPosition(x, y, avoid);
  fadeIn();
  lightIndicator();
}

// Must run before the followed pointer is changed or the bubble dies, or the component would keep
// calling a listener that is gone.
void MyBubbleMessageComponent::stopFollowing() {
  if (followed) followed->removeComponentListener(this);
  followed = nullptr;
}

// Follows the component from here on, but shows the bubble just when the application is in front
// and all four corners of the component are uncovered. A null component gets the text set and
// nothing more.
void MyBubbleMessageComponent::showAt(juce::Component *c, const juce::String &t) {
  stopFollowing();
  setText(t);
  if (!c) return;
  setPosition(c->getScreenBounds());
  followed = c;
  c->addComponentListener(this);
  if (!juce::Process::isForegroundProcess()) return;
  bool self = false, children = false;
  getInterceptsMouseClicks(self, children);
  // The bubble may lie over a corner itself; ignoring the mouse for the moment keeps
  // findComponentAt from finding it.
  setInterceptsMouseClicks(false, false);
  const juce::Rectangle<int> r = c->getScreenBounds();
  bool seen = true;
  // Right and bottom edges are exclusive: a component at x 10 and 20 wide ends at pixel 29, not
  // 30.
  for (juce::Point<int> p : {r.getTopLeft(), r.getTopRight() - juce::Point<int>(1, 0),
                             r.getBottomLeft() - juce::Point<int>(0, 1), r.getBottomRight() - juce::Point<int>(1, 1)}) {
    juce::Component *top = juce::Desktop::getInstance().findComponentAt(p);
    if (!top || top->getPeer() != c->getPeer()) seen = false;
  }
  setInterceptsMouseClicks(self, children);
  if (!seen) return;
  fadeIn();
  lightIndicator();
  // Under the mouse the hold time does not start; mouseExit starts it later.
  if (messageDuration > 0 && !mouseOver) startTimer(kDurationTimer, messageDuration);
}

void MyBubbleMessageComponent::updatePosition() {
  if (followed) setPosition(followed->getScreenBounds());
}

// Deletes the bubble with the component it follows. Nothing may touch the bubble after this
// callback returns.
void MyBubbleMessageComponent::componentBeingDeleted(juce::Component &) {
  stopFollowing();
  delete this;
}

void MyBubbleMessageComponent::componentVisibilityChanged(juce::Component &c) {
  if (c.isVisible()) return;
  stopFollowing();
  delete this;
}

// Tests isShowing, so a hidden or removed ancestor closes the bubble too.
void MyBubbleMessageComponent::componentParentHierarchyChanged(juce::Component &c) {
  if (c.isShowing()) return;
  stopFollowing();
  delete this;
}

void MyBubbleMessageComponent::setUseActivityIndicator(bool use) {
  if (use && !indicator) indicator = std::make_unique<ActivityIndicator>(*this);
  else if (!use) indicator.reset();
}

// Also rescues a bubble that is fading out: its target opacity is 0, so the early return is not
// taken and deleteAfterFade is cleared.
void MyBubbleMessageComponent::fadeIn() {
  if (isBubbleShown() && opacity == 1 && targetOpacity == 1) return;
  // With an old snapshot in place, paint would copy it into the new one instead of drawing the
  // current text.
  snapshot = juce::Image();
  if (fadeInTime > 0) {
    snapshot = createComponentSnapshot(getLocalBounds());
    opacity = 0;
    targetOpacity = 1;
    fadeEnd = now() + (juce::uint32)fadeInTime;
    deleteAfterFade = false;
    startTimer(kFadeTimer, timerInterval);
    showBubbleWindow(true);
  } else {
    opacity = targetOpacity = 1;
    deleteAfterFade = false;
    stopTimer(kFadeTimer);
    showBubbleWindow(true);
  }
}

// May delete the bubble at once, so callers must not use it afterwards. A second call during the
// fade-out is ignored and does not prolong it.
void MyBubbleMessageComponent::deleteMe() {
  if (fadeOutTime <= 0 || !isBubbleShown()) {
    delete this;
    return;
  }
  if (targetOpacity == 0) return;
  if (!snapshot.isValid()) snapshot = createComponentSnapshot(getLocalBounds());
  targetOpacity = 0;
  fadeEnd = now() + (juce::uint32)fadeOutTime;
  deleteAfterFade = true;
  startTimer(kFadeTimer, timerInterval);
}

void MyBubbleMessageComponent::timerCallback(int id) {
  if (id == kDurationTimer) {
    stopTimer(kDurationTimer);
    deleteMe();
    return;
  }
  const juce::uint32 t = now();
  // Checked first because the step below divides by the time left, which must not be zero or wrap
  // around.
  if (t >= fadeEnd) {
    opacity = targetOpacity;
    stopTimer(kFadeTimer);
    if (deleteAfterFade) {
      delete this;
      return;
    }
    refresh();
    return;
  }
  // Spreads the remaining change over the remaining ticks, so late ticks catch up. In a 250 ms
  // fade-out, a tick at 33 ms has 217 / 33 = 6.58 ticks left and takes opacity from 1 to about
  // 0.85.
  opacity += (targetOpacity - opacity) / ((double)(fadeEnd - t) / timerInterval);
  // With less than one interval left the step overshoots: 19 ms left divides by 0.58, which would
  // take the opacity below 0.
  opacity = juce::jlimit(0.0, 1.0, opacity);
  refresh();
}

// Fades draw a fixed picture with varying opacity; at full opacity the content is painted live, so
// new text appears.
void MyBubbleMessageComponent::paint(juce::Graphics &g) {
  if (opacity != 1 && snapshot.isValid()) {
    g.setOpacity((float)opacity);
    g.drawImage(snapshot, getLocalBounds().toFloat());
    return;
  }
  MyBubbleComponent::paint(g);
  paintExtraContent(g);
}

// Holds the bubble open while the mouse is on it, but does not stop a fade already under way.
void MyBubbleMessageComponent::mouseEnter(const juce::MouseEvent &) {
  mouseOver = true;
  if (messageDuration > 0) stopTimer(kDurationTimer);
}

void MyBubbleMessageComponent::mouseExit(const juce::MouseEvent &) {
  mouseOver = false;
  // Leaving grants the full hold time again, not the rest of it.
  if (messageDuration > 0) startTimer(kDurationTimer, messageDuration);
}

// ---- Pop-up of a box -----------------------------------------------------------

PopupComponent::PopupComponent(juce::Component *boxComponent) : box(boxComponent) {
  // The base class ignores the mouse; the pop-up needs it for mouseEnter and mouseExit to hold it
  // open.
  setInterceptsMouseClicks(true, true);
  setUseActivityIndicator(true);
  setFadeTimes(0, kFadeOutMs);
  setMessageDuration(kHoldMs);
}

void PopupComponent::show(const juce::String &t) {
  // The window is made on the first show and reused while the pop-up lives. If the box is gone,
  // showAt gets null and just sets the text.
  if (!isOnDesktop() && canShow()) addToDesktop(1026);
  showAt(box.getComponent(), t);
}

}  // namespace qor_ui
