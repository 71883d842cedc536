// The object explorer without a display: placement near screen edges, tag
// clicks, the count text, the examples folder test, the layout of its sidebar
// window at some widths, zoom limits, the delayed query menu on a driven
// clock and its preferences.
#include "docs/explorer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/receiver/qor_receiver_app.h"
#include "catalogue_fixture.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/command_table.h"
#include "core/objects/linklist.h"
#include "core/runtime/sysmem.h"
#include "graphics/jpopupmenu_juce.h"
#include "core/objects/obex.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "docs/explorer_private.h"
#include "docs/querykind.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"
#include "settings/preferences.h"
#include "timing/systimer.h"

namespace {

using docs_test::DocsTest;

TEST(ExplorerPlacement, BelowAboveOrCutNearTheScreenEdges) {
  const t_rect display{0, 0, 1280, 1000}, window{0, 0, 400, 300};
  // The point is centred on: 640 - 200 gives x 440, while 100 - 200 is raised to 10. Below means
  // 40 under the point; above means ending 50 over it, so 900 - 50 - 300 = 550. Reaching the
  // display's bottom edge exactly, as 660 + 340 does, already counts as no room below.
  const struct {
    double sx, sy;
    t_rect placed;
  } cases[] = {
      {640, 100, {440, 140, 400, 300}},   // below the point, centred
      {100, 100, {10, 140, 400, 300}},    // not left of the display's edge plus 10
      {640, 900, {440, 550, 400, 300}},   // no room below: above
      {640, 330, {440, 370, 400, 300}},   // 330 + 340 < 1000: below
      {640, 660, {440, 310, 400, 300}},   // 660 + 340 = 1000: above
  };
  for (const auto &k : cases) {
    t_rect out{};
    explorer_placement(&window, k.sx, k.sy, &display, &out);
    EXPECT_EQ(out.x, k.placed.x) << k.sx << "," << k.sy;
    EXPECT_EQ(out.y, k.placed.y) << k.sx << "," << k.sy;
    EXPECT_EQ(out.width, k.placed.width);
    EXPECT_EQ(out.height, k.placed.height) << k.sx << "," << k.sy;
  }
  // 500 + 40 + 600 passes the bottom and 500 - 50 - 600 passes the top. The window then stays
  // below the point and shrinks to 450, which leaves 10 free at the bottom edge.
  const t_rect tall{0, 0, 400, 600};
  t_rect out{};
  explorer_placement(&tall, 640, 500, &display, &out);
  EXPECT_EQ(out.y, 540) << "room neither below nor above: below, cut";
  EXPECT_EQ(out.height, 1000 - 540 - 10);
}

TEST(ExplorerText, ItemCountAndExamplesFolderByComponents) {
  char text[64];
  const struct {
    t_qor_int n;
    const char *text;
  } counts[] = {{1, "1 Item"}, {0, "0 Items"}, {2, "2 Items"}, {9999, "9999 Items"}};
  for (const auto &k : counts) {
    explorer_itemcounttext(k.n, text, sizeof text);
    EXPECT_STREQ(text, k.text);
  }
  // A match has to end at a whole path component: "/app/examples-old" begins with the base's text
  // but lies outside it. The base counts as inside itself, its parent does not, and an empty base
  // holds nothing.
  const struct {
    const char *folder, *base;
    t_qor_int inside;
  } paths[] = {{"/app/examples", "/app/examples", 1},     {"/app/examples/synths", "/app/examples", 1},
               {"/app/examples-old", "/app/examples", 0}, {"/app/examples-old/a", "/app/examples", 0},
               {"/app/docs/x", "/app/docs", 1},           {"/app", "/app/examples", 0},
               {"/app/examples", "", 0}};
  for (const auto &k : paths) EXPECT_EQ(explorer_pathisinside(k.folder, k.base), k.inside) << k.folder;
}

class Explorer : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    ASSERT_TRUE(docs_test::load_catalogue());
    x_ = (t_explorer *)object_new_typed(gensym("box"), gensym("explorer"), 0, nullptr);
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override {
    // The view mode is class-wide and read when an explorer is made, so it goes back to icons
    // before the next test's SetUp.
    explorer::statics().savetab = EXPLORER_VIEW_ICON;
    // A test that frees the explorer itself sets x_ to null, so that its fields are not read here.
    if (x_ && x_->patcher) object_free(x_->patcher);
    object_free(x_);
    DocsTest::TearDown();
  }
  // The explorer shown in a sidebar view (no window of its own).
  void show_in_sidebar(double width, double height) {
    // The owner view has to be set before the show, because that is what makes the show build a
    // sidebar view.
    object_attr_setobj(x_, gensym("ownerpatcherview"), &view_->ob);
    view_of_ = (t_object *)object_method(x_, gensym("show"), (void *)1);
    ASSERT_NE(view_of_, nullptr);
    patcherview_set_visible(view_of_, 1);  // as the sidebar shows it
    // Setting the view's rectangle is what lays the boxes out, so a test can resize the explorer
    // in the same way later.
    const t_rect r{0, 0, width, height};
    object_attr_set_rect(view_of_, gensym("rect"), &r);
  }
  // A new explorer in the by-name view, shown in a sidebar.
  void show_by_name_in_sidebar(double width, double height) {
    // The mode is taken up at creation, so the explorer from SetUp is replaced instead of
    // switched.
    explorer::statics().savetab = EXPLORER_VIEW_NAME;
    object_free(x_);
    x_ = (t_explorer *)object_new_typed(gensym("box"), gensym("explorer"), 0, nullptr);
    show_in_sidebar(width, height);
  }
  t_rect rect_of(t_object *box) {
    t_rect r{0, 0, 0, 0};
    jbox_get_rect_for_view(box, view_of_, &r);
    return r;
  }
  // The index into the result is the tag number: 0 is All and 5 is Patchers.
  std::vector<int> tagstates() { return std::vector<int>(x_->tagstate, x_->tagstate + EXPLORER_TAGS_USED); }
  t_explorer *x_ = nullptr;
  t_object *view_of_ = nullptr;
  // As a member it is constructed before SetUp runs and destroyed after TearDown, so the bundles
  // can be found for as long as the explorer exists.
  docs_test::ExternalsOnThePath externals_;
};

