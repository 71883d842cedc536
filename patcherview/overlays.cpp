// Inspector button, tinge, palette target and disable screen.
#include "patcherview/overlays.h"

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/clue.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/circlemenu.h"

namespace qor_view {

InspectorButtonComponent::InspectorButtonComponent(PatcherComponent &s, BoxComponent &b)
    : ZoomableComponent(s.getZoomController()), surface(s), box(b) {
  shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
  // The component does not own its effect. The shadow is a member of this class, so the destructor
  // detaches it before the member goes away.
  setComponentEffect(&shadow);
  // The box reports its moves and resizes through componentMovedOrResized(), which recomputes the
  // button's bounds.
  box.addComponentListener(this);
}

InspectorButtonComponent::~InspectorButtonComponent() {
  setComponentEffect(nullptr);
  box.removeComponentListener(this);
}

void InspectorButtonComponent::canvasRect(BoxComponent &b, double zoom, double &x, double &y, double &s) {
  double bx, by, bw, bh;
  b.getBoundsCanvasRelative(bx, by, bw, bh);
  // Dividing by the zoom cancels the later scaling: at zoom 2 the side is 7.5 canvas units, which
  // is 15 pixels again. For a box at y 100 with height 40 the button's top is then 100 + 20 - 3.75
  // = 116.25, which centres it vertically.
  s = 15 / zoom;
  x = bx + 1.5 * BoxComponent::getMargin() - s;
  y = by + bh / 2 - s / 2;
}

void InspectorButtonComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  canvasRect(box, surface.getZoomFactor(), x, y, w);
  h = w;
}

void InspectorButtonComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  CircleMenuComponent::paintLogoCircle(g, 13, hover, pressed);
}

void InspectorButtonComponent::mouseEnter(const juce::MouseEvent &) {
  hover = true;
  repaint();
  // The clue follows the action stored by the last mouseUp(), which starts out as the inspector.
  jclue_writemessage(gensym("jpatcher"), gensym(objectListAction ? "objectlistbutton" : "inspectorbutton"));
}

void InspectorButtonComponent::mouseExit(const juce::MouseEvent &) {
  hover = false;
  repaint();
  jclue_clear();
}

void InspectorButtonComponent::mouseDown(const juce::MouseEvent &) {
  pressed = true;
  repaint();
}

void InspectorButtonComponent::mouseDrag(const juce::MouseEvent &e) {
  const bool inside = getLocalBounds().contains(e.getPosition());
  // Repaint only when the pointer crosses the button's edge; dragging out releases the look and
  // dragging back in restores it.
  if (inside == pressed) return;
  pressed = inside;
  repaint();
}

// The surface may delete this button while it shows the circular menu.
void InspectorButtonComponent::mouseUp(const juce::MouseEvent &e) {
  pressed = false;
  repaint();
  // Letting go outside the button cancels the click.
  if (!getLocalBounds().contains(e.getPosition())) return;
  objectListAction = actionIsObjectList();
  // This call must stay last, since no member may be touched once the button could be gone.
  if (!objectListAction) surface.showCircleMenuFor(&box);
}

bool InspectorButtonComponent::actionIsObjectList() const {
  // Both conditions count: a "newobj" box that is not being edited still gets the circular menu.
  return object_classname(box.getObject()) == gensym("newobj") && surface.getCurrentEditBox() == &box;
}

// The area grows by 4 canvas units on each side: a 100 by 20 rectangle at (10, 10) becomes 108 by
// 28 at (6, 6).
TingeComponent::TingeComponent(PatcherComponent &o, const t_rect &canvas)
    : ZoomableComponent(o.getZoomController()), owner(o),
      rect{canvas.x - 4, canvas.y - 4, canvas.width + 8, canvas.height + 8} {
  setInterceptsMouseClicks(false, false);
}

// The owner is told from the destructor, so the notice also goes out when the tinge deletes itself
// at the end of its fade.
TingeComponent::~TingeComponent() { owner.forgetTinge(this); }

void TingeComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  x = rect.x, y = rect.y, w = rect.width, h = rect.height;
}

void TingeComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  g.setColour(juce::Colour(183, 255, 83).withAlpha((float)alpha));
  g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)(9 * owner.getZoomFactor()));
}

void TingeComponent::startFade() {
  fading = true;
  // Restarting the timer replaces any earlier interval. From 0.5 the alpha loses 0.05 every 100
  // ms, so the fade lasts about a second.
  startTimer(100);
}

void TingeComponent::timerCallback() {
  // The first tick of a timer started elsewhere ends the waiting period and begins the fade.
  if (!fading) startFade();
  repaint();
  if (alpha > 0) {
    alpha -= 0.05;
    return;
  }
  stopTimer();
  // The tinge must live on the heap, and nothing may follow this line. The timer is stopped first
  // so that no further tick is due.
  delete this;
}

PaletteTargetComponent::PaletteTargetComponent(PatcherComponent &o, int x, int y)
    : ZoomableComponent(o.getZoomController()), cx(x), cy(y) {
  setInterceptsMouseClicks(false, false);
  // The timer has no end of its own; it pulses until the component is destroyed.
  startTimer(200);
}

void PaletteTargetComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  x = cx, y = cy, w = kSize, h = kSize;
}

void PaletteTargetComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  g.setColour(juce::Colours::red.withAlpha((float)alpha));
  const int w = getWidth(), h = getHeight();
  g.drawRoundedRectangle(2, 2, (float)(w - 4), (float)(h - 4), 6, 4);
  g.fillRoundedRectangle((float)(w / 2 - 3), (float)(h / 2 - 3), 6, 6, 2);
}

void PaletteTargetComponent::timerCallback() {
  alpha += step;
  // The step turns around once the alpha has passed a limit, so the pulse swings between about 0.2
  // and 0.8 in steps of 0.1.
  if (alpha > 0.7) step = -0.1;
  else if (alpha < 0.3) step = 0.1;
  repaint();
}

PatcherComponentDisableScreen::PatcherComponentDisableScreen(juce::Component &s) : surface(s) {
  setBounds(0, 0, s.getWidth(), s.getHeight());
  setAlwaysOnTop(true);
  setInterceptsMouseClicks(true, true);
  // The size set above is a one-time copy; listening to the surface keeps the screen covering it
  // after a resize. The surface has to outlive this screen, whose destructor unregisters through
  // the reference.
  s.addComponentListener(this);
}

PatcherComponentDisableScreen::~PatcherComponentDisableScreen() { surface.removeComponentListener(this); }

void PatcherComponentDisableScreen::paint(juce::Graphics &g) { g.fillAll(juce::Colour(245, 245, 245).withAlpha(0.7f)); }

void PatcherComponentDisableScreen::componentMovedOrResized(juce::Component &c, bool, bool resized) {
  // A move needs no answer, since the screen is placed in the surface's own coordinates.
  if (resized) setSize(c.getWidth(), c.getHeight());
}

}  // namespace qor_view
