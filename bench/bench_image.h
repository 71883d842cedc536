// The pixels a painting benchmark inked: those of an image cleared before
// painting (transparent, or black without an alpha channel) that no longer
// have the cleared colour; for bench_check.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace bench_image {

inline double inked_pixels(const juce::Image &image) {
  const juce::uint32 cleared = image.hasAlphaChannel() ? 0u : 0xff000000u;
  const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
  double inked = 0;
  for (int y = 0; y < data.height; y++)
    for (int x = 0; x < data.width; x++) inked += data.getPixelColour(x, y).getARGB() != cleared;
  return inked;
}

}  // namespace bench_image