TEST_F(Explorer, PlainShiftAndAllTagClicks) {
  EXPECT_EQ(tagstates(), (std::vector<int>{1, 0, 0, 0, 0, 0})) << "All at creation";
  // The rows run in order on one explorer, so each "after" is the state the next click starts
  // from. A plain click leaves its tag alone selected, while a shift click adds to what is there.
  const struct {
    t_qor_int tag, shift;
    std::vector<int> after;
  } clicks[] = {
      {2, 0, {0, 0, 1, 0, 0, 0}}, {3, 1, {0, 0, 1, 1, 0, 0}}, {3, 1, {0, 0, 1, 1, 0, 0}},  // shift never deselects
      {5, 1, {0, 0, 1, 1, 0, 1}}, {0, 1, {1, 0, 0, 0, 0, 0}},                            // All alone, even with shift
      {5, 1, {1, 0, 0, 0, 0, 1}},                                                       // All and Patchers together
      {4, 0, {0, 0, 0, 0, 1, 0}},
  };
  for (const auto &k : clicks) {
    explorer_settagstate(x_, k.tag, k.shift);
    EXPECT_EQ(tagstates(), k.after) << "tag " << k.tag << " shift " << k.shift;
  }
}

TEST_F(Explorer, TheSidebarLayoutWrapsTagsOntoRowsAndGivesDetailsTheBottom) {
  show_in_sidebar(600, 400);
  ASSERT_NE(x_->details, nullptr);
  // The same view is resized three times, so each layout must come out right whatever the width
  // was before.
  for (double width : {600.0, 300.0, 160.0}) {
    const t_rect r{0, 0, width, 400};
    object_attr_set_rect(view_of_, gensym("rect"), &r);
    double rows = 0, end = 0;
    for (int i = 0; i < EXPLORER_TAGS_USED; ++i) {
      const t_rect t = rect_of(x_->tags[i]);
      if (i > 0 && t.y > rect_of(x_->tags[i - 1]).y) {
        EXPECT_EQ(t.x, 50) << "a new row starts at 50, width " << width;
        EXPECT_EQ(t.y, rect_of(x_->tags[i - 1]).y + 24);
      }
      EXPECT_EQ(t.height, 16);
      // The first row lies at y 4 and rows are 24 apart, so this counts the rows beyond the first:
      // a last tag at y 52 gives 2.
      rows = (t.y - 4) / 24;
      end = t.x + t.width;
      (void)end;
    }
    // With one row the separator is at 48; two extra rows move it to 2 * 24 + 48 = 96.
    EXPECT_EQ(rect_of(x_->separators[1]).y, rows * 24 + 48) << "everything below moves down by the extra rows";
    // The details pane keeps its height of 90 and is measured from the bottom, here from y 310, so
    // extra tag rows never move it.
    const t_rect d = rect_of(x_->details);
    EXPECT_EQ(d.y, 400 - 90);
    EXPECT_EQ(d.height, 90);
    EXPECT_EQ(d.width, width);
    if (width == 600) EXPECT_EQ(rows, 0) << "one row at 600";
    if (width == 160) EXPECT_GE(rows, 2) << "several rows at 160";
  }
  // Sent while the pane is showing, the message hides it together with the separator that belongs
  // to it.
  object_method(x_, gensym("showdetails"));
  EXPECT_EQ(object_attr_getlong(x_->details, gensym("hidden")), 1);
  EXPECT_EQ(object_attr_getlong(x_->separators[2], gensym("hidden")), 1);
}

