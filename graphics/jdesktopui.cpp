// Floating desktop windows: a transparent component on the desktop that its
// owner paints through the drawing API, with fades in 33-ms steps, owner
// timers, and mouse activity reported to the owner by message.
#include <math.h>

#include <vector>

#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jdesktop_juce.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jkeyboard_juce.h"

namespace {

// Runs owner-painted windows behind a C interface whose functions mostly test for null and forward
// to the component. Paint, hit-test and mouse events look up the owner's method by selector as
// they happen, and a missing method is simply not called. Showing or hiding with a fade time
// starts the component's own timer, whose callback works out the opacity and hides the window when
// a fade out ends. Owner timers are separate objects that reach the owner through their window and
// are listed there, so they must be destroyed before it.
method owner_method(t_object *owner, const char *selector) {
  return owner ? object_getmethod(owner, gensym(selector)) : nullptr;
}

// Each number is cut towards zero on its own: x 10.9 with width 5.9 gives 10 and 5, so the right
// edge is 15.
juce::Rectangle<int> whole(const t_rect &r) { return {(int)r.x, (int)r.y, (int)r.width, (int)r.height}; }

}  // namespace

class DesktopUIComponent : public juce::Component, public juce::Timer {
 public:
  DesktopUIComponent(t_object *owner, t_qor_int, const t_rect &rect) : owner_(owner) {
    setOpaque(false);
    if (jdesktop_has_display())
      addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    setBounds(whole(rect));
  }
  ~DesktopUIComponent() override { stopTimer(); }

  void show(bool visible) {
    // Done while the window is still hidden, because it may replace the native window; one already
    // visible keeps its place.
    if (visible && !isVisible()) comeForward();
    if (visible && fadein_ > 0) fadeIn();
    else if (!visible && fadeout_ > 0 && isVisible()) fadeOut();
    else {
      // Reached without a fade time, or when hiding a window already hidden. A fade still running
      // is stopped, and full opacity is restored for the next showing.
      stopTimer();
      opacity_ = 1;
      setVisible(visible);
    }
  }

  void setFadeTimes(int32_t in, int32_t out) {
    fadein_ = in;
    fadeout_ = out;
  }

  float opacity() const { return opacity_; }
  t_jgraphics *context() const { return jgraphics_; }
  std::vector<t_jdesktopui_timer *> &timers() { return timers_; }
  t_object *owner() const { return owner_; }

  void timerCallback() override {
    const double now = juce::Time::getMillisecondCounter();
    const double remaining = fadeend_ > now ? fadeend_ - now : 0;
    // Opacity follows the clock and not a count of steps, so late callbacks do not lengthen a
    // fade. With 50 ms left of 200, a fade out stands at 0.25 and a fade in at 0.75.
    opacity_ = direction_ == 0 ? (float)(remaining / fadeout_) : (float)(1 - remaining / fadein_);
    if (opacity_ <= 0) {
      opacity_ = 0;
      setVisible(false);
      stopTimer();
      return;
    }
    if (direction_ == 1 && opacity_ >= 1) stopTimer();  // full: nothing changes any more
    repaint();
  }

  void paint(juce::Graphics &g) override {
    jgraphics_ = jgraphics_create_internal(g, juce::AffineTransform(), getWidth(), getHeight());
    if (method fn = owner_method(owner_, "paint")) {
      // Kept in a local so that the transparency layer is closed exactly when it was opened, even
      // if the owner's method changes the opacity by showing or hiding the window.
      const bool faded = opacity_ < 1;
      if (faded) g.beginTransparencyLayer(opacity_);
      dispatch_call<void, t_object *, t_jdesktopui *>(fn, owner_, (t_jdesktopui *)this);
      if (faded) g.endTransparencyLayer();
    }
    jgraphics_destroy(jgraphics_);
    jgraphics_ = nullptr;
  }

