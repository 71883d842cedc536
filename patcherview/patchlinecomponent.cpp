// Patch cord components, their badges and travelling dots.
#include "patcherview/patchlinecomponent.h"

#include <cmath>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_typed.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/attr_access.h"
#include "patcher/clue.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/accessors.h"
#include "patcher/jpatchline.h"
#include "patcherview/patchercomponent.h"
#include "graphics/patcherview_services.h"

namespace qor_view {

const juce::Identifier PatchlineComponent::PROP_PATCHLINECOMPONENT("PatchlineComponent");

PatchlineComponent::PatchlineComponent(PatcherComponent &s, t_object *c) : SelectableComponent(s), surface(s), cord(c) {
  getProperties().set(PROP_PATCHLINECOMPONENT, true);
  getProperties().set(PROP_SELECTED, false);
  setInterceptsMouseClicks(false, false);
  updateBadge();
}

// The base component keeps a raw pointer to its effect, so it is cleared before the effects owned
// here are freed. The badge and the dot sit in the surface's overlay layer yet hold a reference to
// this cord, so they must go with it. The dot may have deleted itself already; its SafePointer
// then yields null and the delete does nothing.
PatchlineComponent::~PatchlineComponent() {
  setComponentEffect(nullptr);
  delete badge.getComponent();
  delete dot.getComponent();
}

t_symbol *PatchlineComponent::getType() { return gensym("patchline"); }

void PatchlineComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  // Zeros stand in when the model leaves the rectangle untouched, giving empty bounds.
  t_rect r{0, 0, 0, 0};
  object_method(cord, gensym("getbounds"), &r);
  x = r.x;
  y = r.y;
  w = r.width;
  h = r.height;
}

void PatchlineComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
  ZoomController &z = surface.getZoomController();
  // Moves the drawing origin from this component's corner to the canvas origin, because the model
  // draws in canvas coordinates. With the origin at 100 and this component at 130 the shift is
  // -30.
  g.setOrigin(z.originX - getX(), z.originY - getY());
  double x, y, w, h;
  getBoundsCanvasRelative(x, y, w, h);
  t_jgraphics *jg = jgraphics_create_internal(g, t, w, h);
  t_object *view = surface.getView();
  // The view holds the drawing context only while the model paints. It is taken back before
  // jgraphics_destroy, or the view would keep a pointer to a freed context.
  patcherview_set_jgraphics(view, jg);
  object_method(cord, gensym("paint"), view, (void *)(intptr_t)(isSelected() ? 1 : 0), (void *)(intptr_t)(mouseOver ? 1 : 0));
  patcherview_set_jgraphics(view, nullptr);
  jgraphics_destroy(jg);
}

// Zoom 1 gives 3 and zoom 1.5 gives 4. Zoom 0.25 truncates to 0 and is raised to 1, since an empty
// square would hit nothing.
int PatchlineComponent::hitSide(double zoom) { return std::max(1, (int)((float)zoom * 3.0f)); }

bool PatchlineComponent::hitTest(int x, int y, int *segment) {
  int side = hitSide(surface.getZoomFactor());
  // Adding getX() and getY() turns the local point into the parent coordinates that intersects()
  // compares with getBounds(). With side 3, local x 10 and the component at 100, the square covers
  // 109 up to 112.
  return intersects(juce::Rectangle<int>(x + getX() - side / 2, y + getY() - side / 2, side, side), segment);
}

bool PatchlineComponent::intersects(const juce::Rectangle<int> &rect, int *segment) {
  if (!rect.intersects(getBounds())) return false;
  // A rectangle around the whole cord hits it without asking the model. No particular segment is
  // meant, so the segment argument stays unwritten, as it does on the early misses.
  if (rect.contains(getBounds())) return true;
  double x0, y0, x1, y1;
  surface.worldToCanvas(rect.getX(), rect.getY(), x0, y0);
  surface.worldToCanvas(rect.getRight(), rect.getBottom(), x1, y1);
  t_atom av[4], rv;
  atom_setfloat(&av[0], x0);
  atom_setfloat(&av[1], y0);
  atom_setfloat(&av[2], x1 - x0);
  atom_setfloat(&av[3], y1 - y0);
  // Preset to the miss value, so a model that succeeds without filling in an answer does not count
  // as a hit on segment 0.
  atom_setlong(&rv, -1);
  if (object_method_typed(cord, gensym("hittest"), 4, av, &rv)) return false;
  long seg = (long)atom_getlong(&rv);
  if (segment) *segment = (int)seg;
  return seg != -1;
}

