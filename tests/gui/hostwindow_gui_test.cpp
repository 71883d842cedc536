// A component added as a child window of a native window: the holder sits
// at the component's bounds inside the parent's content, follows them, and
// goes when the component is hidden.
#include "gui_fixture.h"
#include "ui/hostwindow_association.h"

#include "x_window.h"

namespace {

using gui_test::Geometry;
using gui_test::geometry;
using gui_test::native;

TEST(HostWindowOnScreen, AddAsChildWindowPutsTheHolderAtTheComponentsBoundsInItsParent) {
  juce::Component host;
  host.setOpaque(true);
  host.setBounds(100, 100, 600, 400);
  host.addToDesktop(0);
  host.setVisible(true);
  ASSERT_TRUE(gui_test::run_until([&] { return host.isShowing(); }));
  EXPECT_EQ(AddAsChildWindow(nullptr, host.getPeer()->getNativeHandle()), nullptr);
  juce::Component device;
  device.setBounds(10, 20, 300, 100);
  device.setVisible(true);
  juce::Component::SafePointer<juce::Component> holder = AddAsChildWindow(&device, host.getPeer()->getNativeHandle());
  ASSERT_TRUE(holder && holder->getPeer());
  gui_test::run_until([] { return false; }, 100);
  Geometry g = geometry(native(holder));
  EXPECT_EQ(g.parent, native(&host));
  EXPECT_EQ(g.x, 10);
  EXPECT_EQ(g.y, 20);
  EXPECT_EQ(g.w, 300u);
  EXPECT_EQ(g.h, 100u);
  EXPECT_EQ(device.getBounds(), juce::Rectangle<int>(0, 0, 300, 100));
  EXPECT_EQ(device.getParentComponent(), holder.getComponent());
  device.setBounds(30, 45, 200, 80);
  gui_test::run_until([] { return false; }, 100);
  g = geometry(native(holder));
  EXPECT_EQ(g.x, 30);
  EXPECT_EQ(g.y, 45);
  EXPECT_EQ(g.w, 200u);
  EXPECT_EQ(device.getPosition(), juce::Point<int>(0, 0));
  juce::Component loose;
  EXPECT_FALSE(DisassociateFromParent(&loose));  // no window: nothing to detach
  device.setVisible(false);
  EXPECT_TRUE(gui_test::run_until([&] { return holder == nullptr; }));
  EXPECT_EQ(device.getParentComponent(), nullptr);
}

}  // namespace
