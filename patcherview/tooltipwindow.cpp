// The shared tooltip window and its tracking.
#include "patcherview/tooltipwindow.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/desktop_polling.h"
#include "patcherview/vblank_idler.h"

namespace qor_view {

namespace {
// Not owned: the setter only stores the pointer, so whoever destroys the window must set it back
// to null first. While it is null the C functions below do nothing, and the getter answers 0.
TrackingTooltipWindow *s_window = nullptr;
const int kTickMs = 100;
}  // namespace

// Looks at the mouse every 100 ms while a tip waits for its delay, and
// sleeps otherwise: any mouse event in the application's windows wakes it.
class TrackingTooltipWindow::Ticker : public juce::Timer, public juce::MouseListener {
 public:
  explicit Ticker(TrackingTooltipWindow &w) : window(w) {
    juce::Desktop::getInstance().addGlobalMouseListener(this);
    wake();
  }
  // The desktop keeps a bare pointer to the listener, so it must be taken out before the ticker
  // goes.
  ~Ticker() override { juce::Desktop::getInstance().removeGlobalMouseListener(this); }
  void wake() {
    // Starting a running timer resets its countdown, so mouse events less than 100 ms apart would
    // put off every look at the mouse.
    if (!isTimerRunning()) startTimer(kTickMs);
    desktop_polling_settle();
    vblank_idler_arm();  // a window may have opened under the pointer
  }
  void timerCallback() override {
    // True means a tip still waits, so the timer goes on; otherwise it stops until the next wake.
    if (window.checkMouse()) return;
    stopTimer();
    desktop_polling_settle();
  }
  void mouseMove(const juce::MouseEvent &) override { wake(); }
  void mouseEnter(const juce::MouseEvent &) override { wake(); }
  void mouseExit(const juce::MouseEvent &) override { wake(); }
  void mouseDown(const juce::MouseEvent &) override { wake(); }
  void mouseDrag(const juce::MouseEvent &) override { wake(); }
  void mouseUp(const juce::MouseEvent &) override { wake(); }
  void mouseWheelMove(const juce::MouseEvent &, const juce::MouseWheelDetails &) override { wake(); }