// Walks the flat x, y list of the cord's points and keeps the pair of neighbours farthest apart,
// comparing squared lengths. Points 0,0 0,10 40,10 give 100 and 1600, so the second segment wins.
// Without a usable list the four results stay 0.
void PatchlineComponent::getLongestSegmentCanvasRelative(double &x1, double &y1, double &x2, double &y2) {
  x1 = y1 = x2 = y2 = 0;
  t_qor_int n = 0;
  t_atom *pts = nullptr;
  if (object_attr_getvalueof(cord, gensym("allpoints"), &n, &pts) || n < 2 || !pts) {
    sysmem_freeptr(pts);
    return;
  }
  // A list with a single point never enters the loop, so both ends fall on that point.
  x1 = x2 = atom_getfloat(&pts[0]);
  y1 = y2 = atom_getfloat(&pts[1]);
  // Below the smallest possible squared length, so even a segment of zero length is accepted
  // first. The strict comparison then keeps the earlier of two equal segments.
  double best = -1;
  for (t_qor_int i = 0; i + 3 < n; i += 2) {
    double ax = atom_getfloat(&pts[i]), ay = atom_getfloat(&pts[i + 1]);
    double bx = atom_getfloat(&pts[i + 2]), by = atom_getfloat(&pts[i + 3]);
    double d = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    if (d > best) {
      best = d;
      x1 = ax, y1 = ay, x2 = bx, y2 = by;
    }
  }
  sysmem_freeptr(pts);
}

// A component has one effect slot, so a change of hover state also replaces a glow that is
// showing.
void PatchlineComponent::setMouseIsOver(bool over) {
  if (over) shadow();
  else noShadow();
  mouseOver = over;
  updateBadge();
}

void PatchlineComponent::shadow() {
  if (!shadowEffect) {
    shadowEffect = std::make_unique<juce::DropShadowEffect>();
    shadowEffect->setShadowProperties(juce::DropShadow(juce::Colours::black, 3, {0, 0}));
  }
  setComponentEffect(shadowEffect.get());
}

void PatchlineComponent::noShadow() { setComponentEffect(nullptr); }

// The effect is made on first use and then kept, so later calls change its colour in place and
// install it again only if something else took the slot.
void PatchlineComponent::glowColour(const juce::Colour &c) {
  if (!glowEffect) glowEffect = std::make_unique<juce::GlowEffect>();
  glowEffect->setGlowProperties(5.0f, c);
  if (getComponentEffect() != glowEffect.get()) setComponentEffect(glowEffect.get());
}

void PatchlineComponent::glow() { glowColour(juce::Colours::limegreen); }

void PatchlineComponent::glowMeter(double v) {
  // The hue runs from 0.25 at silence to 0 (red) at full scale: 0.5 gives 0.125. Values beyond 1
  // in either direction, and NaN, fail the range test and get 0.75.
  float hue = v >= -1 && v <= 1 ? (float)((1 - std::abs(v)) * 0.25) : 0.75f;
  glowColour(juce::Colour::fromHSV(hue, 1.0f, 0.82f, 1.0f));
  // Changing the colour of an effect that is already installed does not redraw the component, so
  // it is asked for here.
  repaint();
}

void PatchlineComponent::noGlow() { setComponentEffect(shadowEffect.get()); }