TEST_F(Explorer, ZoomStaysWithin25To100InTheIconViewAndNeverByName) {
  // Both limits are inclusive: at 100 there is no zooming in and at 25 none out. A size already
  // past the limit, such as 120, can still be brought back.
  const struct {
    t_qor_int width, mode;
    bool in, out;
  } cases[] = {{56, 1, true, true},  {100, 1, false, true}, {25, 1, true, false},
               {120, 1, false, true}, {56, 2, false, false}};
  for (const auto &k : cases) {
    // The fields are written directly and no view is shown: the wanted width and the mode are
    // enough to decide whether the commands are enabled.
    x_->wantedsize[0] = k.width;
    x_->viewmode = k.mode;
    EXPECT_EQ(object_commandenabled(&x_->ob, gensym("iconzoomin")) != 0, k.in) << k.width << " mode " << k.mode;
    EXPECT_EQ(object_commandenabled(&x_->ob, gensym("iconzoomout")) != 0, k.out) << k.width << " mode " << k.mode;
  }
  x_->viewmode = 1;
  // Starting one below the limit shows that a step ends on exactly 100. The command works from the
  // wanted size and leaves its result in the applied size.
  x_->wantedsize[0] = x_->wantedsize[1] = 99;
  object_handlecommand(&x_->ob, gensym("iconzoomin"), 0, nullptr, nullptr);
  EXPECT_EQ(x_->appliedsize[0], 100);
  EXPECT_EQ(x_->appliedsize[1], 100);
  EXPECT_EQ(explorer_getoption("iconwidth"), 100) << "remembered";
  EXPECT_EQ(object_commandenabled(&x_->ob, gensym("iconzoomin")), 0);
}

// The clock the scheduler reads, set by the test.
std::atomic<int64_t> g_now_ns{0};
// The tests leave g_now_ns alone, so this source stands still and time moves only through
// systimer_settime.
int64_t now_source() { return g_now_ns.load(); }

