// Slowing the repaint timers of windows that paint nothing.
#include "patcherview/vblank_idler.h"

#include <stdint.h>

#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/toolkit_timers.h"
#include "ui/peer_expose_x11.h"

namespace qor_view {

namespace {

constexpr int kSettleMs = 1000;
const char *const kRepaintTimerType = "juce::LinuxComponentPeer::LinuxVBlankManager";

// The repaint timers slowed, with the periods they had.
std::map<juce::Timer *, int> s_slowed;
juce::uint32 s_lastrepaint = 0;

void restore_rates();

// A window asked for a repaint, or the server exposed part of one.
void repaint_heard() {
  if (!s_slowed.empty()) restore_rates();
  vblank_idler_arm();
}

// Stands in the image cache slot of a window's component: it caches nothing
// and hears every repaint the window asks for.
class RepaintWatch : public juce::CachedComponentImage {
 public:
  explicit RepaintWatch(juce::Component &c) : owner(c) {}
  void paint(juce::Graphics &g) override { owner.paintEntireComponent(g, false); }
  bool invalidateAll() override { return heard(); }
  bool invalidate(const juce::Rectangle<int> &) override { return heard(); }
  void releaseResources() override {}

 private:
  static bool heard() {
    repaint_heard();
    return true;
  }
  juce::Component &owner;
};

bool is_watched(const juce::Component &c) { return dynamic_cast<RepaintWatch *>(c.getCachedComponentImage()); }

// The window peer a repaint timer is a member of: the nearest peer at or below
// its address.
juce::ComponentPeer *peer_holding(const juce::Timer *timer) {
  const auto address = [](const void *p) { return reinterpret_cast<uintptr_t>(p); };
  juce::ComponentPeer *found = nullptr;
  for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;) {
    juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i);
    if (address(peer) <= address(timer) && (!found || address(peer) > address(found))) found = peer;
  }
  return found;
}

void restore_rates() {
  for (const RunningTimer &r : running_timers()) {
    auto slowed = s_slowed.find(r.timer);
    if (slowed != s_slowed.end() && r.periodMs == kIdleRepaintMs) r.timer->startTimer(slowed->second);
  }
  s_slowed.clear();
}

void slow_idle_windows() {
  juce::Desktop &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i)
    if (juce::Component *c = desktop.getComponent(i); c && !c->getCachedComponentImage()) {
      c->setCachedComponentImage(new RepaintWatch(*c));
      // The toolkit paints an uncovered area at its window's next repaint time.
      qor_ui::watchPeerExposures(*c, repaint_heard);
    }
  for (const RunningTimer &r : running_timers()) {
    if (r.type != kRepaintTimerType || r.periodMs == kIdleRepaintMs) continue;
    juce::ComponentPeer *peer = peer_holding(r.timer);
    if (!peer || !is_watched(peer->getComponent())) continue;
    s_slowed[r.timer] = r.periodMs;
    r.timer->startTimer(kIdleRepaintMs);
  }
}

class Settle : public juce::Timer {
 public:
  void timerCallback() override {
    const juce::uint32 quiet = juce::Time::getMillisecondCounter() - s_lastrepaint;
    if (quiet < (juce::uint32)kSettleMs) {
      startTimer(kSettleMs - (int)quiet);
      return;
    }
    stopTimer();
    slow_idle_windows();
  }
};

// A window that opens takes the focus: the idler looks at the windows again.
class FocusWatch : public juce::FocusChangeListener {
 public:
  void globalFocusChanged(juce::Component *) override { vblank_idler_arm(); }
};

// Both live as long as the toolkit's timers and desktop.
Settle *s_settle = nullptr;
FocusWatch *s_focuswatch = nullptr;

Settle &settle() {
  if (!s_settle) {
    s_settle = new Settle;
    s_focuswatch = new FocusWatch;
    juce::Desktop::getInstance().addFocusChangeListener(s_focuswatch);
  }
  return *s_settle;
}

}  // namespace

void vblank_idler_arm() {
  s_lastrepaint = juce::Time::getMillisecondCounter();
  if (!settle().isTimerRunning()) settle().startTimer(kSettleMs);
}

int vblank_idler_repaintperiod(const void *peer) {
  for (const RunningTimer &r : running_timers())
    if (r.type == kRepaintTimerType && peer_holding(r.timer) == peer) return r.periodMs;
  return 0;
}

}  // namespace qor_view
