// Pictures for drawing tests: images drawn headless through the drawing API
// and directly with the toolkit, compared per channel within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graphics/jgraphics_juce.h"

namespace graphics_test {

inline juce::Image blank(int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true); }

// The scene drawn through the drawing API into a w x h image: a context
// over the image (zoom 1 gives an identity base transform).
inline juce::Image draw_api(int w, int h, double zoom, const std::function<void(t_jgraphics *)> &scene) {
  juce::Image image = blank(w, h);
  t_jsurface *s = jgraphics_image_surface_create_from_juce_image(image);
  t_jgraphics *g = zoom == 1 ? jgraphics_create(s) : jgraphics_create_zoomed(s, zoom);
  scene(g);
  jgraphics_destroy(g);
  jgraphics_surface_destroy(s);
  return image;
}

// The scene through a context made the way component paints make theirs.
inline juce::Image draw_internal(int w, int h, const juce::AffineTransform &base, double width, double height,
                                 const std::function<void(t_jgraphics *)> &scene) {
  juce::Image image = blank(w, h);
  {
    juce::Graphics graphics(image);
    t_jgraphics *g = jgraphics_create_internal(graphics, base, width, height);
    scene(g);
    jgraphics_destroy(g);
  }
  return image;
}

inline juce::Image draw_juce(int w, int h, const std::function<void(juce::Graphics &)> &scene) {
  juce::Image image = blank(w, h);
  juce::Graphics graphics(image);
  scene(graphics);
  return image;
}

// Pixels whose channels differ by more than the tolerance.
inline int pixels_apart(const juce::Image &a, const juce::Image &b, int tolerance) {
  if (a.getBounds() != b.getBounds()) return -1;
  int count = 0;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x) {
      juce::PixelARGB p = a.getPixelAt(x, y).getPixelARGB(), q = b.getPixelAt(x, y).getPixelARGB();
      if (std::abs(p.getRed() - q.getRed()) > tolerance || std::abs(p.getGreen() - q.getGreen()) > tolerance ||
          std::abs(p.getBlue() - q.getBlue()) > tolerance || std::abs(p.getAlpha() - q.getAlpha()) > tolerance)
        count++;
    }
  return count;
}

// Pixels that are not fully transparent.
inline int painted_pixels(const juce::Image &a) {
  int count = 0;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x) count += a.getPixelAt(x, y).getAlpha() > 0;
  return count;
}

// The covered area: the sum of alpha over 255.
inline double coverage(const juce::Image &a) {
  double sum = 0;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x) sum += a.getPixelAt(x, y).getAlpha() / 255.0;
  return sum;
}

}  // namespace graphics_test
