// Requests on a display connection of the project's own, run so that a window
// already destroyed by the toolkit is no fault: errors are ignored while they
// run and the server is waited for before the toolkit's handler is back.
#pragma once

#include <X11/Xlib.h>

namespace qor_ui {

inline int x11_ignore_error(Display *, XErrorEvent *) { return 0; }

template <class Requests>
void x11_run_quietly(Display *d, Requests requests) {
  XErrorHandler previous = XSetErrorHandler(x11_ignore_error);
  requests();
  XSync(d, False);
  XSetErrorHandler(previous);
}

}  // namespace qor_ui
