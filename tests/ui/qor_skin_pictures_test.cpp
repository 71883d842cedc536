// The skin's widgets drawn offscreen and compared with their committed
// pictures within a tolerance (QOR_WRITE_SKIN_IMAGES=1 writes them anew).
#include <gtest/gtest.h>

#include <functional>

#include "graphics/graphics_fixture.h"
#include "graphics/qor_lookandfeel.h"

#ifndef QOR_SKIN_FIXTURES
#error QOR_SKIN_FIXTURES names the folder of the committed pictures
#endif

namespace {

// Draws widgets of the skin into offscreen images and compares them with stored PNG files, or
// rewrites those files when the environment variable is set. Each entry of the table gives a
// picture's name, its size and a function that draws it, and the name is also the file name. The
// test runs the entries in order with one shared look, so a scene that changes the look has to put
// it back before it returns.
struct Scene {
  const char *name;
  int w, h;
  std::function<void(QorLookAndFeel &, juce::Graphics &)> draw;
};

// A component drawn with the skin, painted where it lies.
void paint_component(juce::Graphics &g, juce::Component &c) {
  juce::Graphics::ScopedSaveState saved(g);
  g.setOrigin(c.getPosition());
  c.paintEntireComponent(g, true);
}

const Scene kScenes[] = {
    {"menu", 180, 80,
     [](QorLookAndFeel &look, juce::Graphics &g) {
       // The rows are stacked by hand: 2 + 21 = 23, 23 + 21 = 44, 44 + 10 = 54, and the last ends
       // at 75, inside the height of 80.
       look.drawPopupMenuBackground(g, 180, 80);
       look.drawPopupMenuItem(g, {0, 2, 180, 21}, false, true, true, false, true, "Highlighted", "", nullptr,
                              nullptr);
       look.drawPopupMenuItem(g, {0, 23, 180, 21}, false, true, false, true, false, "Ticked", "Ctrl+T", nullptr,
                              nullptr);
       look.drawPopupMenuItem(g, {0, 44, 180, 10}, true, true, false, false, false, "", "", nullptr, nullptr);
       look.drawPopupMenuItem(g, {0, 54, 180, 21}, false, false, false, false, false, "Inactive", "", nullptr,
                              nullptr);
     }},
    {"toolbarmenu", 60, 40,
     [](QorLookAndFeel &look, juce::Graphics &g) {
       look.setDrawPopupMenuBackgroundIsInToolbar(true);
       look.drawPopupMenuBackground(g, 60, 40);
       // The look is shared with the scenes that follow, so the toolbar flag must not stay set.
       look.setDrawPopupMenuBackgroundIsInToolbar(false);
     }},
    {"scrollbars", 80, 120,
     [](QorLookAndFeel &look, juce::Graphics &g) {
       g.fillAll(juce::Colours::white);
       juce::ScrollBar v(true), h(false);
       for (juce::ScrollBar *b : {&v, &h}) {
         b->setRangeLimits(0, 1000);
         b->setCurrentRange(0, 300);
       }
       // The thumb's start and length, 10 and 40, are passed in directly, so they do not come from
       // the range set above.
       look.drawScrollbar(g, v, 0, 0, 15, 100, true, 10, 40, false, false);  // classic
       v.setAutoHide(true);
       look.drawScrollbar(g, h, 0, 105, 80, 15, false, 20, 30, false, false);
       juce::Graphics::ScopedSaveState saved(g);
       // From here x counts from 30: the two overlay bars land at 30 and 45, and the corner at 60.
       g.setOrigin(30, 0);
       // Overriding the mode gives overlay bars whatever the scroll-bar preference says.
       struct Overlay : QorLookAndFeel {
         bool getViewportMouseoverScrollMode() override { return true; }
       } overlay;
       overlay.drawScrollbar(g, v, 0, 0, 11, 100, true, 10, 40, false, false);
       // The same bar with the mouse over it and pressed, beside its resting state.
       overlay.drawScrollbar(g, v, 15, 0, 11, 100, true, 10, 40, true, true);
       look.drawViewportCorner(g, 30, 80, 15, 15);
     }},
    {"tabs", 260, 30,
     [](QorLookAndFeel &look, juce::Graphics &g) {
       g.fillAll(juce::Colours::white);
       juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
       bar.setLookAndFeel(&look);
       bar.setBounds(0, 0, 260, 30);
       bar.addTab("Patcher", juce::Colours::white, -1);
       bar.addTab("Inspector", juce::Colours::white, -1);
       bar.addTab("?", juce::Colours::white, -1);
       bar.setCurrentTabIndex(0, false);
       paint_component(g, bar);
       bar.setLookAndFeel(nullptr);
     }},
    {"tabs_left", 30, 190,
     [](QorLookAndFeel &look, juce::Graphics &g) {
       g.fillAll(juce::Colours::white);
       juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtLeft);
       bar.setLookAndFeel(&look);
       bar.setBounds(0, 0, 30, 190);
       bar.addTab("Patcher", juce::Colours::white, -1);
       bar.addTab("Inspector", juce::Colours::white, -1);
       // The second tab is the current one here, where the scene with tabs at the top selects the
       // first.
       bar.setCurrentTabIndex(1, false);
       paint_component(g, bar);
       bar.setLookAndFeel(nullptr);
     }},
    {"header", 240, 22,
     [](QorLookAndFeel &look, juce::Graphics &g) {
       juce::TableHeaderComponent header;
       header.setLookAndFeel(&look);
       // Column ids start at 1 because JUCE takes a sort column of 0 to mean none.
       header.addColumn("Name", 1, 120);
       header.addColumn("Kind", 2, 120);
       header.setSortColumnId(1, true);
       header.setBounds(0, 0, 240, 22);
       paint_component(g, header);
       header.setLookAndFeel(nullptr);
     }},
    {"lists", 240, 112,
     [](QorLookAndFeel &, juce::Graphics &g) {
       const juce::Font font(13.0f);
       QorLookAndFeel::paintSectionHeader(g, 240, 20, false, "Section", true, true, font, "3 items", true);
       juce::Graphics::ScopedSaveState saved(g);
       g.setOrigin(0, 20);
       QorLookAndFeel::paintSectionHeader(g, 240, 20, true, "Selected, closed", true, false, font, "hidden", false);
       juce::Image icon(juce::Image::ARGB, 16, 16, true);
       icon.clear(icon.getBounds(), juce::Colours::orange);
       const bool kinds[][2] = {{false, true}, {false, false}, {true, false}};  // selected, odd
       for (int i = 0; i < 3; i++) {
         // Origins add up: the first row moves 20 down from the second header to y 40, the next
         // two move 24 each to 64 and 88, and the last ends at 112, the scene's height.
         g.setOrigin(0, i == 0 ? 20 : 24);
         QorLookAndFeel::paintRowItem(g, 240, 24, kinds[i][0], kinds[i][1], font, icon, "name",
                                      i == 1 ? "" : "what it does");
       }
     }},
    {"bars", 200, 70,
     [](QorLookAndFeel &look, juce::Graphics &g) {
       juce::TextButton off("Off"), on("On");
       on.setToggleState(true, juce::dontSendNotification);
       off.setBounds(0, 0, 90, 26);
       on.setBounds(100, 0, 90, 26);
       for (juce::TextButton *b : {&off, &on}) {
         juce::Graphics::ScopedSaveState saved(g);
         g.setOrigin(b->getPosition());
         look.drawButtonBackground(g, *b, juce::Colours::red, false, false);
         b->setLookAndFeel(&look);
         look.drawButtonText(g, *b, false, false);
         b->setLookAndFeel(nullptr);
       }
       {
         // This state must end before the next bar is drawn. Clips only shrink, so the strip from
         // 30 to 50 would leave nothing of the one from 50 to 70.
         juce::Graphics::ScopedSaveState saved(g);
         g.setOrigin(0, 30);
         g.reduceClipRegion(0, 0, 200, 20);
         QorLookAndFeel::paintBarBackground(g, 200, 20, false, true);
       }
       g.setOrigin(0, 50);
       g.reduceClipRegion(0, 0, 200, 20);
       QorLookAndFeel::paintStatusBarBackground(g, 200, 20, false, false);
     }},
};

