// Overlay scroll bars on an injected clock: shown by scrolling and hovering,
// hidden by the timer after the last scroll, at once after a resize.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/qor_lookandfeel.h"
#include "patcherview/dynamic_scrollbars.h"
#include "patcherview/zoom.h"

using namespace qor_view;

namespace {

// A manager over a plain 200 x 200 component whose bars overflow both ways;
// it notes each fade instead of animating it.
struct Bars : DynamicScrollBarManager {
  juce::Component comp;
  juce::ScrollBar h{false}, v{true};
  std::vector<int> fades;
  // The base is constructed before these members, so its constructor receives the addresses of
  // objects that do not exist yet and may only store them.
  Bars() : DynamicScrollBarManager(&h, &v, &comp) {
    comp.setSize(200, 200);
    comp.addAndMakeVisible(h);
    comp.addAndMakeVisible(v);
    // Each bar is 11 thick, along the bottom and right edges, and leaves the corner free. The
    // hover points (100, 195) and (195, 100) used below fall inside them.
    h.setBounds(0, 189, 189, 11);
    v.setBounds(189, 0, 11, 189);
    for (juce::ScrollBar *bar : {&h, &v}) {
      bar->setRangeLimits(0, 1000);
      bar->setCurrentRange(0, 200);
    }
  }
  // Members are destroyed before the base class, so leaving this to the base destructor would be
  // too late.
  ~Bars() override { enableDynamicScrolling(false); }  // the listener goes before the component
  // Hides the bar at once, so a test sees the end state of a fade, and the entry in fades tells it
  // from a plain hide.
  void fadeOut(juce::ScrollBar &bar, int fadeMs) override {
    fades.push_back(fadeMs);
    bar.setVisible(false);
  }
};

struct DynamicScrollBars : ::testing::Test {
  juce::ScopedJuceInitialiser_GUI gui;
  uint32_t now = 1000000;
  // The clock captures the fixture, so TearDown() has to take it away again before the fixture is
  // gone.
  void SetUp() override { setScrollClock([this] { return now; }); }
  void TearDown() override { setScrollClock(nullptr); }

  juce::MouseEvent event(juce::Component &c, juce::Point<int> at, juce::ModifierKeys mods = {}) {
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 1.0f, 0, 0, 0, 0,
                            &c, &c, t, at.toFloat(), t, 1, false);
  }
  // Goes straight to the manager's listener, which exists only while dynamic scrolling is on.
  void wheel(Bars &b, float dx, float dy) {
    juce::MouseWheelDetails w{dx, dy, false, false, false};
    b.getMouseListener()->mouseWheelMove(event(b.comp, {100, 100}), w);
  }
  // Dynamic scrolling on, both axes latently visible, the bars hidden and unlocked.
  void latent(Bars &b) {
    b.enableDynamicScrolling(true);
    b.setHorizontalScrollBarVisibleOrLatentlyVisible(true);
    b.setVerticalScrollBarVisibleOrLatentlyVisible(true);
  }
};

TEST_F(DynamicScrollBars, AWheelStepShowsABarThatFadesAfter401Milliseconds) {
  Bars b;
  latent(b);
  EXPECT_FALSE(b.v.isVisible());
  wheel(b, 0, 0.1f);
  EXPECT_TRUE(b.v.isVisible());
  EXPECT_FALSE(b.h.isVisible());
  EXPECT_TRUE(b.getScrollVisibilityLock());
  EXPECT_TRUE(b.isScrollingNow());
  // The timer callback is run by hand at 400 and then 401 milliseconds after the wheel step, so
  // the bar must go only once more than 400 have passed.
  now += 400;
  b.getMouseListener()->timerCallback();
  EXPECT_TRUE(b.v.isVisible()) << "still within the time";
  EXPECT_TRUE(b.getMouseListener()->isTimerRunning());
  now += 1;
  b.getMouseListener()->timerCallback();
  EXPECT_FALSE(b.v.isVisible());
  // A single entry: the horizontal bar was not showing, so it is not faded.
  EXPECT_EQ(b.fades, std::vector<int>{DSBMMouseListener::kFadeMs});
  EXPECT_FALSE(b.getScrollVisibilityLock());
  EXPECT_FALSE(b.getMouseListener()->isTimerRunning());
  EXPECT_FALSE(b.isScrollingNow());
  // A sideways step shows the horizontal bar and starts the time as well.
  wheel(b, 0.1f, 0);
  EXPECT_TRUE(b.h.isVisible());
  EXPECT_FALSE(b.v.isVisible());
  EXPECT_TRUE(b.getScrollVisibilityLock());
}

