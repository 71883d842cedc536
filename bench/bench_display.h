// Display set-up for benchmarks that open windows (xvfb-run): false without a
// display, else the window manager atoms are interned so the toolkit's window
// properties work without a window manager.
#pragma once

#include <stdlib.h>

#include <X11/Xlib.h>

namespace bench_display {

inline bool prepare() {
  const char *d = getenv("DISPLAY");
  if (!d || !*d) return false;
  if (Display *x = XOpenDisplay(nullptr)) {
    for (const char *name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
      XInternAtom(x, name, False);
    XSync(x, False);
    XCloseDisplay(x);
  }
  return true;
}

}  // namespace bench_display