// Brings the badge in line with the model: it exists while the cord has a watchpoint or is
// disabled. Deleting it empties the SafePointer, so getBadge() returns null from then on and a
// later call makes a new one.
void PatchlineComponent::updateBadge() {
  auto *l = (t_jpatchline *)cord;
  bool needed = l->l_wiretap || l->l_disabled;
  if (!needed) {
    delete badge.getComponent();
    return;
  }
  if (!badge) {
    badge = new PatchlineBadgeComponent(*this);
    surface.cordOverlayLayer->addAndMakeVisible(badge.getComponent());
  }
  badge->updateComponentBounds();
  badge->repaint();
}

void PatchlineComponent::notify_linechanged() {
  updateComponentBounds();
  repaint();
  // The badge comes before the dot, because cordChanged() reads the pathPosition that the badge
  // works out along with its bounds.
  updateBadge();
  if (dot) dot->cordChanged();
}

// While the model pulsates, the dot runs from the cord's start to the badge again and again. Once
// the flag is cleared, an existing dot runs on to the cord's end and deletes itself there, which
// empties the SafePointer.
void PatchlineComponent::updatePulsation() {
  if (((t_jpatchline *)cord)->l_pulsate) {
    if (!dot) {
      dot = new PatchlineMessageAnimation(*this);
      surface.cordOverlayLayer->addAndMakeVisible(dot.getComponent());
    }
    dot->startBreakpoint();
  } else if (dot) {
    dot->startContinue();
  }
}

void PatchlineComponent::watchpointGotMessage() {
  if (!badge) return;
  badge->repaint();
  // Made for the first message and reused for later ones; show() replaces its text.
  if (!bubble) bubble = std::make_unique<WatchpointDisplayComponent>(*this);
  bubble->show();
}

WatchpointDisplayComponent::WatchpointDisplayComponent(PatchlineComponent &c) : cord(c) {
  setInterceptsMouseClicks(true, true);
  setAllowedPlacement(juce::BubbleComponent::above | juce::BubbleComponent::below);
}

void WatchpointDisplayComponent::show() {
  auto *l = (t_jpatchline *)cord.getObject();
  PatchlineBadgeComponent *badge = cord.getBadge();
  if (!l->l_wiretap || !badge) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (object_attr_getvalueof(l->l_wiretap, gensym("lastmessage"), &ac, &av) != QOR_ERR_NONE) return;
  t_qor_int size = 0;
  char *text = nullptr;
  // An empty message leaves text null, and the bubble then keeps what it showed before.
  if (ac && av) atom_gettext(ac, av, &size, &text, 0);
  sysmem_freeptr(av);
  if (!text || !*text) {
    sysmem_freeptr(text);
    return;
  }
  // Stored before the display test, so getShownText() reports the message even where no bubble can
  // appear.
  shown = juce::String::fromUTF8(text);
  sysmem_freeptr(text);
  if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || !badge->isShowing()) return;
  if (!isOnDesktop())
    addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
  // The bubble stays for 1500 ms. The last argument must remain false: the cord owns the bubble
  // through a unique_ptr, so it must not delete itself after use.
  showAt(badge, juce::AttributedString(shown), 1500, false, false);
}

const juce::Colour PatchlineBadgeComponent::monitorColour(234, 161, 88), PatchlineBadgeComponent::breakColour(221, 70, 82),
    PatchlineBadgeComponent::disabledColour(204, 219, 204);

PatchlineBadgeComponent::PatchlineBadgeComponent(PatchlineComponent &c)
    : ZoomableComponent(c.getSurface().getZoomController()), cord(c) {
  setInterceptsMouseClicks(false, false);
  badgeShadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
  setComponentEffect(&badgeShadow);
}

// Bit 1 of the flags means monitor and bit 2 means break. Disabling overrides both, so a disabled
// cord with flags 3 yields "disabled". Flags 2 yield "break_disabled" while tracing is off.
const char *PatchlineBadgeComponent::clueElement() const {
  auto *l = (t_jpatchline *)cord.getObject();
  const long w = l->l_disabled ? 0 : (long)l->l_wiretapflags;
  if ((w & 3) == 3) return "monitor_break";
  if (w & 1) return "monitor";
  if (w & 2) return g_qor_trace ? "break_enabled" : "break_disabled";
  return "disabled";
}

