// The surface's own listeners: assistance, sizing, signal probes and cord
// hover aids.
#include "patcherview/surface_listeners.h"

#include <cmath>
#include <cstdio>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/clue.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jbox_assist.h"
#include "patcher/jpatchline.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/desktop_bubble.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "settings/preferences.h"

namespace qor_view {

namespace {

// Turns the mouse events a surface reports into short-lived aids: a hint bubble at an inlet or
// outlet, a level bubble on a cord, and a highlight, cursor and menu button for a hovered cord.
// The callbacks ask the surface which box, cord or index is near, so they depend on its hover
// state being current. One timer refreshes the level bubble and another delays the removal of the
// cord aids. Both cord listeners must let go of a cord before it is freed, which freeingLine does.
// Points reach the screen through canvas, then world, then screen coordinates.
juce::Point<int> canvas_to_screen(PatcherComponent &s, double cx, double cy) {
  int wx = 0, wy = 0;
  s.canvasToWorld(cx, cy, wx, wy);
  return s.worldToScreen(wx, wy);
}

}  // namespace

void addSurfaceListeners(PatcherComponent &s) {
  s.addPatcherComponentListener(new AssistancePatcherComponentListener);
  s.addPatcherComponentListener(new SizingPatcherComponentListener(s));
  s.addPatcherComponentListener(new SignalProbePatcherComponentListener);
  s.addPatcherComponentListener(new PatchlinePatcherComponentListener(s));
}

// ---- Assistance -----------------------------------------------------------------------

AssistanceComponent::AssistanceComponent(PatcherComponent &o) : owner(o) { setInterceptsMouseClicks(false, false); }

AssistanceComponent::~AssistanceComponent() {
  // The bubble is not a child of this component, so it has to be dismissed by hand. The clue text
  // is cleared under the same preference test that made show write it.
  if (auto *b = bubble.getComponent()) b->deleteMe();
  if (!preferences_getchar("assistance")) jclue_writetext(-1, "", "");
}

void AssistanceComponent::show() {
  BoxComponent *c = owner.getMouseNearBox();
  const int kind = owner.getNearHit();
  // 2 is an inlet and 3 an outlet; other hits get no hint.
  if (!c || (kind != 2 && kind != 3)) return;
  t_object *box = c->getObject(), *view = owner.getView();
  const bool outlet = kind == 3;
  const long index = owner.getNearIndex();
  t_rect br{0, 0, 0, 0};
  jbox_get_patching_rect(box, &br);
  const juce::Point<int> tl = canvas_to_screen(owner, br.x, br.y), brc = canvas_to_screen(owner, br.x + br.width, br.y + br.height);
  const juce::Rectangle<int> boxScreen(tl, brc);
  t_rect io{0, 0, 0, 0};
  double radius = 0;
  jbox_ioplacement((t_jbox *)box, view, index, &io, &radius, outlet ? 1 : 0);
  char text[QOR_ASSIST_TEXT_SIZE] = {0};
  char info = 0;
  assist_getstring(box, outlet ? 2 : 1, index, text, &info);
  hint = juce::String::fromUTF8(text);
  // The inlet's place is relative to the box: a box at x 100 with an inlet at 20 and width 10 puts
  // the centre at 125.
  const juce::Point<int> at = canvas_to_screen(owner, br.x + io.x + io.width / 2, br.y + io.y + io.height / 2);
  if (!bubble) bubble = desktop_bubble<qor_ui::MyBubbleMessageComponent>(200, 250, owner.getAssistanceTextColor());
  const double zoom = owner.getZoomFactor();
  bubble->setUseCircle(true, (int)(zoom * io.width), (float)(zoom * 3), outlet, kind == 2 && info == 0);
  // With the preference off the words go to the clue window; showAt still runs, with the bubble
  // part switched off.
  if (!preferences_getchar("assistance")) {
    bubble->setShowBubble(false);
    jclue_writetext(0, object_classname(jbox_get_object(box))->s_name, text);
  }
  bubble->showAt(at.x, at.y, boxScreen, hint);
}

void AssistancePatcherComponentListener::makeAssistanceComponent(PatcherComponent *s) {
  freeAssistance();
  if (!s || s->getPresentation()) return;
  assistance = std::make_unique<AssistanceComponent>(*s);
  s->addChildComponent(assistance.get());
  assistance->show();
}

void AssistancePatcherComponentListener::freeAssistance() { assistance.reset(); }

void AssistancePatcherComponentListener::enterArea(PatcherComponent *s, const char *fresh, const char *release,
                                                   const char *click) {
  makeAssistanceComponent(s);
  // The button is read live rather than from the last event. While a connection is being made, a
  // held button gives the release text and a free one the click text; otherwise the fresh text is
  // used.
  const bool button = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
  jclue_writetext(0, "connect", str_tr(!connecting ? fresh : button ? release : click));
}

void AssistancePatcherComponentListener::mouseEnterOutletArea(PatcherComponent *s) {
  enterArea(s, "Click and drag to connect from the outlet", "Release mouse button to connect to highlighted outlet",
            "Click and drag to connect to highlighted outlet");
}

void AssistancePatcherComponentListener::mouseEnterInletArea(PatcherComponent *s) {
  enterArea(s, "Drag to connect from this inlet", "Release mouse button to connect to highlighted inlet",
            "Click to connect to highlighted inlet");
}

void AssistancePatcherComponentListener::mouseConnectBegin(PatcherComponent *) {
  connecting = true;
  freeAssistance();
}

void AssistancePatcherComponentListener::mouseConnectEnd(PatcherComponent *) {
  connecting = false;
  freeAssistance();
}

// ---- Signal probes ----------------------------------------------------------------------

int SignalBubbleMessageComponent::litSegments(double value) {
  // The floor keeps log10 away from 0. Adding 0.5 rounds to the nearest segment: 1.0 gives 12, 0.5
  // gives 10.49 and so 10, 0.1 gives 5, and 0.001 falls below zero and is clamped to 0.
  const double v = std::max(value, 0.000001);
  return juce::jlimit(0, kSegments, (int)(std::log10(v) * 20 / 3 + 12 + 0.5));
}

void SignalBubbleMessageComponent::paintExtraContent(juce::Graphics &g) {
  int cw = 0, ch = 0;
  getContentSize(cw, ch);
  // The width is split into thirteen slots, the last for the red segment: a body width of 144
  // gives a pitch of 10, so segment 0 starts at 7 and the red one at 127, each 9 wide.
  const int p = (getBodyWidth() - 14) / 13;
  const int lit = litSegments(value);
  for (int i = 0; i < lit; i++) {
    g.setColour(i < 6 ? juce::Colour(0, 153, 0) : i < 9 ? juce::Colour(214, 214, 0) : juce::Colour(255, 153, 0));
    g.fillRect(i * p + 7, ch + 7, p - 1, 5);
  }
  if (value >= 1) {
    g.setColour(juce::Colour(255, 0, 0));
    g.fillRect(12 * p + 7, ch + 7, p - 1, 5);
  }
}

bool SignalProbePatcherComponentListener::getProbeValue(juce::String &text, double &value) {
  value = 0;
  text.clear();
  if (!probed) return false;
  t_atom values[16];
  t_atom *av = values;
  long count = 16;
  object_method(probed->getObject(), gensym("getprobevalue"), nullptr, &count, &av);
  if (count <= 0 || !av) return false;
  // A leading number is shown alone, 0.5 as 0.5000; anything else shows the whole list as text,
  // cut to 64 characters.
  if (av[0].a_type == A_INT || av[0].a_type == A_FLOAT) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.4f", atom_getfloat(av));
    text = buf;
  } else {
    char *t = nullptr;
    t_qor_int size = 0;
    if (atom_gettext(count, av, &size, &t, 0) == QOR_ERR_NONE && t) text = juce::String::fromUTF8(t).substring(0, 64);
    sysmem_freeptr(t);
  }
  if (count >= 2 && av[1].a_type == A_FLOAT) value = atom_getfloat(av + 1);
  return true;
}

