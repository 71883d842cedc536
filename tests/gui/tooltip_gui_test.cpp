// The tracking tooltip window on the virtual screen: the pointer's arrival
// wakes its timer, and a tip the timer shows after the delay goes when the
// pointer moves; tracking hides a shown tip and a tracked tip follows the
// pointer; tips are dark text on a light fill, and a long one wraps within
// the screen.
#include <algorithm>
#include <map>

#include "gui_fixture.h"
#include "graphics/qor_lookandfeel.h"
#include "patcherview/patcherview.h"
#include "patcherview/tooltipwindow.h"

namespace {

using qor_view::TrackingTooltipWindow;

// A window with a child that has a tip, and one inside it without.
struct TipWindow : juce::Component {
  struct Tipped : juce::Component, juce::SettableTooltipClient {};
  Tipped tipped;
  juce::Component inner;
  TipWindow() {
    tipped.setTooltip("cutoff");
    addAndMakeVisible(tipped);
    tipped.addAndMakeVisible(inner);
    tipped.setBounds(20, 20, 100, 40);
    inner.setBounds(10, 10, 20, 20);
    setOpaque(true);
    addToDesktop(0);
    setBounds(100, 100, 300, 200);
    setVisible(true);
  }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

TEST(TrackingTooltipOnScreen, TheTimersTipComesAfterTheDelayAndGoesWhenThePointerMoves) {
  TipWindow w;
  TrackingTooltipWindow tips(nullptr, 300);
  gui_test::run_until([] { return false; }, 200);
  gui_test::move_to({135, 135});  // on the child without a tip, inside the one with
  // The pointer's events wake the ticker (a look at the pointer before them
  // would hold them in the display connection's queue).
  EXPECT_TRUE(gui_test::run_until([&] { return tips.isTicking(); }));
  EXPECT_EQ(tips.getTooltipComponent(), &w.tipped);
  EXPECT_TRUE(gui_test::run_until([&] { return tips.isVisible(); }));
  gui_test::move_to({140, 138});
  EXPECT_TRUE(gui_test::run_until([&] { return !tips.isVisible(); }));
  gui_test::move_to({350, 280});  // on the window, off the tipped child
  gui_test::run_until([] { return false; }, 200);
  EXPECT_EQ(tips.getTooltipComponent(), nullptr);
}

TEST(TrackingTooltipOnScreen, TrackingHidesAShownTipAndATrackedTipFollowsThePointer) {
  TipWindow w;
  TrackingTooltipWindow tips(nullptr, 700);
  tips.displayTip({400, 400}, "other");
  ASSERT_TRUE(tips.isVisible());
  tips.startTracking();
  EXPECT_FALSE(tips.isVisible());
  gui_test::move_to({190, 150});
  gui_test::run_until([] { return false; }, 100);
  tips.trackMouse(&w.tipped);
  ASSERT_TRUE(tips.isVisible());
  const juce::Rectangle<int> first = tips.getScreenBounds();
  gui_test::move_to({130, 130});  // up and left, off the tip below the pointer
  gui_test::run_until([] { return false; }, 300);
  EXPECT_TRUE(tips.isVisible());  // a move no longer hides it
  tips.trackMouse(&w.tipped);
  EXPECT_EQ(tips.getScreenBounds().getPosition() - first.getPosition(), juce::Point<int>(-60, -20));
  tips.stopTracking();
  EXPECT_FALSE(tips.isVisible());
}

float brightness(juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

TEST(TrackingTooltipOnScreen, ATipIsDarkTextOnALightFillAndALongOneWrapsWithinTheScreen) {
  patcherview_initjuce();
  TrackingTooltipWindow tips(nullptr, 700);
  tips.setLookAndFeel(patcherview_lookandfeel());  // as the application's shared window
  juce::String words, path;  // many words, and one word longer than the screen is wide
  for (int i = 0; i < 120; i++) words << "resonance ";
  for (int i = 0; i < 40; i++) path << "/resonance";
  const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
  for (const juce::String &tip : {words, path})
  for (const juce::Point<int> at : {juce::Point<int>(20, 20), juce::Point<int>(screen.getRight() - 5, 300)}) {
    tips.displayTip(at, tip);
    ASSERT_TRUE(tips.isVisible());
    const juce::Rectangle<int> shown = tips.getScreenBounds();
    EXPECT_TRUE(screen.contains(shown)) << shown.toString().toStdString();
    EXPECT_LE(shown.getWidth(), 420);
    EXPECT_GT(shown.getHeight(), 40);  // several lines
    tips.hideTip();
  }
  tips.displayTip({300, 300}, "cutoff frequency");
  ASSERT_TRUE(tips.isVisible());
  const juce::Image image = tips.createComponentSnapshot(tips.getLocalBounds());
  std::map<juce::uint32, int> counts;  // the fill is the commonest colour, the text the darkest
  float darkest = 255;
  for (int y = 0; y < image.getHeight(); y++)
    for (int x = 0; x < image.getWidth(); x++) {
      counts[image.getPixelAt(x, y).getARGB()]++;
      darkest = std::min(darkest, brightness(image.getPixelAt(x, y)));
    }
  const juce::Colour fill(
      std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })->first);
  EXPECT_GT(brightness(fill), 200) << fill.toDisplayString(true);
  EXPECT_LT(darkest, 80);
}

}  // namespace