TEST_F(DynamicScrollBars, AResizeWhileShownHidesAtOnce) {
  Bars b;
  latent(b);
  wheel(b, 0.1f, 0.1f);
  ASSERT_TRUE(b.v.isVisible() && b.h.isVisible());
  // Only 50 milliseconds have passed, well within the time, so it is the resize and not the timer
  // that hides the bars.
  now += 50;
  b.comp.setSize(250, 200);
  EXPECT_FALSE(b.v.isVisible());
  EXPECT_FALSE(b.h.isVisible());
  EXPECT_TRUE(b.fades.empty()) << "no fade after a resize";
  EXPECT_FALSE(b.getScrollVisibilityLock());
}

TEST_F(DynamicScrollBars, HoveringShowsABarOnlyOutsideTheLock) {
  Bars b;
  latent(b);
  DSBMMouseListener &l = *b.getMouseListener();
  l.mouseMove(event(b.comp, {100, 195}));
  EXPECT_TRUE(b.h.isVisible()) << "over the horizontal bar's place";
  l.mouseMove(event(b.comp, {100, 100}));
  EXPECT_FALSE(b.h.isVisible());
  // The point lies over the bar's place, but an exit does not show it.
  l.mouseExit(event(b.comp, {100, 195}));
  EXPECT_FALSE(b.h.isVisible());
  // Right after a vertical scroll the horizontal bar does not answer hovering;
  // the vertical one stays shown.
  wheel(b, 0, -0.1f);
  l.mouseMove(event(b.comp, {100, 195}));
  EXPECT_FALSE(b.h.isVisible());
  l.mouseMove(event(b.comp, {195, 100}));
  EXPECT_TRUE(b.v.isVisible());
  l.mouseMove(event(b.comp, {100, 100}));
  EXPECT_TRUE(b.v.isVisible()) << "leaving the bar does not hide it while locked";
}

TEST_F(DynamicScrollBars, AContentChangeShowsOnlyABarThatCanShow) {
  // A bar can show only if its visible range is not empty and is smaller than the total: 200 of
  // 1000 shows, while 200 of 200 does not.
  struct Case {
    const char *what;
    double total, visible;
    bool shown;
  } cases[] = {
      {"overflowing", 1000, 200, true},
      {"fits exactly", 200, 200, false},
      {"fits", 100, 200, false},
      {"empty visible range", 1000, 0, false},
  };
  for (const Case &c : cases) {
    Bars b;
    b.enableDynamicScrolling(true);
    b.v.setRangeLimits(0, c.total);
    b.v.setCurrentRange(0, c.visible);
    b.updateDynamicScrolling(false, true);
    EXPECT_EQ(b.v.isVisible(), c.shown) << c.what;
    // The latent flag follows the argument, even for a bar that cannot show. The call below works
    // the flag out again from the ranges, which clears it where the content fits.
    EXPECT_TRUE(b.getVerticalScrollBarVisibleOrLatentlyVisible()) << c.what;
    EXPECT_EQ(b.getScrollVisibilityLock(), c.shown) << c.what;
    b.updateDynamicScrollingBasedOnScrollBars();
    EXPECT_EQ(b.getVerticalScrollBarVisibleOrLatentlyVisible(), c.shown) << c.what;
  }
}