void PatchlineBadgeComponent::mouseEnter(const juce::MouseEvent &) {
  PatcherComponent &s = cord.getSurface();
  // A locked surface or a selection of several cords gets no hover shadow, but the clue below is
  // still written for a watched cord.
  if (!s.getLocked() && s.lineselectcount() <= 1) cord.setMouseIsOver(true);
  auto *l = (t_jpatchline *)cord.getObject();
  if (l->l_wiretap) jclue_writemessage(gensym("patchline_badge"), gensym(clueElement()));
}

// The cord keeps its shadow while the surface still has it as the cord near
// the mouse.
void PatchlineBadgeComponent::mouseExit(const juce::MouseEvent &) {
  if (cord.getSurface().getMouseNearLine() != &cord) cord.setMouseIsOver(false);
  jclue_writetext(-1, "", "");
}

// The cord's contextual menu comes with the mouse dispatch.
void PatchlineBadgeComponent::mouseDown(const juce::MouseEvent &) {
  PatcherComponent &s = cord.getSurface();
  if (s.getLocked() || s.lineselectcount() > 1) return;
  s.lineSelection.selectOnly(&cord);
}

// Centres the badge on the middle of the longest segment. A segment from 0,10 to 40,10 has its
// middle at 20,10, so the badge starts at 12,2 and is 18 wide, two more than the circle. It also
// refreshes pathPosition, where the dot stops; without a path the former value stays.
void PatchlineBadgeComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  double x1, y1, x2, y2;
  cord.getLongestSegmentCanvasRelative(x1, y1, x2, y2);
  double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  x = cx - kSize / 2;
  y = cy - kSize / 2;
  w = h = kSize + 2;
  if (t_jpath *p = jpatchline_getpath((t_jpatchline *)cord.getObject()))
    pathPosition = jgraphics_path_getnearestpoint(p, cx, cy);
}

PatchlineBadgeComponent::Look PatchlineBadgeComponent::look() const {
  Look k;
  auto *l = (t_jpatchline *)cord.getObject();
  bool d = l->l_disabled != 0, trace = g_qor_trace != 0;
  t_object *patcher = l->l_patcher;
  bool locked = patcher && jpatcher_get_locked(patcher);
  // Nothing is drawn for a hidden cord in a locked patcher. With tracing off, a locked patcher
  // shows the badges of disabled cords alone, while an unlocked one shows them dimmed.
  if ((l->l_hidden && locked) || (!trace && locked && !d)) return k;
  k.drawn = true;
  k.alpha = trace ? 1.0 : 0.4;
  // The flags count as 0 for a disabled cord, so the two circles cannot appear on it and the
  // choice below falls to breakColour with an "x".
  long w = (!d && l->l_wiretap) ? (long)l->l_wiretapflags : 0;
  if (d) k.text = "x";
  else if (l->l_wiretap && l->l_wiretapid != -1) k.text = juce::String((long)l->l_wiretapid);
  if (w == 3) {
    k.twoCircles = true;
    k.outer = monitorColour;
    k.inner = breakColour;
  } else {
    k.outer = (w & 2) || d ? breakColour : (w & 1) ? monitorColour : disabledColour;
  }
  k.textColour = (w || d) ? juce::Colours::white : juce::Colours::darkgrey;
  return k;
}

void PatchlineBadgeComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
  Look k = look();
  if (!k.drawn) return;
  g.addTransform(t);
  float a = (float)k.alpha, s = (float)kSize;
  g.setColour(k.outer.withAlpha(a));
  g.fillEllipse(0, 0, s, s);
  if (k.twoCircles) {
    g.setColour(k.inner.withAlpha(a));
    g.fillEllipse(0.2f * s, 0.2f * s, 0.6f * s, 0.6f * s);
  }
  g.setColour(k.textColour.withAlpha(a));
  // Ids of two or more characters take the smaller font to fit the same circle of 16.
  g.setFont(juce::Font("Arial", k.text.length() <= 1 ? 14.0f : 12.0f, juce::Font::bold));
  g.drawText(k.text, 0, 0, kSize, kSize, juce::Justification::centred, false);
}

