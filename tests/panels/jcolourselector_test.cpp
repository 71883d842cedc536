// The colour picker: slider texts by display mode, colours without the
// alpha section, change messages only for real changes, the display-mode and
// store buttons, and the swatch grid.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "graphics/graphics_fixture.h"
#include "kernel_fixture.h"
#include "toolwindows/jcolourselector.h"
#include "toolwindows/swatches.h"

namespace {

using qor_tool::ColourSelectorWithSwatches;
using qor_tool::JColourSelector;

// Drives the colour picker and its swatch-grid subclass through real JUCE components on a running
// message loop. Colours are set or buttons clicked first, then the pending messages are delivered,
// and only after that are the listener count, the toggle states and the colours read. Swatches and
// the chosen display mode live outside the pickers, which is why the fixture resets them before
// each test. The last test paints whole pickers and compares them with stored pictures.
struct Counter : juce::ChangeListener {
  int changes = 0;
  void changeListenerCallback(juce::ChangeBroadcaster *) override { changes++; }
};

class Picker : public ::testing::Test {
 protected:
  void SetUp() override { swatches_reset(); }
  // As a fixture member this exists before SetUp and outlives each test body, so the message
  // manager is there for as long as any picker.
  juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(Picker, SliderTextsFollowTheDisplayMode) {
  // Mode 2 shows a fraction of 255 with two decimals (128 / 255 = 0.502, so "0.50"). Mode 3 shows
  // hexadecimal without padding (171 = 10 * 16 + 11, so "AB", but 0 is a single digit). Mode 4 has
  // no text.
  struct {
    int mode;
    double value;
    const char *text;
  } shown[] = {{1, 255, "255"}, {2, 255, "1.00"}, {2, 128, "0.50"}, {3, 171, "AB"}, {3, 0, "0"}, {4, 10, ""}};
  for (const auto &c : shown) EXPECT_EQ(JColourSelector::channelText(c.mode, c.value), c.text) << c.mode;
  struct {
    int mode;
    const char *text;
    // Typed values are clamped to 0..255 after conversion: 1FF is 511 and becomes 255. A fraction
    // is not rounded, so 0.5 gives 127.5. An unknown mode such as 9 gives 0.
    double value;
  } typed[] = {{2, "2", 255},   {2, "-1", 0},  {2, "0.5", 127.5}, {1, "300", 255},
               {1, "-4", 0},    {3, "AB", 171}, {3, "1FF", 255},  {9, "12", 0}};
  for (const auto &c : typed) EXPECT_EQ(JColourSelector::channelValue(c.mode, c.text), c.value) << c.text;
}

TEST_F(Picker, WithoutTheAlphaSectionColoursAreOpaque) {
  // The first argument is a sum of section flags; 31 and 30 differ only in the lowest bit, which
  // is the alpha section.
  JColourSelector withAlpha(31, 4, 7), without(30, 4, 7);
  withAlpha.setCurrentColour(juce::Colour((juce::uint8)10, (juce::uint8)20, (juce::uint8)30, (juce::uint8)128));
  without.setCurrentColour(juce::Colour((juce::uint8)10, (juce::uint8)20, (juce::uint8)30, (juce::uint8)128));
  EXPECT_EQ(withAlpha.getCurrentColour().getAlpha(), 128);
  EXPECT_EQ(without.getCurrentColour().getAlpha(), 255);
  // The alpha slider still exists without its section, so getSlider(3) can be called; it is only
  // hidden.
  EXPECT_FALSE(without.getSlider(3)->isVisible());
}

TEST_F(Picker, OnlyRealChangesAreBroadcast) {
  JColourSelector picker(31, 4, 7);
  Counter counter;
  picker.addChangeListener(&counter);
  picker.setCurrentColour(juce::Colours::red);
  // Change messages are queued, so without this call the listener would not have been told yet.
  picker.dispatchPendingMessages();
  EXPECT_EQ(counter.changes, 1);
  const float hue = picker.getHue();
  // The next three calls set what is already there, and blue is a real change made with the quiet
  // argument, so the count has to stay at 1.
  picker.setHue(hue);
  picker.setSV(picker.getSaturation(), picker.getBrightness());
  picker.setCurrentColour(juce::Colours::red);
  picker.setCurrentColour(juce::Colours::blue, true);  // quietly
  picker.dispatchPendingMessages();
  EXPECT_EQ(counter.changes, 1);
  picker.setHue(0.5f);
  picker.dispatchPendingMessages();
  EXPECT_EQ(counter.changes, 2);
  EXPECT_FLOAT_EQ(picker.getHue(), 0.5f);
  // The counter is declared after the picker and so is destroyed first; the picker must not keep a
  // pointer to it.
  picker.removeChangeListener(&counter);
}

TEST_F(Picker, DisplayModeButtonsStaySelectedAndShareTheMode) {
  JColourSelector picker(31, 4, 7);
  EXPECT_EQ(picker.getDisplayMode(), 2);
  EXPECT_TRUE(picker.getButton(2)->getToggleState());
  picker.getButton(2)->triggerClick();  // the selected one: stays selected
  picker.dispatchPendingMessages();
  // triggerClick only posts the click, so the loop has to run before the button state means
  // anything.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_TRUE(picker.getButton(2)->getToggleState());
  picker.getButton(3)->triggerClick();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_EQ(picker.getDisplayMode(), 3);
  EXPECT_FALSE(picker.getButton(2)->getToggleState());
  EXPECT_EQ(swatches_getdisplaymode(), 3);
  // A new picker starts in mode 3 because the choice is kept with the swatches, not in the picker
  // that made it.
  JColourSelector next(31, 4, 7);
  EXPECT_EQ(next.getDisplayMode(), 3);
}

TEST_F(Picker, SwatchesLieEightToARowAndStoreModeStoresOnce) {
  ColourSelectorWithSwatches picker(31, 4, 7);
  ASSERT_EQ(picker.getWidth(), 300);
  ASSERT_NE(picker.getSwatch(55), nullptr);
  // Indices run from 0 to 55; one past the end gives null instead of a component.
  EXPECT_EQ(picker.getSwatch(56), nullptr);
  EXPECT_EQ(picker.getSwatch(1)->getX() - picker.getSwatch(0)->getX(), 35);
  EXPECT_EQ(picker.getSwatch(8)->getX(), picker.getSwatch(0)->getX());
  EXPECT_EQ(picker.getSwatch(8)->getY() - picker.getSwatch(0)->getY(), 22);
  // 55 = 6 * 8 + 7, so the last swatch lies in the seventh row, six steps of 22 below the first.
  EXPECT_EQ(picker.getSwatch(55)->getY() - picker.getSwatch(0)->getY(), 6 * 22);
  const juce::Colour before = picker.getSwatchColour(5);
  picker.setCurrentColour(juce::Colour(1, 2, 3));
  picker.getButton(4)->triggerClick();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  ASSERT_TRUE(picker.getStoringMode());
  auto *swatch = picker.getSwatch(5);
  // The press is built by hand and passed straight to mouseDown, so no real pointer or window is
  // needed.
  const juce::MouseEvent press(juce::Desktop::getInstance().getMainMouseSource(), {5, 5}, {}, 1.0f, 0, 0, 0, 0,
                               swatch, swatch, juce::Time::getCurrentTime(), {5, 5}, juce::Time::getCurrentTime(), 1,
                               false);
  swatch->mouseDown(press);
  EXPECT_EQ(picker.getSwatchColour(5), juce::Colour(1, 2, 3));
  EXPECT_FALSE(picker.getStoringMode());
  EXPECT_FALSE(picker.getButton(4)->getToggleState());
  // Out of store mode a click picks the swatch's colour.
  picker.getSwatch(0)->mouseDown(press);
  EXPECT_EQ(picker.getCurrentColour(), picker.getSwatchColour(0));
  // Shows that the swatch did not hold the stored colour beforehand, which would have made the
  // store check pass by itself.
  EXPECT_NE(before, juce::Colour(1, 2, 3));
}

#ifndef QOR_PICKER_FIXTURES
#error QOR_PICKER_FIXTURES names the folder of the committed pictures
#endif

// The picker painted whole and compared with its committed picture within a
// tolerance (QOR_WRITE_PICKER_IMAGES=1 writes them anew). The swatches are
// set here so that no swatch file of the machine shows.
TEST_F(Picker, PaintedPickersMatchTheirPictures) {
  const bool write = getenv("QOR_WRITE_PICKER_IMAGES") != nullptr;
  struct {
    const char *name;
    int sections;
    bool boxMode;
    int width, height;
    juce::Colour colour;
  } cases[] = {{"picker_all", 31, false, 300, 420, juce::Colour(240, 140, 20)},
               {"picker_box_square_sliders", 12, true, 220, 400, juce::Colour(40, 90, 200)},
               {"picker_display_swatches_alpha", 19, false, 300, 220, juce::Colour(200, 30, 60).withAlpha((juce::uint8)128)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ColourSelectorWithSwatches picker(c.sections, 4, 7);
    // Hue runs through the whole grid while brightness climbs along each row from 0.3 to 0.9, so
    // swatches in the wrong place change the picture.
    for (int i = 0; i < picker.getNumSwatches(); i++)
      picker.setSwatchColour(i, juce::Colour::fromHSV((float)i / 56.0f, 0.7f, 0.3f + 0.6f * (float)(i % 8) / 7.0f, 1.0f));
    picker.setBoxMode(c.boxMode);
    picker.setSize(c.width, c.height);
    picker.setCurrentColour(c.colour, true);
    const juce::Image im = picker.createComponentSnapshot(picker.getLocalBounds(), true, 1.0f)
                               .convertedToFormat(juce::Image::ARGB);
    // A black frame along the edges only outside box mode, on the grey 0.9 fill.
    const juce::Colour corner = im.getPixelAt(0, c.height / 2);
    // The fill of 0.9 is 229.5 of 255, which rounds to 230; the frame is black, so its red is 0.
    EXPECT_EQ(corner.getRed(), c.boxMode ? 230 : 0);
    juce::File file = juce::File(QOR_PICKER_FIXTURES).getChildFile(juce::String(c.name) + ".png");
    if (write) {
      // A JUCE file stream appends to a file that exists, so the old picture must go first.
      file.deleteFile();
      juce::FileOutputStream out(file);
      ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(im, out));
      continue;
    }
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    // Up to one pixel in 200 may differ: for 300 by 420 that is 126000 / 200 = 630 pixels.
    const juce::Image want = juce::ImageFileFormat::loadFrom(file).convertedToFormat(juce::Image::ARGB);
    // Text and edges may move by a pixel between renderer and font versions.
    EXPECT_LE(graphics_test::pixels_apart(im, want, 24), im.getWidth() * im.getHeight() / 200);
  }
  swatches_reset();
}

}  // namespace
