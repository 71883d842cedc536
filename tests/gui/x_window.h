// What the X server knows of a component's native window: its place in its
// parent window and its title. Include after the toolkit and kernel headers:
// Xlib's macros clash with them.
#pragma once

#include <stdint.h>

#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gui_test {

struct Geometry {
  int x = -1, y = -1;
  unsigned w = 0, h = 0;
  ::Window parent = 0;
};

inline ::Window native(juce::Component *c) {
  return c && c->getPeer() ? (::Window)(uintptr_t)c->getPeer()->getNativeHandle() : 0;
}

inline Geometry geometry(::Window w) {
  Geometry g;
  Display *d = XOpenDisplay(nullptr);
  if (!d) return g;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0, border = 0, depth = 0;
  XSync(d, False);
  XGetGeometry(d, w, &root, &g.x, &g.y, &g.w, &g.h, &border, &depth);
  if (XQueryTree(d, w, &root, &parent, &children, &count)) g.parent = parent;
  if (children) XFree(children);
  XCloseDisplay(d);
  return g;
}

// The window's WM_NAME, as the window manager shows it.
inline std::string title(::Window w) {
  std::string text;
  Display *d = XOpenDisplay(nullptr);
  if (!d) return text;
  XSync(d, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(d, w, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
          Success &&
      data)
    text.assign((const char *)data, count);
  if (data) XFree(data);
  XCloseDisplay(d);
  return text;
}

}  // namespace gui_test