void SignalProbePatcherComponentListener::startProbe(PatcherComponent *s) {
  auto *cord = s ? s->getMouseNearLine() : nullptr;
  if (!cord || !cord->getObject() || !preferences_getchar("probeenable")) return;
  t_qor_int id = -1;
  object_method(cord->getObject(), gensym("startprobe"), &id);
  if (id == -1) return;
  // Set before the first reading, which goes through probed, and before the early returns below,
  // so that endProbe still sends endprobe when no bubble was made.
  probed = cord;
  juce::String text;
  double value = 0;
  if (!getProbeValue(text, value)) return;
  if (!jpatchline_istype((t_jpatchline *)cord->getObject(), gensym("signal"))) {
    notSignal = true;
    return;
  }
  auto *b = desktop_bubble<SignalBubbleMessageComponent>(250, 250, s->getAssistanceTextColor());
  b->setRound(8);
  b->setMargins(12, 8, 10);
  b->setMinimumWidth(53);
  b->value = value;
  const juce::Point<int> m = juce::Desktop::getMousePosition();
  b->showAt(m.x, m.y, juce::Rectangle<int>(m.x - 16, m.y - 16, 32, 32), text);
  bubble = b;
  startTimer(100);
}

void SignalProbePatcherComponentListener::timerCallback() {
  static int ticks = 1;  // shared by every probe: the text changes every third tick
  juce::String text;
  double value = 0;
  // A failed reading gives empty text and level 0, which lights no segment.
  getProbeValue(text, value);
  SignalBubbleMessageComponent *b = bubble.getComponent();
  if (!b) return;
  if (++ticks >= 3) {
    b->setText(text);
    ticks = 0;
  }
  b->value = value;
  b->repaint();
}

