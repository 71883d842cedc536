// The MIDI objects' port menu shown on the virtual screen at the pointer:
// its items in order, where it opens, and what choosing or dismissing it
// leaves in the current port.
#include <string>
#include <vector>

#include "core/objects/symbol.h"
#include "graphics/jpopupmenu.h"
#include "gui_fixture.h"
#include "internals/sysmidi.h"
#include "kernel_fixture.h"

namespace {

using namespace gui_test;

std::vector<std::string> s_highlighted;

void on_item(void *, const char *text, t_qor_int, t_qor_int, t_qor_int, t_qor_int, void *) {
  s_highlighted.push_back(text ? text : "");
}

// Three input ports of no driver, made once.
std::vector<t_sysmidi_port *> ports() {
  static std::vector<t_sysmidi_port *> made = [] {
    sysmidi_init();  // no driver folder here: the manager alone
    std::vector<t_sysmidi_port *> v;
    for (const char *name : {"gui_a", "gui_b", "gui_c"})
      v.push_back(sysmidi_createport(sysmidi_uniqueid(), 0, gensym(name), nullptr, 1, SYSMIDI_PORT_ENABLED));
    return v;
  }();
  return made;
}

struct Shown {
  juce::Rectangle<int> bounds;
  std::vector<std::string> items;  // the texts highlighted, item by item (separators left out)
  std::string failure;
};

// Pops the menu up with the pointer at `at`, hovers every item, then clicks
// the item of that text (none: a click outside dismisses the menu).
t_qor_int pop_and_choose(t_qor_int flags, t_sysmidi_port **current, juce::Point<int> at, const std::string &choose,
                           juce::Component &outside, Shown &shown) {
  move_to(at);
  s_highlighted.clear();
  jpopupmenu_setitemcallback(on_item, nullptr);
  int child = 0, target = -1;
  size_t reports = 0;
  juce::uint32 since = 0, moved = 0;
  bool clicked = false;
  Stepper stepper([&] {
    juce::Component *w = shown_window();
    if (!w) return true;
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (!since) {
      since = now;
      shown.bounds = w->getBounds();
    }
    if (now - since > 20000) {
      shown.failure = "timed out";
      jpopupmenu_closeall();
      return false;
    }
    if (now - since < 400) return true;  // the item under the pointer is reported first
    if (child < w->getNumChildComponents()) {
      if (!moved) {
        move_to(w->getChildComponent(child)->getScreenBounds().getCentre());
        moved = now;
        reports = s_highlighted.size();
      } else if (s_highlighted.size() > reports || now - moved > 400) {
        // The item highlighted now; one highlighted already reports nothing
        // new, and a separator keeps the item before it.
        const std::string text = s_highlighted.empty() ? "" : s_highlighted.back();
        if (!text.empty() && (shown.items.empty() || shown.items.back() != text)) {
          shown.items.push_back(text);
          if (text == choose) target = child;
        }
        ++child;
        moved = 0;
      }
      return true;
    }
    if (!clicked || now - moved > 2000) {  // a click lost on a loaded machine is made again
      move_to(target >= 0 ? w->getChildComponent(target)->getScreenBounds().getCentre()
                          : outside.getScreenBounds().getCentre());
      xdotool("mousedown 1 sleep 0.15 mouseup 1");
      clicked = true;
      moved = now;
    }
    return true;
  });
  const t_qor_int result = sysmidi_inputdialog(nullptr, flags, current);
  jpopupmenu_setitemcallback(nullptr, nullptr);
  return result;
}

class PortMenuOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(juce::Process::isForegroundProcess());
    ports_ = ports();
    ASSERT_EQ(sysmidi_numinports(), 3);
  }
  std::vector<t_sysmidi_port *> ports_;
  FocusWindow focus_;
};

TEST_F(PortMenuOnScreen, ChannelFormOffersAllDevicesThenThePortsAndOpensAtTheCurrentOne) {
  const struct {
    int current;  // index, -1 for none
    const char *choose;
    t_qor_int result;
    int chosen;  // index after, -1 for none
    int top;     // the menu's top, from the pointer's height
  } cases[] = {
      {1, "gui_c", 1, 2, -12 * 2},
      {2, "All Devices by Channel", 1, -1, -12 * 3},
      {-1, "gui_a", 1, 0, 0},
      {0, "", 0, 0, -12 * 1},  // dismissed: the port is kept
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.choose);
    t_sysmidi_port *current = c.current < 0 ? nullptr : ports_[c.current];
    Shown shown;
    const juce::Point<int> at(400, 500);
    EXPECT_EQ(pop_and_choose(0, &current, at, c.choose, focus_, shown), c.result);
    EXPECT_EQ(shown.failure, "");
    EXPECT_EQ(shown.items, (std::vector<std::string>{"All Devices by Channel", "gui_a", "gui_b", "gui_c"}));
    EXPECT_EQ(current, c.chosen < 0 ? nullptr : ports_[c.chosen]);
    EXPECT_EQ(shown.bounds.getX(), at.x - 50);
    EXPECT_NEAR(shown.bounds.getY(), at.y + c.top, 1);  // the toolkit opens it below a 1 x 1 area
  }
}

TEST_F(PortMenuOnScreen, SinglePortFormListsOnlyThePorts) {
  t_sysmidi_port *current = ports_[2];
  Shown shown;
  const juce::Point<int> at(420, 520);
  EXPECT_EQ(pop_and_choose(1, &current, at, "gui_b", focus_, shown), 1);
  EXPECT_EQ(shown.failure, "");
  EXPECT_EQ(shown.items, (std::vector<std::string>{"gui_a", "gui_b", "gui_c"}));
  EXPECT_EQ(current, ports_[1]);
  EXPECT_EQ(shown.bounds.getX(), at.x - 50);
  EXPECT_NEAR(shown.bounds.getY(), at.y - 12 * 2, 1);
}

}  // namespace