TEST_F(DynamicScrollBars, AHeldButtonKeepsTheBarsThroughAContentChange) {
  Bars b;
  latent(b);
  DSBMMouseListener &l = *b.getMouseListener();
  l.mouseMove(event(b.comp, {195, 100}));
  ASSERT_TRUE(b.v.isVisible());
  l.mouseDown(event(b.comp, {195, 100}, juce::ModifierKeys::leftButtonModifier));
  b.updateDynamicScrolling(true, true);
  EXPECT_TRUE(b.v.isVisible()) << "a layout during the drag leaves the bar";
  // The release hides the bar although the pointer is still over its place.
  l.mouseUp(event(b.comp, {195, 100}));
  EXPECT_FALSE(b.v.isVisible());
  // Both flags were already set, so a layout that changes neither brings no bar back.
  b.updateDynamicScrolling(true, true);
  EXPECT_FALSE(b.v.isVisible());
}

TEST_F(DynamicScrollBars, KeysShowALatentBarAndOffModeIsOrdinary) {
  Bars b;
  b.enableDynamicScrolling(true);
  b.updateVerticalDynamicScrollingForKeyboardEvent();
  EXPECT_FALSE(b.v.isVisible()) << "no latent flag: nothing";
  b.setVerticalScrollBarVisibleOrLatentlyVisible(true);
  // The lock is set first to show that, unlike hovering, a key brings up the bar in spite of it.
  b.setScrollVisibilityLock(true);
  b.updateVerticalDynamicScrollingForKeyboardEvent();
  EXPECT_TRUE(b.v.isVisible());
  EXPECT_TRUE(b.getScrollVisibilityLock());
  b.enableDynamicScrolling(false);
  EXPECT_EQ(b.getMouseListener(), nullptr);
  EXPECT_FALSE(b.isScrollingNow());
  // With the mode off, the two arguments set each bar's visibility directly.
  b.updateDynamicScrolling(true, false);
  EXPECT_TRUE(b.h.isVisible());
  EXPECT_FALSE(b.v.isVisible());
}

// The skin under a scroll-bar mode.
struct ModeLook : QorLookAndFeel {
  // In these tests 0 stands for overlay bars and 1 for ordinary ones.
  int mode = 1;
  int getScrollBarMode() override { return mode; }
};

TEST_F(DynamicScrollBars, TheViewportFollowsTheDefaultLooksMode) {
  ModeLook look;
  juce::LookAndFeel::setDefaultLookAndFeel(&look);
  juce::Component content;
  content.setSize(1000, 1000);
  struct Case {
    int mode;
    // Overlay comes between two ordinary cases, so the switch is tested in both directions on one
    // viewport.
    bool overlay;
  } cases[] = {{1, false}, {0, true}, {1, false}};
  PatcherViewport port(nullptr);
  port.setSize(300, 200);
  port.setViewedComponent(&content, false);
  for (const Case &c : cases) {
    look.mode = c.mode;
    // Changing the field tells no one; this call makes the viewport read the mode again.
    port.sendLookAndFeelChange();
    EXPECT_EQ(port.isDynamicScrollingEnabled(), c.overlay) << c.mode;
    EXPECT_EQ(port.getMaximumVisibleWidth() == 300, c.overlay) << "overlay bars take no room";
    if (c.overlay) {
      EXPECT_TRUE(port.getVerticalScrollBarVisibleOrLatentlyVisible());
      // The bar is 11 thick, so in a port of 300 x 200 it starts at 300 - 11 = 289 and ends at 200
      // - 11 = 189, above the horizontal one.
      EXPECT_EQ(port.getVerticalScrollBar().getBounds(), juce::Rectangle<int>(289, 0, 11, 189));
      EXPECT_EQ(port.getHorizontalScrollBar().getBounds(), juce::Rectangle<int>(0, 189, 289, 11));
      // Scrolling moves the content; the bar stays where it lies.
      port.setViewPosition(0, 100);
      EXPECT_EQ(port.getViewPositionY(), 100);
      EXPECT_EQ(port.getVerticalScrollBar().getBounds(), juce::Rectangle<int>(289, 0, 11, 189));
    } else {
      EXPECT_TRUE(port.getVerticalScrollBar().isVisible());
      // An ordinary bar takes 15 of the 300 units from the content.
      EXPECT_EQ(port.getMaximumVisibleWidth(), 285);
    }
  }
  port.setViewedComponent(nullptr, false);
  // The look is a local object, so it must stop being the default before it goes out of scope.
  juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

}  // namespace
