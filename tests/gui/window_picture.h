// Compares a component's painting with its picture among the window
// pictures (QOR_WRITE_WINDOW_IMAGES=1 writes the picture anew); a differing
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

inline void expect_window_picture(juce::Component *c, const char *name) {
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
  const int apart = graphics_test::pixels_apart(im, want, 24);
  EXPECT_LE(apart, im.getWidth() * im.getHeight() / 200) << name;
  if (apart > im.getWidth() * im.getHeight() / 200) {
    juce::FileOutputStream out(juce::File(::testing::TempDir()).getChildFile(juce::String(name) + "_actual.png"));
    juce::PNGImageFormat().writeImageToStream(im, out);
  }
}

}  // namespace gui_test