struct QueryChooser {
  int shown = 0;
  t_qor_int answer = 0;
  // Called in place of opening the menu, with the chooser itself passed back as arg. The returned
  // answer stands for the item picked, and the count tells whether a menu was asked for at all.
  static t_qor_int choose(void *arg, t_jpopupmenu *, t_qor_int) {
    auto *c = (QueryChooser *)arg;
    c->shown++;
    return c->answer;
  }
};

TEST_F(Explorer, AShortPressSelectsAndOnePast400MillisecondsOpensTheQueryMenu) {
  show_in_sidebar(600, 400);
  // Two query kinds in place of the database's.
  linklist *&list = explorer::statics().querylist;
  // The list is a reference to the class-wide pointer, so assigning to it swaps the kinds the
  // explorer uses. The old pointer is kept to be put back at the end.
  linklist *saved = list;
  list = linklist_new();
  linklist_append(list, querykind_new(gensym("q1"), gensym("Everything"), nullptr, nullptr));
  linklist_append(list, querykind_new(gensym("q2"), gensym("Abstractions"), nullptr, nullptr));
  QueryChooser chooser;
  chooser.answer = 2;
  jpopupmenu_setchooser(&QueryChooser::choose, &chooser);
  // Starting 100 seconds ahead keeps the test's times later than the ones the scheduler has
  // already seen, so time does not run backwards.
  const double t0 = systimer_gettime() + 100000;
  systimer_setsource(now_source);
  auto at = [&](double ms) {
    // Setting the time runs nothing by itself; the tick afterwards lets the calls that are due
    // run.
    systimer_settime(t0 + ms);
    qor_tick();
  };
  t_object *patchers = x_->tags[EXPLORER_TAG_PATCHERS];
  at(0);
  // The press schedules the menu for 400 ms later and the release at 200 calls it off, so even at
  // 600 nothing has opened.
  object_notify(patchers, gensym("mousedown"), nullptr);
  at(200);
  object_notify(patchers, gensym("mouseup"), nullptr);
  at(600);
  EXPECT_EQ(chooser.shown, 0) << "a short press only selects";
  EXPECT_EQ(tagstates(), (std::vector<int>{0, 0, 0, 0, 0, 1})) << "the mouse-up selects the tag alone";
  // Back to All alone, so that finding Patchers selected later can only come from the menu's
  // choice.
  explorer_settagstate(x_, 0, 0);

  // This press happens at 600, so its menu is due at 1000: 900 is only 300 ms in, and 1050 is 450
  // ms in.
  object_notify(patchers, gensym("mousedown"), nullptr);
  at(900);
  EXPECT_EQ(chooser.shown, 0) << "not before 400 ms";
  at(1050);
  EXPECT_EQ(chooser.shown, 1);
  // The chooser answered 2, which picks the second kind in the list; its title becomes the query
  // label.
  EXPECT_EQ(x_->querylabel, gensym("Abstractions"));
  EXPECT_EQ(tagstates(), (std::vector<int>{0, 0, 0, 0, 0, 1})) << "the choice selects Patchers alone";
  EXPECT_STREQ(object_attr_getsym(patchers, gensym("text"))->s_name, "Abstractions \xE2\x96\xBC");

  // The chooser is a local variable, so it has to be unset before the test returns. The checks
  // since the list was swapped are EXPECTs, which do not return early and so cannot skip this
  // clean-up.
  jpopupmenu_setchooser(nullptr, nullptr);
  systimer_setsource(nullptr);
  // Each kind is taken out of the list before it is freed, so that freeing the list afterwards
  // finds no items left in it.
  while (linklist_getsize(list)) {
    auto *k = (t_querykind *)linklist_getindex(list, 0);
    linklist_chuckindex(list, 0);
    querykind_free(k);
  }
  object_free(list);
  list = saved;
}

