// Caps lock from the display's keyboard indicators (the toolkit keeps none).
#include <stdlib.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <mutex>

#include "graphics/jkeyboard.h"

namespace {

// A connection of our own, opened once and kept until the process ends.
Display *display() {
  static Display *d = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    const char *name = getenv("DISPLAY");
    if (name && *name) d = XOpenDisplay(name);
  });
  return d;
}

}  // namespace

t_qor_int jkeyboard_capslock(void) {
  Display *d = display();
  if (!d) return 0;
  unsigned int state = 0;
  if (XkbGetIndicatorState(d, XkbUseCoreKbd, &state) != Success) return 0;
  return (state & 1) ? 1 : 0;
}
