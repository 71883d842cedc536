// The find bar over a view: results of a search of the patcher and its
// subpatchers, stepping, Return, Done, the subpatcher line and locked views.
#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "graphics/jpopupmenu_juce.h"
#include "patcher/accessors.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_read_fixture.h"
#include "patcherview/overlays.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/patcherview_messages.h"
#include "toolwindows/findcomponent.h"
#include "ui/patcherframe.h"

using namespace doc_test;
using qor_view::PatcherComponent;

namespace {

// The text goes into the JSON unescaped, so it must not contain quotes or backslashes.
std::string objbox(const std::string &id, const std::string &text, int y = 10) {
  return "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"" + id + "\",\"text\":\"" + text +
         "\",\"patching_rect\":[10," + std::to_string(y) + ",80,20]}}";
}

// inner is a complete patcher document, such as document() returns; it is embedded as the box's
// own patcher.
std::string subbox(const std::string &id, int x, const std::string &inner) {
  return box("doc_sub", id, x, "\"embedded\":" + inner);
}

// Runs queued work now, without a running event loop. The queue throttle is raised for one tick
// and then set back to the value it had.
void settle() {
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

// Each test builds a patcher from JSON, opens a view with a frame and drives the find bar by
// sending the view the messages the bar sends. Searching is queued, so results are valid only
// after settle().
class FindTest : public DocTest {
 protected:
  void TearDown() override {
    // Views are freed before the patcher they show, and what is still queued is run last.
    for (t_object *v : views_) object_free(v);
    if (p_) object_free(p_);
    settle();
  }
  // The patcher of the document and an unlocked view of it with a frame.
  t_patcherview *open(const std::string &json) {
    p_ = patcher_from_json(json);
    EXPECT_NE(p_, nullptr);
    return framed_view(p_, false);
  }
  // Makes a view by class name, with the patcher and an empty name as arguments. The locked state
  // and the size are set before the frame is made. The view is remembered in views_, so TearDown
  // frees it and a test must not.
  t_patcherview *framed_view(t_jpatcher *p, bool locked) {
    t_atom av[2];
    atom_setobj(&av[0], p);
    atom_setsym(&av[1], gensym(""));
    auto *v = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
    EXPECT_NE(v, nullptr);
    v->v_locked = locked;
    patcherview_getsurface((t_object *)v)->setSize(600, 400);
    patcherview_makeframe(v);
    views_.push_back((t_object *)v);
    return v;
  }
  // Needs a view that has been given a frame; the cast is dereferenced without a check.
  static FindComponent &bar(t_patcherview *v) {
    return *dynamic_cast<FindComponent *>(((PatcherFrameComponent *)v->v_framecomponent)->getFindBar());
  }
  // Types the text as the bar does and lets the queued search run.
  static void search(t_patcherview *v, const char *text) {
    object_method(v, gensym("setfindtext"), (void *)text);
    object_method(v, gensym("findtextchanged"));
    settle();
  }
  static std::vector<std::string> lines(t_patcherview *v) {
    return {bar(v).result1Label().getText().toStdString(), bar(v).result2Label().getText().toStdString()};
  }
  // Gives the box ids in selection order, which is enough here since stepping selects one box at a
  // time.
  static std::vector<std::string> selected(t_patcherview *v) {
    std::vector<std::string> out;
    PatcherComponent *s = patcherview_getsurface((t_object *)v);
    for (int i = 0; i < s->boxSelection.getNumSelected(); i++)
      out.push_back(((t_jbox *)s->boxSelection.getSelectedItem(i)->getObject())->b_id->s_name);
    return out;
  }
  t_jpatcher *p_ = nullptr;
  std::vector<t_object *> views_;
};

// Text matches by substring: "metro 1" finds both "metro 100" at the top and "metro 1" inside sub.
// The second line gives the match count when one subpatcher has matches, and the number of
// subpatchers when several have.
TEST_F(FindTest, ResultLinesAndButtonsFollowTheMatches) {
  const std::string three = document({objbox("s1", "metro 1"), objbox("s2", "metro 2"), objbox("s3", "metro 3")}, {});
  const std::string one = document({objbox("u1", "metro 4")}, {});
  t_patcherview *v = open(document({objbox("a", "metro 100"), objbox("b", "print"), subbox("sub", 200, three),
                                    subbox("sub2", 300, one)},
                                   {}));
  struct Case {
    const char *text;
    std::vector<std::string> lines;
    bool enabled;
  };
  const Case cases[] = {{"", {"0 matches", ""}, false},
                        {"print", {"1 match", ""}, true},
                        {"metro 1", {"1 match", "(1 in a subpatcher)"}, true},
                        {"metro 2", {"0 matches", "(1 in a subpatcher)"}, false},
                        {"metro", {"1 match", "(2 subpatchers have matches)"}, true},
                        {"nothing", {"0 matches", ""}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    search(v, c.text);
    EXPECT_EQ(lines(v), c.lines);
    EXPECT_EQ(bar(v).nextButton().isEnabled(), c.enabled);
    EXPECT_EQ(bar(v).prevButton().isEnabled(), c.enabled);
  }
}

TEST_F(FindTest, ThreeMatchesOnlyInOneSubpatcherOpenItAndSearchThere) {
  const std::string three = document({objbox("s1", "metro 1"), objbox("s2", "metro 2"), objbox("s3", "metro 3")}, {});
  t_patcherview *v = open(document({objbox("a", "print"), subbox("sub", 200, three)}, {}));
  search(v, "metro");
  EXPECT_EQ(lines(v), (std::vector<std::string>{"0 matches", "(3 in a subpatcher)"}));
  t_jpatcher *sub = (t_jpatcher *)jbox_get_object(box_by_id(p_, "sub"));
  ASSERT_NE(sub, nullptr);
  // This edition locks every view; the subpatcher's view is made unlocked
  // here so that the search can run in it.
  t_patcherview *inner = framed_view(sub, false);
  // With a single candidate the click goes straight to its view, shows the bar there and hands
  // over the search text.
  object_method(v, gensym("findresults2clicked"), (void *)0, (void *)0);  // one subpatcher: no menu
  EXPECT_TRUE(((PatcherFrameComponent *)inner->v_framecomponent)->isFindVisible());
  EXPECT_EQ(bar(inner).getFindText(), juce::String("metro"));
  // The search in the subpatcher's view is queued like any other, so its lines can be read only
  // after this.
  settle();
  EXPECT_EQ(lines(inner), (std::vector<std::string>{"3 matches", ""}));
  EXPECT_EQ(inner->v_findcount1, 3);
}

TEST_F(FindTest, TwoSubpatchersAreOfferedInAMenuWithTheirCounts) {
  const std::string two = document({objbox("s1", "metro 1"), objbox("s2", "metro 2")}, {});
  const std::string one = document({objbox("u1", "metro 4")}, {});
  t_patcherview *v = open(document({subbox("sub", 200, two), subbox("sub2", 300, one)}, {}));
  search(v, "metro");
  // The menu belongs to the caller, which destroys it once the items have been copied out.
  t_jpopupmenu *menu = patcherview_findsubpatchermenu(v);
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> items;
  for (juce::PopupMenu::MenuItemIterator it(menu->menu); it.next();)
    items.push_back(std::to_string(it.getItem().itemID) + " " + it.getItem().text.toStdString());
  jpopupmenu_destroy(menu);
  std::sort(items.begin(), items.end());
  ASSERT_EQ(items.size(), 2u) << ::testing::PrintToString(items);
  // Which subpatcher comes first is left open, so the test finds the item with two matches and
  // compares the endings of both, 12 and 10 characters long.
  const bool firstIsTwo = items[0].find(" (2 matches)") != std::string::npos;
  EXPECT_EQ(items[firstIsTwo ? 0 : 1].substr(items[firstIsTwo ? 0 : 1].size() - 12), " (2 matches)");
  EXPECT_EQ(items[firstIsTwo ? 1 : 0].substr(items[firstIsTwo ? 1 : 0].size() - 10), " (1 match)");
  EXPECT_EQ(items[0].substr(0, 2), "1 ");  // ids are the positions plus one
  EXPECT_EQ(items[1].substr(0, 2), "2 ");
  // Without a display no item is chosen: nothing opens.
  object_method(v, gensym("findresults2clicked"), (void *)0, (void *)0);
  // The subpatcher still has no view, so the click opened none.
  EXPECT_EQ(jpatcher_getfirstview((t_jpatcher *)jbox_get_object(box_by_id(p_, "sub"))), nullptr);
}

TEST_F(FindTest, StepsWrapAndAShorterSearchKeepsTheIndexUntilItIsBackInside) {
  t_patcherview *v = open(
      document({objbox("a", "metro 1", 10), objbox("b", "metro 2", 50), objbox("c", "metro 3", 90)}, {}));
  search(v, "metro");
  ASSERT_EQ(v->v_findcount1, 3);
  // Filled from the view's own list, so the test does not assume that matches come in the order a,
  // b, c.
  std::vector<std::vector<std::string>> match;  // each match as a selection, in the list's order
  for (int i = 0; i < 3; i++) match.push_back({atom_getsym(&((t_atom *)v->v_findresults1)[i])->s_name});
  // -1 means that no match has been stepped to yet, which is why the first next lands on 0.
  EXPECT_EQ(v->v_findindex, -1);
  object_method(v, gensym("findnextclicked"));  // the first next selects match 0
  EXPECT_EQ(selected(v), match[0]);
  object_method(v, gensym("findnextclicked"));
  object_method(v, gensym("findnextclicked"));
  EXPECT_EQ(selected(v), match[2]);
  object_method(v, gensym("findnextclicked"));  // past the last: the first
  EXPECT_EQ(selected(v), match[0]);
  object_method(v, gensym("findprevclicked"));  // before the first: the last
  EXPECT_EQ(selected(v), match[2]);
  EXPECT_EQ(v->v_findindex, 2);

  search(v, "metro 2");  // one match; the index stays at 2
  EXPECT_EQ(v->v_findindex, 2);
  object_method(v, gensym("findprevclicked"));  // 1: still past the list, nothing selected anew
  EXPECT_EQ(v->v_findindex, 1);
  EXPECT_EQ(selected(v), match[2]);
  object_method(v, gensym("findprevclicked"));
  EXPECT_EQ(v->v_findindex, 0);
  // With the index back at 0 it lies inside the one-match list, so b is selected at last.
  EXPECT_EQ(selected(v), std::vector<std::string>{"b"});
  search(v, "metro");  // back to three, to the last, then a shorter search: next selects its first
  object_method(v, gensym("findprevclicked"));
  ASSERT_EQ(v->v_findindex, 2);
  // Next recovers at once, unlike previous above, which had to count down from 2: 2 + 1 is past
  // the single match, so the index wraps to 0.
  search(v, "metro 1");
  object_method(v, gensym("findnextclicked"));
  EXPECT_EQ(v->v_findindex, 0);
  EXPECT_EQ(selected(v), std::vector<std::string>{"a"});
  search(v, "metro 3");
  object_method(v, gensym("findnextclicked"));  // 0 + 1 is past one match: wraps to 0
  EXPECT_EQ(v->v_findindex, 0);
  EXPECT_EQ(selected(v), std::vector<std::string>{"c"});
  object_method(v, gensym("findnextclicked"));  // one match: next and previous keep selecting it
  EXPECT_EQ(selected(v), std::vector<std::string>{"c"});
  object_method(v, gensym("findprevclicked"));
  EXPECT_EQ(selected(v), std::vector<std::string>{"c"});
  search(v, "metro 3");
  object_method(v, gensym("findnextclicked"));  // a fresh search of one match, index 0: next wraps to 0
  EXPECT_EQ(selected(v), std::vector<std::string>{"c"});
}

// Return works on the results already held, even if the text has changed since. The new search is
// queued, so the old match flashes first and the list changes only on settle().
TEST_F(FindTest, ReturnFlashesTheHeldMatchesAndQueuesAFreshSearch) {
  t_patcherview *v = open(document({objbox("a", "metro 1", 10), objbox("b", "print", 200)}, {}));
  search(v, "metro");
  PatcherComponent *s = patcherview_getsurface((t_object *)v);
  object_method(v, gensym("setfindtext"), (void *)"print");  // typed, not yet searched
  object_method(v, gensym("findreturnkeypressed"));
  ASSERT_NE(s->getCurrentTinge(), nullptr);
  double x, y, w, h;
  s->getCurrentTinge()->getBoundsCanvasRelative(x, y, w, h);
  // Box "a" has its top at 10, and 10 - 4 = 6. Box "b" at 200 would give 196, so the value also
  // tells which of the two was flashed.
  EXPECT_EQ(y, 6);  // the held match "a", grown by four
  EXPECT_EQ(lines(v)[0], "1 match");
  // Still the old result: the fresh search has been queued but has not run.
  EXPECT_EQ(atom_getsym(&((t_atom *)v->v_findresults1)[0]), gensym("a"));
  settle();
  EXPECT_EQ(atom_getsym(&((t_atom *)v->v_findresults1)[0]), gensym("b"));
}

TEST_F(FindTest, ShowingAndDoneFollowTheFrameAndLockedViewsSearchNothing) {
  t_patcherview *v = open(document({objbox("a", "metro 1")}, {}));
  auto *frame = (PatcherFrameComponent *)v->v_framecomponent;
  // One message that carries the text, shows the bar and queues the search.
  object_method(v, gensym("executefind"), (void *)"metro");
  EXPECT_TRUE(frame->isFindVisible());
  EXPECT_EQ(v->v_findflags[0], 1);
  settle();
  EXPECT_EQ(lines(v)[0], "1 match");
  object_method(v, gensym("finddoneclicked"));
  EXPECT_FALSE(frame->isFindVisible());
  EXPECT_EQ(v->v_findflags[0], 0);

  // A second view of the same patcher, so only the lock differs from the case above.
  t_patcherview *locked = framed_view(p_, true);
  auto *lockedframe = (PatcherFrameComponent *)locked->v_framecomponent;
  object_method(locked, gensym("executefind"), (void *)"metro");
  EXPECT_FALSE(lockedframe->isFindVisible());
  object_method(locked, gensym("setfindtext"), (void *)"metro");
  // Calls the queue function directly to show that the search itself refuses a locked view. The
  // label stays empty, while a search that finds nothing would write "0 matches".
  patcherview_findqfn(locked);
  EXPECT_EQ(locked->v_findcount1, 0);
  EXPECT_EQ(lines(locked)[0], "");
  patcherview_find(locked);  // no find master
  EXPECT_FALSE(lockedframe->isFindVisible());
}

// A minimal find master: willing is what it replies when asked whether the bar may be shown.
struct master {
  t_object ob;
  int32_t willing;
};
// The reply goes through the pointer, not the return value, and its type has to match the 32-bit
// integer the view passes.
void master_showfind(master *m, int32_t *out) { *out = m->willing; }
t_qor_int master_enableselectall(master *) { return 0; }

TEST_F(FindTest, ALockedViewShowsTheBarOnlyForAWillingFindMaster) {
  // Built by a lambda in a static initializer, so the class is registered only once per process.
  static t_class *c = [] {
    t_class *k = class_new("findtest_master", nullptr, nullptr, sizeof(master), nullptr, 0);
    class_addmethod(k, QOR_METHOD(master_showfind), "showfind", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(master_enableselectall), "find_enableselectall", A_CANT, 0);
    return k;
  }();
  p_ = patcher_from_json(document({objbox("a", "metro 1")}, {}));
  t_patcherview *v = framed_view(p_, true);
  auto *m = (master *)object_alloc(c);
  object_attr_setobj(v, gensym("findmaster"), &m->ob);
  auto *frame = (PatcherFrameComponent *)v->v_framecomponent;
  // The master is set but not yet willing, so having one is not enough to show the bar.
  patcherview_find(v);
  EXPECT_FALSE(frame->isFindVisible());
  m->willing = 1;
  patcherview_find(v);
  EXPECT_TRUE(frame->isFindVisible());
  // The button still exists as an object; having no parent component means it was not placed in
  // the bar.
  EXPECT_EQ(bar(v).selectAllButton().getParentComponent(), nullptr);  // the master offers no select-all
  EXPECT_EQ(v->v_findflags[0], 1);
  // In this run the second flag is 1 while the bar is shown for the master, and Done clears it.
  EXPECT_EQ(v->v_findflags[1], 1);
  object_method(v, gensym("finddoneclicked"));
  EXPECT_EQ(v->v_findflags[1], 0);
  object_free(m);
}

}  // namespace