  bool hitTest(int x, int y) override {
    // The owner decides which points belong to the window, which lets it have a shape other than
    // its rectangle; zero means a miss.
    if (method fn = owner_method(owner_, "hittest"))
      return dispatch_call<t_qor_int, t_object *, t_jdesktopui *, t_qor_int, t_qor_int>(
                 fn, owner_, (t_jdesktopui *)this, x, y) != 0;
    return juce::Component::hitTest(x, y);
  }

  void mouseMove(const juce::MouseEvent &e) override { send("mousemove", e); }
  void mouseEnter(const juce::MouseEvent &e) override { send("mouseenter", e); }
  void mouseExit(const juce::MouseEvent &e) override { send("mouseleave", e); }
  void mouseDown(const juce::MouseEvent &e) override { send("mousedown", e); }
  void mouseDrag(const juce::MouseEvent &e) override { send("mousedrag", e); }
  void mouseUp(const juce::MouseEvent &e) override { send("mouseup", e); }
  void mouseDoubleClick(const juce::MouseEvent &e) override { send("mousedoubleclick", e); }
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override {
    send("mousewheel", e, w.deltaX, w.deltaY);
  }

 private:
  // A window shown from hidden comes up above the others, as a window put on
  // screen does; X11 restacks no unmanaged window on request, so the native
  // window is made anew.
  void comeForward() {
    if (juce::ComponentPeer *peer = isOnDesktop() ? getPeer() : nullptr) {
      // Read before leaving the desktop, since that deletes the peer.
      const int style = peer->getStyleFlags();
      removeFromDesktop();
      addToDesktop(style);
    }
  }

  void fadeIn() {
    direction_ = 1;
    double f = 1;
    if (isVisible()) {
      if (opacity_ == 1) return;
      // A window caught partly faded goes on from its present opacity: at 0.25 with a fade of 200
      // ms, 150 ms remain, and timerCallback() again computes 1 - 150 / 200 = 0.25.
      if (opacity_ > 0 && opacity_ < 1) f = 1 - opacity_;
      repaint();
    } else {
      // Set before the window becomes visible, so that it is not first painted at full opacity.
      opacity_ = 0;
      setVisible(true);
    }
    fadeend_ = juce::Time::getMillisecondCounter() + (double)(int32_t)((float)fadein_ * (float)f);
    startTimer(JDESKTOPUI_FADE_INTERVAL);
  }

  void fadeOut() {
    direction_ = 0;
    // The window stays visible for now; timerCallback() hides it once this time is reached.
    fadeend_ = juce::Time::getMillisecondCounter() + (double)fadeout_;
    startTimer(JDESKTOPUI_FADE_INTERVAL);
    repaint();
  }

  void send(const char *selector, const juce::MouseEvent &e, double wx = 0, double wy = 0) {
    method fn = owner_method(owner_, selector);
    if (!fn) return;
    const juce::Point<int> p = e.getPosition();
    const t_qor_int mods = qor_modifiers_from_juce_modifier_keys(qor_juce_modifiers_with_capslock(e.mods), 0);
    dispatch_call<void, t_object *, t_jdesktopui *, double, double, t_qor_int, double, double>(
        fn, owner_, (t_jdesktopui *)this, p.x, p.y, mods, wx, wy);
  }

  // A plain pointer, neither retained nor released here, so the owner has to outlive the window.
  // It may be null.
  t_object *owner_;
  int32_t fadein_ = 0, fadeout_ = 0;
  t_jgraphics *jgraphics_ = nullptr;
  float opacity_ = 1;
  // 1 for a fade in, 0 for a fade out; selects the formula in timerCallback().
  float direction_ = 1;
  // End of the running fade, on the millisecond counter's scale.
  double fadeend_ = 0;
  std::vector<t_jdesktopui_timer *> timers_;
};

// Gives the C handle its type. The component casts itself to this type before it is complete,
// which leaves the address unchanged, so the component must stay the first base and windows must
// be created as this type.
struct _jdesktopui : public DesktopUIComponent {
  using DesktopUIComponent::DesktopUIComponent;
};

