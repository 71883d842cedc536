/*
 * Changes a component's window through an X connection separate from the toolkit's: one function
 * empties its input area, the other maps or unmaps it. Both need the component to have a peer,
 * open the connection on first use, and change nothing when either is lacking.
 */
#include "ui/peer_input_x11.h"

#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <mutex>

#include "ui/x11_quiet.h"

namespace {

// A connection of our own, opened once and kept until the process ends; the
// window's input area is the server's, whichever connection sets it.
Display *display() {
  static Display *d = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    const char *name = getenv("DISPLAY");
    int event = 0, error = 0;
    if (name && *name) d = XOpenDisplay(name);
    // A server without the shape extension counts as no display, so showPeerOutsideToolkit does
    // nothing there either.
    if (d && !XShapeQueryExtension(d, &event, &error)) {
      XCloseDisplay(d);
      d = nullptr;
    }
  });
  return d;
}

}  // namespace

namespace {

::Window window_of(juce::ComponentPeer *peer) { return (::Window)(juce::pointer_sized_uint)peer->getNativeHandle(); }

}  // namespace

bool qor_ui::setPeerTransparentToPointer(juce::Component &c) {
  juce::ComponentPeer *peer = c.getPeer();
  Display *d = peer ? display() : nullptr;
  if (!d) return false;
  const ::Window w = window_of(peer);
  // Setting a list of zero rectangles leaves an empty input region; the visible shape is not
  // touched.
  x11_run_quietly(d, [&] { XShapeCombineRectangles(d, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded); });
  return true;
}

void qor_ui::showPeerOutsideToolkit(juce::Component &c, bool show) {
  juce::ComponentPeer *peer = c.getPeer();
  Display *d = peer ? display() : nullptr;
  if (!d) return;
  const ::Window w = window_of(peer);
  x11_run_quietly(d, [&] {
    if (show) XMapRaised(d, w);
    else XUnmapWindow(d, w);
  });
}
