// Overlay scroll bars on a plain toolkit list: with the mode on, the list's
// viewport gets them from the skin's hook; they stay hidden and take no room,
// a wheel scroll over the rows shows the vertical bar, which hides again.
#include "graphics/graphics_hooks.h"
#include "graphics/qor_lookandfeel.h"
#include "gui_fixture.h"
#include "patcherview/viewport_overlaybars.h"

namespace {

using namespace gui_test;

struct OverlayLook : QorLookAndFeel {
  bool getViewportMouseoverScrollMode() override { return true; }
};

struct Rows : juce::ListBoxModel {
  int getNumRows() override { return 100; }
  void paintListBoxItem(int row, juce::Graphics &g, int w, int h, bool) override {
    g.drawText(juce::String(row), 0, 0, w, h, juce::Justification::centredLeft);
  }
};

TEST(OverlayBarsOnScreen, APlainListHidesItsBarsAndAWheelScrollShowsTheVerticalOneForAWhile) {
  OverlayLook look;
  juce::LookAndFeel::setDefaultLookAndFeel(&look);
  const t_qor_graphicshooks before = *qor_graphicshooks();
  t_qor_graphicshooks hooks = before;
  hooks.scrollbar_laidout = patcherview_scrollbar_laidout;
  qor_setgraphicshooks(&hooks);
  {
    FocusWindow focus;
    Rows rows;
    DragWindow window(300, 200);
    juce::ListBox list("rows", &rows);
    window.addAndMakeVisible(list);
    list.setBounds(window.getLocalBounds());
    list.updateContent();
    juce::Viewport &port = *list.getViewport();
    juce::ScrollBar &bar = port.getVerticalScrollBar();
    ASSERT_TRUE(run_until([&] { return list.isShowing() && port.getViewWidth() == port.getWidth(); }))
        << "the rows take the whole width";
    run_until([] { return false; }, 800);  // past any showing at the start
    EXPECT_FALSE(bar.isVisible());
    EXPECT_FALSE(port.getHorizontalScrollBar().isVisible());
    move_to(list.getScreenBounds().getCentre());
    run_until([] { return false; }, 100);
    xdotool("click 5");
    EXPECT_TRUE(run_until([&] { return bar.isVisible() && port.getViewPositionY() > 0; }, 1000))
        << "shown by the scroll";
    EXPECT_EQ(bar.getRight(), port.getWidth()) << "over the right edge";
    EXPECT_TRUE(run_until([&] { return !bar.isVisible(); }, 2000)) << "hidden again";
    window.removeChildComponent(&list);
  }
  qor_setgraphicshooks(&before);
  juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

}  // namespace

