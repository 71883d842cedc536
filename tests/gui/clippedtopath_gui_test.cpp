// A component shown through a round outline: a click inside the outline
// reaches the content through the holder's windowless peer; one in a corner
// of the bounds, outside the outline, reaches what lies below.
#include "gui_fixture.h"
#include "ui/clippedtopath.h"

namespace {

struct Clicked : juce::Component {
  int presses = 0;
  juce::Point<int> last;
  void mouseDown(const juce::MouseEvent &e) override {
    ++presses;
    last = e.getPosition();
  }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::red); }
};

TEST(ClippedToPathOnScreen, AClickInsideThePathReachesTheContentAndOneOutsideWhatLiesBelow) {
  juce::Component window;
  window.setOpaque(true);
  window.setBounds(100, 100, 300, 300);
  Clicked below, content;
  window.addAndMakeVisible(below);
  below.setBounds(window.getLocalBounds());
  ClippedToPathComponent clipped;
  window.addAndMakeVisible(clipped);
  clipped.setBounds(50, 50, 200, 200);
  clipped.setContentComponent(&content);
  juce::Path circle;
  circle.addEllipse(0, 0, 200, 200);
  clipped.setClippingPath(circle);
  ASSERT_TRUE(clipped.getHolderPeer());
  EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 200, 200));
  window.addToDesktop(0);
  window.setVisible(true);
  ASSERT_TRUE(gui_test::run_until([&] { return window.isShowing(); }));
  // The holder's peer stands at the clipped component's place.
  EXPECT_EQ(clipped.getHolderPeer()->getBounds(), clipped.getScreenBounds());
  EXPECT_TRUE(content.isShowing());

  gui_test::move_to({100 + 50 + 100, 100 + 50 + 120});
  gui_test::xdotool("click 1");
  ASSERT_TRUE(gui_test::run_until([&] { return content.presses == 1; }));
  EXPECT_EQ(content.last, juce::Point<int>(100, 120));
  EXPECT_EQ(below.presses, 0);

  gui_test::move_to({100 + 50 + 5, 100 + 50 + 5});
  gui_test::xdotool("click 1");
  ASSERT_TRUE(gui_test::run_until([&] { return below.presses == 1; }));
  EXPECT_EQ(content.presses, 1);
  EXPECT_EQ(below.last, juce::Point<int>(55, 55));

  // A content repaint reaches the clipped component; its picture shows the content.
  const juce::Image shot = clipped.createComponentSnapshot(clipped.getLocalBounds());
  EXPECT_EQ(shot.getPixelAt(100, 100), juce::Colours::red);
  clipped.setContentComponent(nullptr);
}

}  // namespace