void SignalProbePatcherComponentListener::endProbe() {
  stopTimer();
  if (!probed) return;
  object_method(probed->getObject(), gensym("endprobe"));
  if (auto *b = bubble.getComponent()) b->deleteMe();
  probed = nullptr;
  notSignal = false;
}

void SignalProbePatcherComponentListener::freeingLine(PatcherComponent *, PatchlineComponent *c) {
  // probed is a plain pointer, so it must be dropped while the cord can still take endprobe.
  if (c == probed) endProbe();
}

// ---- Cord hover aids ----------------------------------------------------------------------

PatchlineMenuButtonComponent::PatchlineMenuButtonComponent(PatcherComponent &o, PatchlineComponent &c)
    : ZoomableComponent(o.getZoomController()), owner(o), cord(&c), shadow() {
  shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
  setComponentEffect(&shadow);
  // Listening to the cord makes the button follow it, through componentMovedOrResized.
  c.addComponentListener(this);
}

PatchlineMenuButtonComponent::~PatchlineMenuButtonComponent() {
  if (cord) cord->removeComponentListener(this);
}

void PatchlineMenuButtonComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  x = y = w = h = 0;
  if (!cord) return;
  double x1, y1, x2, y2;
  cord->getLongestSegmentCanvasRelative(x1, y1, x2, y2);
  // A segment under 33 units is too short and gives empty bounds. One from (0,0) to (100,0) gives
  // x 44, y -6 and size 14: the disc of 12 is centred on the middle, and the extra 2 lie to its
  // right and below.
  if (std::hypot(x2 - x1, y2 - y1) < kSize + 21) return;
  x = (x1 + x2) / 2 - kSize / 2.0;
  y = (y1 + y2) / 2 - kSize / 2.0;
  w = h = kSize + 2;
}

void PatchlineMenuButtonComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  const float z = (float)owner.getZoomFactor(), d = kSize * z;
  juce::Colour c(103, 206, 241);
  g.setColour(mouseOver ? c.brighter(0.5f) : c);
  g.fillEllipse(0, 0, d, d);
  g.setColour(juce::Colours::black);
  g.setFont(juce::Font("Arial", (kSize - 2) * z, juce::Font::bold));
  g.drawText(juce::String::fromUTF8("\u25bc"), juce::Rectangle<float>(0, 0, d, d), juce::Justification::centred);
}

