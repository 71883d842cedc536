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
               {"Lucida Grande", juce::Font::bold},  // the skin's tab font
               {"Sans Serif", juce::Font::plain},    // the placeholder of the default face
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

namespace {

// The skin with a 14-point menu font.
struct FourteenPointLook : QorLookAndFeel {
  juce::Font getPopupMenuFont() override { return juce::Font(14.0f); }
};

// The skin under a scroll-bar mode.
struct ModeLook : QorLookAndFeel {
  int mode = 0;
  int getScrollBarMode() override { return mode; }
};

}  // namespace

TEST(QorLookAndFeel, ScrollBarsFollowTheScrollBarModePreference) {
  juce::ScopedJuceInitialiser_GUI gui;
  ModeLook look;
  struct Case {
    int mode;
    bool overlay;
    int width;
  } cases[] = {{0, true, 11}, {1, false, 15}, {2, false, 15}};  // 2: no system style here, as 1
  for (const Case &c : cases) {
    look.mode = c.mode;
    EXPECT_EQ(look.getViewportMouseoverScrollMode(), c.overlay) << c.mode;
    EXPECT_EQ(look.getDefaultScrollbarWidth(), c.width) << c.mode;
  }
  QorLookAndFeel undefined;  // no preference defined in this program: the default, 2
  EXPECT_EQ(undefined.getScrollBarMode(), 2);
  EXPECT_FALSE(undefined.getViewportMouseoverScrollMode());
  juce::ScrollBar bar(true);
  EXPECT_EQ(look.getScrollbarButtonSize(bar), 0);
  // Classic bars: a light track and a grey thumb where the range overflows.
  look.mode = 1;
  bar.setRangeLimits(0, 1000);
  bar.setCurrentRange(0, 100);
  juce::Image image(juce::Image::RGB, 15, 200, true);
  {
    juce::Graphics g(image);
    look.drawScrollbar(g, bar, 0, 0, 15, 200, true, 0, 40, false, false);
  }
  const juce::Colour thumb = image.getPixelAt(7, 20), track = image.getPixelAt(7, 150);
  EXPECT_NEAR(thumb.getRed(), 195, 3);
  EXPECT_EQ(thumb.getRed(), thumb.getBlue());  // grey, not a coloured thumb
  EXPECT_GT(track.getRed(), 235);
}

TEST(QorLookAndFeel, MenuItemAndTabSizes) {
  juce::ScopedJuceInitialiser_GUI gui;
  FourteenPointLook look;
  int w = 0, h = 0;
  look.getIdealPopupMenuItemSize("Item", false, 0, w, h);
  EXPECT_EQ(h, 21);
  const int text14 = juce::Font(14.0f).getStringWidth("Item"), text12 = juce::Font(12.0f).getStringWidth("Item");
  struct Size {
    const char *what;
    bool separator;
    int standardHeight;
    double margin;
    int width, height;
  } sizes[] = {
      {"separator", true, 24, 0, 50, 12},
      {"separator without a standard height", true, 0, 0, 50, 10},
      {"item, the font height times 1.5", false, 0, 0, text14 + 2 * 21, 21},
      {"item of a standard height: the font shrunk to two thirds", false, 18, 0, text12 + 2 * 18, 18},
      {"item with a margin", false, 0, 5, text14 + 10, 21},
  };
  for (const Size &c : sizes) {
    look.menuLeftMargin = c.margin;
    look.getIdealPopupMenuItemSize("Item", c.separator, c.standardHeight, w, h);
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, c.height) << c.what;
  }
  look.menuLeftMargin = 0;
  QorLookAndFeel skin;
  EXPECT_EQ(skin.getPopupMenuFont().getHeight(), 14.0f);
  EXPECT_TRUE(skin.getPopupMenuFont().isBold());
  EXPECT_EQ(skin.getMenuWindowFlags(),
            juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsSemiTransparent);
  // Tooltips wrap at 400 pixels; a short one is its text plus room.
  int tw = 0, th = 0;
  QorLookAndFeel::getTooltipSize("tip", tw, th);
  EXPECT_GT(tw, 8);
  EXPECT_LT(tw, 60);
  int lw = 0, lh = 0;
  QorLookAndFeel::getTooltipSize(juce::String::repeatedString("wrapping words ", 60), lw, lh);
  EXPECT_LE(lw, 408);
  EXPECT_GT(lh, 3 * th);
  std::unique_ptr<juce::Button> extras(skin.createTabBarExtrasButton());
  EXPECT_EQ(extras->getName(), "tabs");
  juce::TabbedButtonBar tabs(juce::TabbedButtonBar::TabsAtTop);
  struct Case {
    const char *title;
    bool narrowerThan60;
  } cases[] = {{"?", true}, {"a", false}, {"ab", false}};
  for (const Case &c : cases) {
    juce::TabBarButton button(c.title, tabs);
    const int width = look.getTabButtonBestWidth(button, 26);
    if (c.narrowerThan60)
      EXPECT_LT(width, 60) << c.title;
    else
      EXPECT_EQ(width, 60) << c.title;
  }
}
