// Compares a component's painting with its picture among the window
// pictures (with shifts, allowing the text of rows to move by a few pixels) (QOR_WRITE_WINDOW_IMAGES=1 writes the picture anew); a differing
// painting is left in the test's temporary folder as NAME_actual.png.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "../graphics/graphics_fixture.h"
#include "graphics/jgraphics_text.h"

namespace gui_test {

// The same fonts alone and after other tests, for windows made while it
// lives: a fresh look of the toolkit's own (no default typeface name set by
// earlier tests), a fallback font and no typeface kept from earlier tests.
class SamePictureLook {
 public:
  SamePictureLook() : previous(&juce::LookAndFeel::getDefaultLookAndFeel()) {
    juce::LookAndFeel::setDefaultLookAndFeel(&fresh);
    jfont_set_juce_fallback_fontname("DejaVu Sans");
    juce::Typeface::clearTypefaceCache();
  }
  ~SamePictureLook() { juce::LookAndFeel::setDefaultLookAndFeel(previous); }
  SamePictureLook(const SamePictureLook &) = delete;
  SamePictureLook &operator=(const SamePictureLook &) = delete;

 private:
  juce::LookAndFeel_V4 fresh;
  juce::LookAndFeel *previous;
};

// Pixels apart when b is moved by up to two pixels across and three down or
// up (rows whose text sits a few pixels lower after other tests' fonts), the
// least count over the overlap.
inline int pixels_apart_shifted(const juce::Image &a, const juce::Image &b, int tolerance) {
  if (a.getBounds() != b.getBounds()) return -1;
  int best = -1;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const juce::Rectangle<int> overlap = a.getBounds().getIntersection(a.getBounds().translated(dx, dy));
      const int n = graphics_test::pixels_apart(a.getClippedImage(overlap),
                                                b.getClippedImage(overlap.translated(-dx, -dy)), tolerance);
      if (n >= 0 && (best < 0 || n < best)) best = n;
    }
  return best;
}

inline void expect_window_picture(juce::Component *c, const char *name, bool shifts = false) {
  const juce::Image im =
      c->createComponentSnapshot(c->getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::ARGB);
  const juce::File file = juce::File(QOR_WINDOW_PICTURES).getChildFile(juce::String(name) + ".png");
  if (getenv("QOR_WRITE_WINDOW_IMAGES")) {
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(im, out));
    return;
  }
  ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
  const juce::Image want = juce::ImageFileFormat::loadFrom(file).convertedToFormat(juce::Image::ARGB);
  ASSERT_EQ(im.getBounds(), want.getBounds()) << name;
  // Text and edges may move by a pixel between renderer and font versions.
  const int apart = shifts ? pixels_apart_shifted(im, want, 24) : graphics_test::pixels_apart(im, want, 24);
  EXPECT_GE(apart, 0) << name;
  EXPECT_LE(apart, im.getWidth() * im.getHeight() / 200) << name;
  if (apart > im.getWidth() * im.getHeight() / 200) {
    juce::FileOutputStream out(juce::File(::testing::TempDir()).getChildFile(juce::String(name) + "_actual.png"));
    juce::PNGImageFormat().writeImageToStream(im, out);
  }
}

}  // namespace gui_test