class DesktopUITimer : public juce::Timer {
 public:
  DesktopUITimer(t_jdesktopui *window, t_symbol *selector, t_qor_int value)
      : window_(window), selector_(selector), value_(value) {}
  void timerCallback() override {
    // Asked of the window at each tick, so the window must still exist whenever a timer fires.
    t_object *owner = window_->owner();
    if (method fn = owner && selector_ ? object_getmethod(owner, selector_) : nullptr)
      dispatch_call<void, t_object *, t_jdesktopui_timer *, t_qor_int>(fn, owner, (t_jdesktopui_timer *)this, value_);
  }
  t_jdesktopui *window() const { return window_; }

 private:
  t_jdesktopui *window_;
  t_symbol *selector_;
  t_qor_int value_;
};

struct _jdesktopui_timer : public DesktopUITimer {
  using DesktopUITimer::DesktopUITimer;
};

t_jdesktopui *jdesktopui_new(t_object *owner, t_qor_int flags, t_rect rect) {
  return new _jdesktopui(owner, flags, rect);
}

void jdesktopui_destroy(t_jdesktopui *x) { delete x; }

void jdesktopui_setvisible(t_jdesktopui *x, t_qor_int visible) {
  if (x) x->show(visible != 0);
}

t_jdesktopui *jdesktopui_setfadetimes(t_jdesktopui *x, t_qor_int fadein, t_qor_int fadeout) {
  if (x) x->setFadeTimes((int32_t)fadein, (int32_t)fadeout);
  return x;
}

void jdesktopui_setposition(t_jdesktopui *x, double px, double py) {
  if (x) x->setTopLeftPosition((int)px, (int)py);
}

void jdesktopui_setrect(t_jdesktopui *x, t_rect rect) {
  if (x) x->setBounds(whole(rect));
}

void jdesktopui_setalwaysontop(t_jdesktopui *x, t_qor_int ontop) {
  if (x) x->setAlwaysOnTop(ontop != 0);
}

void jdesktopui_redraw(t_jdesktopui *x) {
  if (x) x->repaint();
}

void jdesktopui_redrawrect(t_jdesktopui *x, t_rect rect) {
  if (x) x->repaint(whole(rect));
}

void jdesktopui_getrect(t_jdesktopui *x, t_rect *rect) {
  // Cleared before the window is tested, so a null window gives an empty rectangle.
  if (!rect) return;
  *rect = {0, 0, 0, 0};
  if (!x) return;
  const juce::Rectangle<int> r = x->getScreenBounds();
  *rect = {(double)r.getX(), (double)r.getY(), (double)r.getWidth(), (double)r.getHeight()};
}

t_jgraphics *jdesktopui_get_jgraphics(t_jdesktopui *x) { return x ? x->context() : nullptr; }

double jdesktopui_getopacity(t_jdesktopui *x) { return x ? x->opacity() : 0; }

t_jdesktopui_timer *jdesktopui_createtimer(t_jdesktopui *x, t_symbol *selector, t_qor_int value) {
  if (!x) return nullptr;
  // The new timer is idle until jdesktopui_starttimer() is called.
  auto *t = new _jdesktopui_timer(x, selector, value);
  x->timers().push_back(t);
  return t;
}

void jdesktopui_starttimer(t_jdesktopui_timer *t, t_qor_int interval) {
  if (t) t->startTimer((int)interval);
}

void jdesktopui_stoptimer(t_jdesktopui_timer *t, t_qor_int free) {
  if (!t) return;
  t->stopTimer();
  // With free set, the handle is no longer valid after this call.
  if (free) jdesktopui_destroytimer(t);
}

void jdesktopui_destroytimer(t_jdesktopui_timer *t) {
  if (!t) return;
  auto &list = t->window()->timers();
  // The list is reached through the window, and the entry goes before the timer is deleted so that
  // no dangling pointer stays in it.
  list.erase(std::remove(list.begin(), list.end(), t), list.end());
  delete t;
}