 private:
  TrackingTooltipWindow &window;
};

// The toolkit window's own timer and global mouse listening would show tips
// by its rules: both stop, and the ticker asks getTooltipComponent instead.
TrackingTooltipWindow::TrackingTooltipWindow(juce::Component *parent, int delay)
    : juce::TooltipWindow(parent, delay), delayMs(delay) {
  ((juce::Timer *)this)->stopTimer();  // a private base: only this cast reaches it
  juce::Desktop::getInstance().removeGlobalMouseListener(this);
  ticker = std::make_unique<Ticker>(*this);
}

// Defined here because the unique_ptr needs the complete Ticker class to delete it.
TrackingTooltipWindow::~TrackingTooltipWindow() = default;

juce::Component *getAcceptableComponentAt(juce::Component &c, juce::Point<int> p, const ComponentTest &accept) {
  // A component that fails here rules out its whole subtree, so a child reaching outside its
  // parent's bounds is not found there.
  if (!c.isVisible() || !c.getLocalBounds().contains(p) || !c.hitTest(p.x, p.y)) return nullptr;
  // The last child is the front-most, so it is asked first. Children come before their parent,
  // which makes the deepest match win; when no child accepts, the parent itself is tested.
  for (int i = c.getNumChildComponents(); --i >= 0;) {
    juce::Component &child = *c.getChildComponent(i);
    if (juce::Component *found = getAcceptableComponentAt(child, child.getLocalPoint(&c, p), accept)) return found;
  }
  return accept(c) ? &c : nullptr;
}

juce::Component *findAcceptableComponentAt(juce::Point<int> screen, const ComponentTest &accept) {
  juce::Desktop &desktop = juce::Desktop::getInstance();
  for (int i = desktop.getNumComponents(); --i >= 0;) {
    juce::Component *top = desktop.getComponent(i);
    if (!top || !top->isVisible()) continue;
    const juce::Point<int> local = top->getLocalPoint(nullptr, screen);
    // The first window holding the point ends the search even when nothing in it passes, so a
    // window behind never answers through it.
    if (top->contains(local)) return getAcceptableComponentAt(*top, local, accept);
  }
  return nullptr;
}

bool TrackingTooltipWindow::hasTooltip(juce::Component &c) {
  auto *client = dynamic_cast<juce::TooltipClient *>(&c);
  return client && client->getTooltip().isNotEmpty();
}

juce::Component *TrackingTooltipWindow::getTooltipComponent() {
  const juce::Point<float> at = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
  // The mode is shared by all boxes, so it must be on for this search only; a return added before
  // it is switched off would leave it on for ordinary mouse handling.
  BoxComponent::setSpecialHitTestMode(true);
  juce::Component *c = findAcceptableComponentAt(at.roundToInt(), hasTooltip);
  BoxComponent::setSpecialHitTestMode(false);
  return c;
}

int TrackingTooltipWindow::delayBefore(juce::Component *c) const {
  auto *box = dynamic_cast<BoxComponent *>(c);
  // Zero or less means no wish of its own: with delayMs 700, a box asking 250 gets 250 and a box
  // asking 0 gets 700.
  const int asked = box ? box->getDelayBeforeTipAppears() : 0;
  return asked > 0 ? asked : delayMs;
}

// A tip shows once the mouse has rested on its component for the delay; a
// shown tip goes when the mouse moves or clicks, unless tracking keeps it.
bool TrackingTooltipWindow::checkMouse() {
  const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
  const juce::Point<float> mouse = source.getScreenPosition();
  const bool moved = mouse != lastMouse, clicked = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
  const juce::uint32 now = juce::Time::getMillisecondCounter();
  // Stored before any return, so each look compares with the one before it.
  lastMouse = mouse;
  if (isVisible()) {
    if ((moved && hideWhenMouseMoves()) || (clicked && hideWhenMouseIsClicked())) hideTip();
    since = now;
    return false;
  }
  if (tracking || clicked || source.isTouch()) {
    since = now;
    return false;
  }
  juce::Component *c = getTooltipComponent();
  // The cast relies on getTooltipComponent answering null or a tooltip client; an override must
  // keep to that.
  const juce::String tip = c ? dynamic_cast<juce::TooltipClient *>(c)->getTooltip() : juce::String();
  // Any change restarts the wait. The tip is compared too, since one component can change its text
  // under a resting mouse.
  if (moved || c != lastComponent.getComponent() || tip != lastTip) {
    lastComponent = c;
    lastTip = tip;
    since = now;
    return tip.isNotEmpty();
  }
  if (tip.isEmpty()) return false;
  // With since at 5000 and a delay of 700, a look at 5600 keeps waiting and one at 5700 shows the
  // tip.
  if (now < since + (juce::uint32)delayBefore(c)) return true;
  displayTip(mouse.roundToInt(), tip);
  return false;
}

bool TrackingTooltipWindow::isTicking() const { return ticker->isTimerRunning(); }

TrackingTooltipWindow *sharedTooltipWindow() { return s_window; }
void setSharedTooltipWindow(TrackingTooltipWindow *w) { s_window = w; }

void TrackingTooltipWindow::startTracking() {
  hideTip();
  tracked.clear();
  tracking = true;
}

void TrackingTooltipWindow::stopTracking() {
  hideTip();
  tracked.clear();
  tracking = false;
  ticker->wake();  // the tip under the resting mouse comes after its delay
}

void TrackingTooltipWindow::trackMouse(juce::Component *c) {
  // A null component also ends here, as the cast of null gives null.
  auto *client = dynamic_cast<juce::TooltipClient *>(c);
  if (!client) return;
  tracked = client->getTooltip();
  if (tracked.isEmpty()) return;
  const juce::Point<float> at = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
  if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) displayTip(at.roundToInt(), tracked);
  repaint();
}

}  // namespace qor_view

using qor_view::sharedTooltipWindow;

void patcherview_start_tooltip_tracking(void) {
  if (auto *w = sharedTooltipWindow()) w->startTracking();
}
void patcherview_stop_tooltip_tracking(void) {
  if (auto *w = sharedTooltipWindow()) w->stopTracking();
}
// Changes only the flag; start and stop also hide the shown tip and clear the tracked one.
void patcherview_set_tooltip_tracking(t_qor_int flag) {
  if (auto *w = sharedTooltipWindow()) w->setTracking(flag != 0);
}
t_qor_int patcherview_get_tooltip_tracking(void) {
  auto *w = sharedTooltipWindow();
  return w && w->getTracking() ? 1 : 0;
}
void patcherview_track_tooltip_for_component(void *component) {
  // The cast from void adjusts nothing, so callers must pass the address of the juce::Component
  // itself, not of a derived object that holds it at an offset.
  if (auto *w = sharedTooltipWindow()) w->trackMouse((juce::Component *)component);
}
