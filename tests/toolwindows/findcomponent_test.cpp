// The find bar off the desktop: the search field's width from the room left by
// the buttons, the places of its children, and the messages its find master
// hears (none without a master).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "toolwindows/findcomponent.h"

namespace {

// One log for the whole process, shared by the recording handlers and the tests. It outlives a
// test, so a test clears it before it reads results.
std::vector<std::string> &heard() {
  static std::vector<std::string> h;
  return h;
}

struct Master {
  t_object ob;
};

// The position in this array is the template index of record, and new_master pairs fns[i] with
// kFindMessages[i]. A new message needs an entry at the same place in both arrays and a higher
// loop bound there.
const char *const kFindMessages[] = {"findselectallclicked", "findnextclicked",     "findprevclicked",
                                     "finddoneclicked",      "findtextchanged",     "findreturnkeypressed"};

// A handler is not told which message called it, so each message gets its own instantiation and
// the index supplies the name: record<1> logs "findnextclicked".
template <int I>
void record(Master *) {
  heard().push_back(kFindMessages[I]);
}

// The position arrives as doubles and is cut to whole pixels, so 12.0 and 30.0 become "results 12
// 30" and compare equal to text built from integer screen bounds.
void record_result(Master *, double x, double y) { heard().push_back("results " + std::to_string((int)x) + " " + std::to_string((int)y)); }

// A find master that records every message it is sent, by name.
t_object *new_master() {
  // The static initialiser registers the class on the first call. Later calls only allocate
  // another instance, which the caller releases with object_free.
  static t_class *c = [] {
    t_class *k = class_new("findcomponent_test_master", (method) + []() -> void * { return nullptr; }, nullptr,
                           sizeof(Master), nullptr, 0);
    const method fns[] = {(method)record<0>, (method)record<1>, (method)record<2>,
                          (method)record<3>, (method)record<4>, (method)record<5>};
    for (int i = 0; i < 6; ++i) class_addmethod(k, fns[i], kFindMessages[i], A_CANT, 0);
    class_addmethod(k, (method)record_result, "findresults1clicked", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return (t_object *)object_alloc(c);
}

struct FindBar : ::testing::Test {
  // A fixture member, so the toolkit is running before a test body builds its first component and
  // stops after the last one is gone.
  juce::ScopedJuceInitialiser_GUI toolkit;

  // Button::triggerClick and the text editor's change notice are posted as messages, not called at
  // once. Twenty short runs of the dispatch loop let them arrive; without this the log would be
  // read too early.
  static void pump() {
    for (int i = 0; i < 20; ++i) juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
  }
  // Button widths are measured rather than written down, so the cases don't depend on the font
  // that sizes them.
  static int buttonsWidth(FindComponent &f) {
    return f.selectAllButton().getWidth() + f.nextButton().getWidth() + f.prevButton().getWidth() +
           f.doneButton().getWidth();
  }
};

TEST_F(FindBar, TheSearchFieldTakesAThirdOfTheRoomWithinItsBounds) {
  // The field takes a third of the room, rounded down and held between 100 and 250: 668 / 3 gives
  // 222, 299 / 3 gives 99 and is raised to 100, 753 / 3 gives 251 and is cut to 250. No room at
  // all still gives 100.
  const struct {
    int available, want;
  } cases[] = {{668, 222}, {299, 100}, {300, 100}, {450, 150}, {752, 250}, {753, 250}, {2000, 250}, {0, 100}};
  for (bool selectAll : {true, false}) {
    FindComponent bar(selectAll);
    bar.setSize(900, 26);
    const int buttons = buttonsWidth(bar);
    ASSERT_GT(buttons, 0);
    for (const auto &c : cases) {
      // Turns the layout sum around: the room is the bar's width less 32 and the buttons. With
      // buttons of 200 in total, a room of 450 needs a bar of 682 and gives a field of 150.
      const int w = c.available + 32 + buttons;
      bar.setSize(w, 26);
      EXPECT_EQ(bar.searchField().getWidth(), c.want) << c.available << " select all " << selectAll;
      EXPECT_EQ(bar.searchField().getHeight(), 22);
      const auto &done = bar.doneButton();
      // The row is placed from the right edge leftwards with gaps of 4. Heights of 20 and 22 are
      // centred in the 26 of the bar, hence the tops at 3 and 2.
      EXPECT_EQ(done.getX(), w - 4 - done.getWidth());
      EXPECT_EQ(done.getY(), 3);
      EXPECT_EQ(bar.searchField().getRight(), done.getX() - 4);
      EXPECT_EQ(bar.searchField().getY(), 2);
      EXPECT_EQ(bar.nextButton().getRight(), bar.searchField().getX() - 4);
      EXPECT_EQ(bar.prevButton().getRight(), bar.nextButton().getX() - 4);
      EXPECT_EQ(bar.selectAllButton().getRight(), bar.prevButton().getX() - 4);
      EXPECT_EQ(bar.nextButton().getHeight(), 20);
    }
  }
  EXPECT_EQ(FindComponent::searchFieldWidth(668), 222);
}

TEST_F(FindBar, HidingSelectAllKeepsTheFieldWidthAndTheResultLabelsFitTheirText) {
  FindComponent bar(true);
  bar.setSize(800, 26);
  const int before = bar.searchField().getWidth();
  bar.setSelectAllVisible(false);
  bar.setSize(800, 26);
  // The size is the same as before, and a JUCE component is not laid out again for an unchanged
  // size, so the layout is run by hand.
  bar.resized();
  EXPECT_EQ(bar.searchField().getWidth(), before);
  // Hiding takes the button out of the bar's children instead of just making it invisible, so its
  // parent is the thing to check.
  EXPECT_EQ(bar.selectAllButton().getParentComponent(), nullptr);
  bar.setSelectAllVisible(true);
  EXPECT_EQ(bar.selectAllButton().getParentComponent(), &bar);

  bar.setFindResult1Text("3 found");
  bar.setFindResult2Text("1 in subpatchers");
  const auto &one = bar.result1Label();
  EXPECT_EQ(one.getPosition(), juce::Point<int>(4, 2));
  EXPECT_EQ(one.getHeight(), 22);
  EXPECT_EQ(one.getWidth(), one.getFont().getStringWidth("3 found") + 22 + 6);
  // The first label starts at 4, so its width plus 4 is its right edge: the second label follows
  // with no gap.
  EXPECT_EQ(bar.result2Label().getX(), one.getWidth() + 4);
  EXPECT_TRUE(bar.result2Label().getFont().isUnderlined());
}

// In a narrow bar the second result line stops short of "Select All".
TEST_F(FindBar, TheSecondResultLabelEndsBeforeSelectAll) {
  FindComponent bar(true);
  bar.setSize(520, 26);
  bar.setFindResult1Text("12 matches");
  bar.setFindResult2Text("(3 subpatchers have matches)");
  EXPECT_LE(bar.result2Label().getRight(), bar.selectAllButton().getX() - 4);
  EXPECT_GT(bar.result2Label().getWidth(), 0);
  bar.setSize(1200, 26);  // with room it fits its text again
  EXPECT_EQ(bar.result2Label().getWidth(),
            bar.result2Label().getFont().getStringWidth("(3 subpatchers have matches)") + 22 + 6);
}

TEST_F(FindBar, EnablementAndActivationAndFlags) {
  FindComponent bar(true);
  bar.setSize(800, 26);
  bar.setFindEnablement(false);
  EXPECT_FALSE(bar.nextButton().isEnabled());
  EXPECT_FALSE(bar.prevButton().isEnabled());
  EXPECT_FALSE(bar.selectAllButton().isEnabled());
  // Done stays enabled so that the bar can be closed when there is nothing to find.
  EXPECT_TRUE(bar.doneButton().isEnabled());
  bar.setFindText("needle");
  bar.activateFind(true);
  EXPECT_TRUE(bar.isVisible());
  // Activating selects the whole text, six characters here, so that typing replaces the previous
  // search.
  EXPECT_EQ(bar.searchField().getHighlightedRegion(), juce::Range<int>(0, 6));
  bar.activateFind(false);
  EXPECT_FALSE(bar.isVisible());
  EXPECT_EQ(bar.getFindFlags(), 0xFFFFu);
  bar.setFindFlags(5);
  EXPECT_EQ(bar.getFindFlags(), 5u);
  EXPECT_EQ(bar.getFindText(), "needle");
}

TEST_F(FindBar, EachActionReachesTheMasterAndNothingWithoutOne) {
  FindComponent bar(true);
  bar.setSize(800, 26);
  // The pump after each step fixes the order of the log. The four clicks may share one because
  // posted messages arrive in the order they were posted.
  const auto act = [&bar] {
    for (juce::Button *b : {(juce::Button *)&bar.selectAllButton(), (juce::Button *)&bar.nextButton(),
                            (juce::Button *)&bar.prevButton(), (juce::Button *)&bar.doneButton()})
      b->triggerClick();
    pump();
    bar.searchField().insertTextAtCaret("x");
    pump();
    bar.searchField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    pump();
    bar.searchField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    pump();
  };
  heard().clear();
  // The first run has no master and must leave the log empty; the same steps are then repeated
  // with one. Escape sends the same message as Done, which is why "finddoneclicked" appears twice
  // below.
  act();
  EXPECT_TRUE(heard().empty());
  t_object *master = new_master();
  bar.setFindMaster(master);
  act();
  EXPECT_EQ(heard(), (std::vector<std::string>{"findselectallclicked", "findnextclicked", "findprevclicked",
                                               "finddoneclicked", "findtextchanged", "findreturnkeypressed",
                                               "finddoneclicked"}));
  heard().clear();
  bar.setFindText("quiet");
  pump();
  EXPECT_TRUE(heard().empty()) << "setting the text tells nobody";
  bar.findComponentLabelClicked(&bar.result1Label());
  ASSERT_EQ(heard().size(), 1u);
  // The master is given the label's bottom left corner in screen coordinates. The message is sent
  // directly, so no pump is needed before reading the log.
  const auto screen = bar.result1Label().getScreenBounds();
  EXPECT_EQ(heard()[0], "results " + std::to_string(screen.getX()) + " " + std::to_string(screen.getBottom()));
  // The bar lets go of the master before it is freed, so it never holds a pointer to a dead
  // object.
  bar.setFindMaster(nullptr);
  object_free(master);
}

}  // namespace