PatchlineMessageAnimation::PatchlineMessageAnimation(PatchlineComponent &c)
    : ZoomableComponent(c.getSurface().getZoomController()), cord(c) {
  setInterceptsMouseClicks(false, false);
}

// Copies the model's path, so the timer can move along it without asking the model at each frame.
// Without a path the copy is empty and its length is 0.
void PatchlineMessageAnimation::refreshPath() {
  path.clear();
  if (t_jpath *p = jpatchline_getpath((t_jpatchline *)cord.getObject()))
    if (juce::Path *jp = jgraphics_juce_path_from_path(p)) path = *jp;
}

void PatchlineMessageAnimation::startBreakpoint() {
  start = 0;
  // Relies on the badge having computed its bounds; with no badge the dot stays at the cord's
  // start.
  end = cord.getBadge() ? cord.getBadge()->pathPosition : 0;
  startTime = scrollNow();
  current = start;
  breakpoint = true;
  refreshPath();
  startTimer(kFrameMs);
}

void PatchlineMessageAnimation::startContinue() {
  start = cord.getBadge() ? cord.getBadge()->pathPosition : 0;
  refreshPath();
  // Measured after refreshPath(), as the length must belong to the cord's present shape.
  end = path.getLength();
  startTime = scrollNow();
  current = start;
  breakpoint = false;
  // Cuts short a pause at the badge; otherwise the first tick would treat itself as the end of
  // that pause and start the clock again.
  waiting = false;
  startTimer(kFrameMs);
}

void PatchlineMessageAnimation::cordChanged() {
  refreshPath();
  if (breakpoint) {
    end = cord.getBadge() ? cord.getBadge()->pathPosition : 0;
    // A paused dot gets no tick until the pause ends, so it is moved here. A travelling one picks
    // up the new end at its next frame.
    if (waiting) {
      current = end;
      updateComponentBounds();
    }
  } else {
    end = path.getLength();
  }
}

void PatchlineMessageAnimation::timerCallback() {
  uint32_t now = scrollNow(), elapsed;
  if (waiting) {
    current = start;
    startTime = now;
    waiting = false;
    startTimer(kFrameMs);
    elapsed = 0;
  } else {
    // Unsigned subtraction gives the right span even if the 32-bit count wraps between the two
    // readings.
    elapsed = now - startTime;
  }
  if (elapsed < (uint32_t)kTravelMs) {
    // Linear in time: from 0 to 100, 50 ms of the 250 give position 20.
    current = start + (end - start) * elapsed / kTravelMs;
  } else if (!breakpoint) {
    stopTimer();
    // Nothing may touch a member after this, hence the return before updateComponentBounds().
    delete this;
    return;
  } else {
    // The dot rests at the badge for 500 ms. The next tick sees the flag, puts it back at the
    // start and restores the frame interval.
    waiting = true;
    current = end;
    startTimer(kPauseMs);
  }
  updateComponentBounds();
}

void PatchlineMessageAnimation::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  // With an empty path the dot falls back to the canvas origin.
  juce::Point<float> p = path.isEmpty() ? juce::Point<float>() : path.getPointAlongPath((float)current);
  x = p.x - kDiameter / 2;
  y = p.y - kDiameter / 2;
  w = h = kDiameter + 2;
}

void PatchlineMessageAnimation::paint(juce::Graphics &g, const juce::AffineTransform &t) {
  g.addTransform(t);
  g.setColour(juce::Colour(36, 145, 64).withAlpha(0.7f));
  // Inset by 1 with a diameter of 12, so the centre is at 7, the half diameter that the bounds
  // subtract from the path point.
  g.fillEllipse(1, 1, (float)kDiameter - 2, (float)kDiameter - 2);
}

}  // namespace qor_view