TEST_F(Explorer, PreferencesReadAndWriteTheClassWideValues) {
  if (!preferences_class()) m_obj_init();  // the preferences live on the qor receiver's class
  explorer_initclass();                     // defines them once that class exists
  const struct {
    const char *pref, *option;
    t_qor_int value;
  } longs[] = {{"explorer_iconwidth", "iconwidth", 70}, {"explorer_iconheight", "iconheight", 40},
               {"explorer_tab", "tab", 2},              {"explorer_hideaftercreate", "hideaftercreate", 0},
               {"explorer_movebelowtarget", "movebelowtarget", 0},
               {"explorer_listexamples", "listexamples", 1}};
  for (const auto &k : longs) {
    // These values are shared by all explorers and outlast the test, so each one is read first and
    // written back after its check.
    const t_qor_int before = preferences_getlong(k.pref);
    preferences_setlong(k.pref, k.value);
    // The value is set by its preference name and read by its option name too, which shows that
    // both lead to the same place.
    EXPECT_EQ(explorer_getoption(k.option), k.value) << k.pref;
    EXPECT_EQ(preferences_getlong(k.pref), k.value) << k.pref;
    preferences_setlong(k.pref, before);
  }
  double saved[4];
  explorer_getsaverect(saved);
  t_atom four[4];
  const float given[4] = {10.7f, 20.2f, 300.9f, 200.5f};
  for (int i = 0; i < 4; i++) atom_setfloat(four + i, given[i]);
  object_attr_setvalueof(gensym("qor")->s_thing, gensym("explorer_rect"), 4, four);
  double rect[4];
  // The fractions are cut off, not rounded: 300.9 comes back as 300.
  explorer_getsaverect(rect);
  EXPECT_EQ(rect[0], 10);
  EXPECT_EQ(rect[2], 300) << "whole numbers";
  for (int i = 0; i < 4; i++) atom_setfloat(four + i, (float)saved[i]);
  object_attr_setvalueof(gensym("qor")->s_thing, gensym("explorer_rect"), 4, four);
}

// The category menu's items and what a choice discloses.
struct CategoryChooser {
  std::vector<std::string> lines;
  t_qor_int answer = 0;
  // Notes down the items of the JUCE menu inside the popup menu, with "-" for a separator, then
  // gives the answer without showing anything.
  static t_qor_int choose(void *arg, t_jpopupmenu *menu, t_qor_int) {
    auto *c = (CategoryChooser *)arg;
    for (juce::PopupMenu::MenuItemIterator it(menu->menu); it.next();)
      c->lines.push_back(it.getItem().isSeparator ? "-" : it.getItem().text.toStdString());
    return c->answer;
  }
};