void PatchlineMenuButtonComponent::mouseEnter(const juce::MouseEvent &) {
  if (!owner.getLocked() && owner.lineselectcount() <= 1 && cord) cord->setMouseIsOver(true);
  mouseOver = true;
  repaint();
}

void PatchlineMenuButtonComponent::mouseExit(const juce::MouseEvent &) {
  mouseOver = false;
  // The highlight stays if the mouse has gone from the button back onto the cord.
  if (cord && owner.getNearComponent() != cord.getComponent()) cord->setMouseIsOver(false);
  repaint();
  jclue_writetext(-1, "", "");
}

void PatchlineMenuButtonComponent::mouseDown(const juce::MouseEvent &) {
  if (owner.getLocked() || owner.lineselectcount() > 1 || !cord) return;
  owner.boxSelection.deselectAll();
  owner.lineSelection.selectOnly(cord.getComponent());
}

PatchlinePatcherComponentListener::~PatchlinePatcherComponentListener() {
  stopTimer();
  deleteMenuButton();
}

// Deleting the button empties the SafePointer, and one already gone reads as null, so a repeated
// call does nothing.
void PatchlinePatcherComponentListener::deleteMenuButton() { delete menuButton.getComponent(); }

void PatchlinePatcherComponentListener::handleMouseExitLine() {
  deleteMenuButton();
  if (PatchlineComponent *c = hovered.getComponent()) {
    c->setMouseIsOver(false);
    hovered = nullptr;
    owner.getContent()->setMouseCursor(juce::MouseCursor::NormalCursor);
  }
  stopTimer();
}

void PatchlinePatcherComponentListener::mouseEnterLine(PatcherComponent *s) {
  // Ends any earlier hover at once and stops its linger timer, which would otherwise clear the new
  // hover when it fired.
  handleMouseExitLine();
  PatchlineComponent *c = s->getMouseNearLine();
  if (!c) return;
  hovered = c;
  c->setMouseIsOver(true);
  const long seg = s->getNearIndex();
  auto *cord = (t_jpatchline *)c->getObject();
  const long n = jpatchline_get_nummidpoints(&cord->l_ob);
  // Just the segments between two midpoints get a resize cursor: with 3 midpoints these are 1 and
  // 2, while 0 and 3 are the end segments. A vertical one gets the sideways cursor, a horizontal
  // one the up and down cursor.
  if (seg > 0 && seg < n && cord->l_trail) {
    const t_pt *points = JPATCHLINE_TRAIL_POINTS(cord->l_trail);
    const t_pt a = points[seg - 1], b = points[seg];
    owner.getContent()->setMouseCursor(a.x == b.x   ? juce::MouseCursor::LeftRightResizeCursor
                                       : a.y == b.y ? juce::MouseCursor::UpDownResizeCursor
                                                    : juce::MouseCursor::UpDownLeftRightResizeCursor);
  }
  createMenuButtonComponent();
}

void PatchlinePatcherComponentListener::mouseExitLine(PatcherComponent *) {
  // Highlight and button outlast the exit by 350 ms, unless entering a box, inlet, outlet or
  // another cord clears them sooner.
  if (hovered) startTimer(kLingerMs);
}

void PatchlinePatcherComponentListener::mouseDownOverLine(PatcherComponent *) { deleteMenuButton(); }

void PatchlinePatcherComponentListener::mouseUpOverLine(PatcherComponent *) {
  // A release puts back the button that the press removed, provided the cord is still hovered.
  if (!menuButton && hovered) createMenuButtonComponent();
}

void PatchlinePatcherComponentListener::freeingLine(PatcherComponent *, PatchlineComponent *c) {
  if (c == hovered.getComponent()) handleMouseExitLine();
}

void PatchlinePatcherComponentListener::createMenuButtonComponent() {
  deleteMenuButton();
  // Several selected cords get no button.
  if (owner.lineselectcount() > 1 || !hovered) return;
  auto *b = new PatchlineMenuButtonComponent(owner, *hovered);
  owner.cordOverlayLayer->addAndMakeVisible(b);
  b->updateComponentBounds();
  menuButton = b;
}

}  // namespace qor_view
