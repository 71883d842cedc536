/*
 * Hears expose events of a component's window over a connection separate from the toolkit's, and
 * turns them into calls of one stored function. watchPeerExposures stores the function and selects
 * the events on the window. The message loop then calls read_events, which empties the queue and
 * calls the function at most once however many exposures were waiting.
 */
#include "ui/peer_expose_x11.h"

#include <stdlib.h>

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

#include "ui/x11_quiet.h"

namespace {

std::atomic<void (*)()> s_exposed{nullptr};

void read_events(int);

// A connection of our own, opened once and kept until the process ends; the
// message loop reads its events.
Display *display() {
  static Display *d = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    const char *name = getenv("DISPLAY");
    if (name && *name) d = XOpenDisplay(name);
    if (d) juce::LinuxEventLoop::registerFdCallback(ConnectionNumber(d), read_events);
  });
  return d;
}

void read_events(int) {
  Display *d = display();
  bool exposed = false;
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    exposed = exposed || event.type == Expose;
  }
  if (auto fn = s_exposed.load(); exposed && fn) fn();
}

}  // namespace

bool qor_ui::watchPeerExposures(juce::Component &c, void (*exposed)()) {
  juce::ComponentPeer *peer = c.getPeer();
  Display *d = peer ? display() : nullptr;
  if (!d) return false;
  // Stored before the events are selected, so the first exposure already finds its function.
  s_exposed.store(exposed);
  const ::Window w = (::Window)(juce::pointer_sized_uint)peer->getNativeHandle();
  x11_run_quietly(d, [&] { XSelectInput(d, w, ExposureMask); });
  return true;
}