TEST_F(Explorer, TheCountLabelAndTheCategoryMenuOfTheList) {
  show_by_name_in_sidebar(450, 600);
  ASSERT_NE(x_->content, nullptr);
  t_symbol *font = object_attr_getsym(x_->countlabel, gensym("fontname"));
  t_symbol *face = object_attr_getsym(x_->countlabel, gensym("fontface"));
  ASSERT_NE(font, nullptr);
  // Bold could come in through the font's name or through its face, so both are checked.
  EXPECT_EQ(std::string(font->s_name).find("bold"), std::string::npos) << "the font name alone: " << font->s_name;
  EXPECT_TRUE(!face || face != gensym("bold")) << "the regular face";
  const struct {
    const char *search, *label;
  } counts[] = {{"math01", "1 Item"}, {"nothing", "0 Items"}, {"list", "3 Items"}};
  for (const auto &k : counts) {
    // The field's notice filters the list and updates the label before it returns, so no tick is
    // needed. The expected counts depend on the catalogue the fixture loads.
    object_notify(x_->searchfield, gensym("searchtext"), gensym(k.search));
    t_symbol *text = object_attr_getsym(x_->countlabel, gensym("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->s_name, k.label) << k.search;
  }
  object_notify(x_->searchfield, gensym("searchtext"), gensym(""));
  CategoryChooser chooser;
  chooser.answer = 1;
  jpopupmenu_setchooser(&CategoryChooser::choose, &chooser);
  // The menu runs inside this call: when it returns, the chooser has been asked and the menu-open
  // flag is down again, so the chooser can be removed at once.
  object_notify(x_->categorybutton, gensym("mousedown"), nullptr);
  jpopupmenu_setchooser(nullptr, nullptr);
  ASSERT_GE(chooser.lines.size(), 3u);
  EXPECT_EQ(chooser.lines[0], "Show All");
  EXPECT_EQ(chooser.lines[1], "-");
  // The categories are looked for anywhere after the separator, so their order is left open.
  for (const char *category : {"Math", "Lists", "Data"})
    EXPECT_NE(std::find(chooser.lines.begin() + 2, chooser.lines.end(), category), chooser.lines.end()) << category;
  EXPECT_EQ(x_->categorymenuopen, 0);
}

TEST_F(Explorer, TheDetailsPaneShowsTheDefaultAndAFileNotFound) {
  show_by_name_in_sidebar(450, 600);
  ASSERT_NE(x_->details, nullptr);
  auto text = [&] { return docs_test::markup_text(x_->details); };
  EXPECT_NE(text().find("<b>"), std::string::npos) << "a heading by default: " << text();
  object_attr_setsym(x_->content, gensym("selectedname"), gensym("nosuchfile.json"));
  // The role is set before the notice goes out, so that the name and the role are both in place
  // when the pane makes its text.
  object_attr_setsym(x_->content, gensym("dragrole"), gensym("patcher"));
  object_notify(x_->content, gensym("attr_modified"), object_attr_get(x_->content, gensym("selectedname")));
  // An rfind from position 0 can match only at the start, so this asks whether the text begins
  // with the heading.
  EXPECT_EQ(text().rfind("<b>nosuchfile.json</b><br /><br />", 0), 0u) << "the short text: " << text();
}

TEST_F(Explorer, FreedItLeavesItsTargetAndNoDelayedCall) {
  show_by_name_in_sidebar(450, 600);
  // The base fixture's SetUp has already registered this class, so any plain object of it can
  // serve as a target.
  t_object *target = (t_object *)object_alloc(class_findbyname(gensym("nobox"), gensym("docs_test_view")));
  t_atom av[3];
  atom_setobj(av, target);
  atom_setfloat(av + 1, 10);
  atom_setfloat(av + 2, 20);
  object_method_typed(x_, gensym("settarget"), 3, av, nullptr);
  object_notify(x_->tags[EXPLORER_TAG_PATCHERS], gensym("mousedown"), nullptr);  // the delayed query menu
  // These are copied out because the explorer's fields cannot be read once it is freed. The
  // patcher outlives it, and with x_ null TearDown will not free it, so the test does so at the
  // end.
  t_object *patcher = x_->patcher, *view = x_->view, *details = x_->details;
  // Checked while the explorer is alive, so that the null found afterwards is known to be the
  // free's doing.
  ASSERT_EQ(object_attr_getobj(details, gensym("listener")), &x_->ob);
  object_free(x_);
  x_ = nullptr;
  EXPECT_EQ(object_attr_getobj(view, gensym("owner")), nullptr) << "the window no longer names it";
  EXPECT_EQ(object_attr_getobj(details, gensym("listener")), nullptr);
  object_notify(target, gensym("free"), nullptr);  // reaches no freed explorer
  const double t = systimer_gettime();
  // This is well past the menu's 400 ms delay, so a call still pending would run at the next tick
  // and reach the freed explorer.
  systimer_settime(t + 1000);
  qor_tick();  // the query menu's call went with the explorer
  object_free(target);
  object_free(patcher);
}

TEST_F(Explorer, ALinkGoesToTheSidebarClassesShowdocWithoutAnInstance) {
  t_atom av[5];
  // The link arrives as the word "link" followed by pairs of key and value. Type "tutorial" with
  // name "absent" becomes a search for absent.qortut.xml, and the console message shows that the
  // request got that far.
  atom_setsym(av, gensym("link"));
  atom_setsym(av + 1, gensym("type"));
  atom_setsym(av + 2, gensym("tutorial"));
  atom_setsym(av + 3, gensym("name"));
  atom_setsym(av + 4, gensym("absent"));
  console_capture::console_texts();
  object_method(x_, gensym("linkaction"), (void *)5, av);
  EXPECT_EQ(console_capture::console_texts(),
            std::vector<std::string>{"showdoc: can't find document absent.qortut.xml"});
  // Only the first word changes, so the silence that follows is due to it and not to the pairs.
  atom_setsym(av, gensym("other"));
  object_method(x_, gensym("linkaction"), (void *)5, av);
  EXPECT_TRUE(console_capture::console_texts().empty()) << "other links are ignored";
}

TEST_F(Explorer, SwitchingViewsReplacesTheListAndRemembersTheMode) {
  show_by_name_in_sidebar(450, 600);
  ASSERT_NE(x_->content, nullptr);
  EXPECT_NE(object_commandenabled(&x_->ob, gensym("viewbyname")), 0);
  object_handlecommand(&x_->ob, gensym("viewbyicon"), 0, nullptr, nullptr);
  EXPECT_EQ(x_->viewmode, EXPLORER_VIEW_ICON);
  EXPECT_EQ(explorer_getoption("tab"), EXPLORER_VIEW_ICON) << "remembered";
  object_handlecommand(&x_->ob, gensym("viewbyname"), 0, nullptr, nullptr);
  ASSERT_NE(x_->content, nullptr) << "a new category list";
  EXPECT_EQ(object_classname(jbox_get_object(x_->content)), gensym("obc"));
  // Comparing pointers shows that choosing the current mode again does not rebuild the list, which
  // would lose its state.
  t_object *list = x_->content;
  object_handlecommand(&x_->ob, gensym("viewbyname"), 0, nullptr, nullptr);
  EXPECT_EQ(x_->content, list) << "the same mode keeps the list";
}

TEST_F(Explorer, HelpAndReferenceNeedASelectedNameAndMakeOneATarget) {
  show_by_name_in_sidebar(450, 600);
  ASSERT_NE(x_->content, nullptr);
  auto enabled = [&](const char *command) { return object_commandenabled(&x_->ob, gensym(command)) != 0; };
  object_attr_setsym(x_->content, gensym("selectedname"), gensym(""));
  EXPECT_FALSE(enabled("help"));
  EXPECT_FALSE(enabled("reference"));
  object_attr_setsym(x_->content, gensym("selectedname"), gensym("math01"));
  EXPECT_TRUE(enabled("help"));
  EXPECT_TRUE(enabled("reference"));
  EXPECT_FALSE(enabled("makeone")) << "no front patcher view";
  // Sent without asking whether the command is enabled, so the handler has to cope with having no
  // target by itself.
  object_handlecommand(&x_->ob, gensym("makeone"), 0, nullptr, nullptr);  // does nothing
  EXPECT_TRUE(enabled("showdetails"));
  EXPECT_FALSE(enabled("explorer_option_hideaftercreate")) << "not inside a sidebar";
  EXPECT_FALSE(enabled("explorer_option_movebelowtarget"));
  EXPECT_TRUE(enabled("explorer_option_listexamples"));
  // The answer comes back in two ways: the method returns something that is not null, and it sets
  // this flag through the pointer.
  long handled = 0;
  EXPECT_NE(object_method(x_, gensym("updatecommand"), gensym("help"), &handled), nullptr);
  EXPECT_EQ(handled, 1);
}

}  // namespace
