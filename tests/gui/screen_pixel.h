// The colour the X server shows at a point of the screen. Include after the
// toolkit and kernel headers: Xlib's macros clash with them.
#pragma once

#include <stdlib.h>

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace gui_test {

inline juce::Colour screen_pixel(juce::Point<int> p) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) return {};
  XImage *img = XGetImage(d, DefaultRootWindow(d), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
  juce::Colour c;
  if (img) {
    const unsigned long v = XGetPixel(img, 0, 0);
    c = juce::Colour((juce::uint8)((v >> 16) & 0xff), (juce::uint8)((v >> 8) & 0xff), (juce::uint8)(v & 0xff));
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return c;
}

inline bool near_colour(juce::Colour a, juce::Colour b, int tolerance = 3) {
  return abs(a.getRed() - b.getRed()) <= tolerance && abs(a.getGreen() - b.getGreen()) <= tolerance &&
         abs(a.getBlue() - b.getBlue()) <= tolerance;
}

}  // namespace gui_test