TEST(SkinPictures, WidgetsMatchTheirPictures) {
  juce::ScopedJuceInitialiser_GUI gui;
  QorLookAndFeel look;
  // Fonts find their typefaces through the default look, as in the program.
  juce::LookAndFeel::setDefaultLookAndFeel(&look);
  // Only the variable's presence counts; a value of 0 also writes the pictures.
  const bool write = getenv("QOR_WRITE_SKIN_IMAGES") != nullptr;
  for (const Scene &scene : kScenes) {
    SCOPED_TRACE(scene.name);
    juce::Image im(juce::Image::ARGB, scene.w, scene.h, true);
    {
      // The context is closed before the image is saved or compared, so the drawing is complete by
      // then.
      juce::Graphics g(im);
      scene.draw(look, g);
    }
    juce::File file = juce::File(QOR_SKIN_FIXTURES).getChildFile(juce::String(scene.name) + ".png");
    if (write) {
      // A JUCE FileOutputStream opens an existing file at its end, so without the delete the new
      // picture would be appended to the old one.
      file.deleteFile();
      juce::FileOutputStream out(file);
      ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(im, out));
      continue;
    }
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    // A loaded PNG may come in another pixel format, so it is brought to the format of the drawn
    // image.
    const juce::Image want = juce::ImageFileFormat::loadFrom(file).convertedToFormat(juce::Image::ARGB);
    // Sizes must agree before pixels are compared. The allowance that follows is a fortieth of the
    // area, for example 180 * 80 / 40 = 360 for the menu.
    ASSERT_EQ(want.getBounds(), im.getBounds());
    // Text rasterisation may move edges by a pixel between font versions.
    EXPECT_LE(graphics_test::pixels_apart(im, want, 24), im.getWidth() * im.getHeight() / 40);
  }
  // The default look is held as a plain pointer to a local object, so it is cleared before that
  // object goes out of scope.
  juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

}  // namespace
