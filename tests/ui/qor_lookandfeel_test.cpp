// The application's look gives every font an installed typeface.
#include <gtest/gtest.h>

#include "graphics/qor_lookandfeel.h"

namespace {

// Dark pixels of the text drawn black on white.
int inked_pixels(const juce::Font &font) {
  juce::Image image(juce::Image::RGB, 160, 40, true);
  {
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colours::black);
    g.setFont(font);
    g.drawText("Qor text", image.getBounds(), juce::Justification::centred);
  }
  int inked = 0;
  for (int y = 0; y < image.getHeight(); y++)
    for (int x = 0; x < image.getWidth(); x++) inked += image.getPixelAt(x, y).getBrightness() < 0.5f;
  return inked;
}

}  // namespace

TEST(QorLookAndFeel, TextInAFamilyThatIsNotInstalledIsDrawn) {
  juce::ScopedJuceInitialiser_GUI gui;
  QorLookAndFeel look;
  juce::LookAndFeel::setDefaultLookAndFeel(&look);
  // No glyph of another family stands in: the look alone must find a face.
  const juce::String fallback = juce::Font::getFallbackFontName();
  juce::Font::setFallbackFontName("No Such Fallback Family");
  juce::Typeface::clearTypefaceCache();
  const int reference = inked_pixels(juce::Font("DejaVu Sans", 20.0f, juce::Font::plain));
  ASSERT_GT(reference, 50);
  struct Case {
    const char *name;
    int style;
  } cases[] = {{"Arial", juce::Font::plain},
               {"Arial", juce::Font::bold},
               {"Courier", juce::Font::plain},
               {"No Such Family Anywhere", juce::Font::italic}};
  for (const Case &c : cases) EXPECT_GT(inked_pixels(juce::Font(c.name, 20.0f, c.style)), reference / 2) << c.name;
  // The default font, named after a family that is not installed.
  look.setDefaultSansSerifTypefaceName("Arial");
  juce::Typeface::clearTypefaceCache();
  EXPECT_GT(inked_pixels(juce::Font(20.0f)), reference / 2);
  juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
  juce::Font::setFallbackFontName(fallback);
  juce::Typeface::clearTypefaceCache();
}
