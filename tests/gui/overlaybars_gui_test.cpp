// Overlay scroll bars on a plain toolkit list: with the mode on, the list's
// viewport gets them from the skin's hook; they stay hidden and take no room,
// a wheel scroll over the rows shows the vertical bar, which hides again and
// leaves no timer running.
#include "graphics/graphics_hooks.h"
#include "graphics/qor_lookandfeel.h"
#include "gui_fixture.h"
#include "patcherview/toolkit_timers.h"
#include "patcherview/viewport_overlaybars.h"

namespace {

using namespace gui_test;

struct OverlayLook : QorLookAndFeel {
  bool overlay = true;
  bool getViewportMouseoverScrollMode() override { return overlay; }
};

// The running timers of overlay bars' mouse listeners.
std::string bar_timers() {
  std::string running;
  for (const qor_view::RunningTimer &r : qor_view::running_timers())
    if (r.type.find("DSBMMouseListener") != std::string::npos) running += r.type + " ";
  return running;
}

// The look as the default and the skin's hook filled, for one test.
struct OverlayScene {
  OverlayLook look;
  juce::LookAndFeel &previousLook = juce::LookAndFeel::getDefaultLookAndFeel();
  const t_qor_graphicshooks before = *qor_graphicshooks();
  OverlayScene() {
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    t_qor_graphicshooks hooks = before;
    hooks.scrollbar_laidout = patcherview_scrollbar_laidout;
    qor_setgraphicshooks(&hooks);
  }
  ~OverlayScene() {
    qor_setgraphicshooks(&before);
    juce::LookAndFeel::setDefaultLookAndFeel(&previousLook);
  }
};

struct Rows : juce::ListBoxModel {
  int getNumRows() override { return 100; }
  void paintListBoxItem(int row, juce::Graphics &g, int w, int h, bool) override {
    g.drawText(juce::String(row), 0, 0, w, h, juce::Justification::centredLeft);
  }
};

TEST(OverlayBarsOnScreen, APlainListHidesItsBarsAndAWheelScrollShowsTheVerticalOneForAWhile) {
  OverlayScene scene;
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
    EXPECT_NE(bar_timers(), "") << "the bar's timer hides it";
    EXPECT_EQ(bar.getRight(), port.getWidth()) << "over the right edge";
    EXPECT_TRUE(run_until([&] { return !bar.isVisible(); }, 2000)) << "hidden again";
    run_until([] { return false; }, 300);
    EXPECT_EQ(bar_timers(), "") << "no timer while the list is idle";
    window.removeChildComponent(&list);
  }
}

// A window's refresh after the scroll bar preference changed: the toolkit's
// bars take room beside the rows with the mode off, and none with it on again.
TEST(OverlayBarsOnScreen, ALookChangeTurningTheModeOffGivesTheListItsToolkitBarsBack) {
  OverlayScene scene;
  Rows rows;
  DragWindow window(300, 200);
  juce::ListBox list("rows", &rows);
  window.addAndMakeVisible(list);
  list.setBounds(window.getLocalBounds());
  list.updateContent();
  juce::Viewport &port = *list.getViewport();
  auto overlaid = [&] { return port.getViewWidth() == port.getWidth(); };
  ASSERT_TRUE(run_until(overlaid));
  for (bool overlay : {false, true, false}) {
    SCOPED_TRACE(overlay ? "on again" : "off");
    scene.look.overlay = overlay;
    window.sendLookAndFeelChange();
    EXPECT_TRUE(run_until([&] { return overlaid() == overlay; }, 1000));
    EXPECT_TRUE(run_until([&] { return port.getVerticalScrollBar().isVisible() != overlay; }, 2000))
        << "toolkit bars stay shown, overlay bars hide after a while";
  }
  window.removeChildComponent(&list);
}

// A viewport given other content: the bars follow the new content, and a
// wheel scroll over it shows the vertical bar.
TEST(OverlayBarsOnScreen, AViewportGivenTallerContentShowsItsBarOnAScroll) {
  OverlayScene scene;
  FocusWindow focus;
  DragWindow window(300, 200);
  juce::Viewport port;
  window.addAndMakeVisible(port);
  port.setBounds(window.getLocalBounds());
  auto *small = new juce::Component;
  small->setSize(280, 100);
  port.setViewedComponent(small, true);
  ASSERT_TRUE(run_until([&] { return port.isShowing() && port.getProperties().contains("qor_overlaybars"); }))
      << "overlay bars given";
  auto *tall = new juce::Component;
  tall->setSize(280, 2000);
  port.setViewedComponent(tall, true);  // deletes the small one
  run_until([] { return false; }, 800);
  move_to(port.getScreenBounds().getCentre());
  run_until([] { return false; }, 100);
  xdotool("click 5");
  EXPECT_TRUE(run_until([&] { return port.getVerticalScrollBar().isVisible() && port.getViewPositionY() > 0; }, 1000))
      << "shown: " << port.getVerticalScrollBar().isVisible() << ", at " << port.getViewPositionY();
  EXPECT_EQ(port.getMaximumVisibleWidth(), port.getWidth()) << "the bar takes no room";
  window.removeChildComponent(&port);
}

// Lists deleted while their bars are still to come, or while a scroll's bar is
// shown and its timer runs: nothing of them is touched afterwards.
TEST(OverlayBarsOnScreen, AListDeletedBeforeItsBarsComeOrWhileOneIsShownLeavesNothingBehind) {
  OverlayScene scene;
  Rows rows;
  DragWindow window(300, 200);
  FocusWindow focus;
  {
    auto list = std::make_unique<juce::ListBox>("early", &rows);
    window.addAndMakeVisible(*list);
    list->setBounds(window.getLocalBounds());
    list->updateContent();  // the bars' hook asks for overlay bars soon
  }
  {
    auto list = std::make_unique<juce::ListBox>("scrolled", &rows);
    window.addAndMakeVisible(*list);
    list->setBounds(window.getLocalBounds());
    list->updateContent();
    juce::Viewport &port = *list->getViewport();
    ASSERT_TRUE(run_until([&] { return list->isShowing() && port.getViewWidth() == port.getWidth(); }));
    run_until([] { return false; }, 800);
    move_to(list->getScreenBounds().getCentre());
    run_until([] { return false; }, 100);
    xdotool("click 5");
    ASSERT_TRUE(run_until([&] { return port.getVerticalScrollBar().isVisible(); }, 1000));
  }
  run_until([] { return false; }, 800);  // past the bar's timer and fade
  EXPECT_EQ(window.getNumChildComponents(), 0);
}

}  // namespace

