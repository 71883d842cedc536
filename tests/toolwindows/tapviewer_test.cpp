// The watchpoints' viewer box in a headless patcher: a row per watchpoint,
// the cells' texts and menus, and the current viewer forgotten with its box.
#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "dataview_fixture.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "patcher/wiretap.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/jdataview_private.h"
#include "toolwindows/tapcontroller.h"
#include "toolwindows/tapviewer.h"

namespace {

// Each test builds a headless patcher holding one viewer box, records values into watchpoints and
// reads the cells back through the dataview's own calls. Viewer owns the patcher and turns column
// names and row handles into plain strings that can be compared. The watchpoints come from
// bare_watchpoint, which ties them to no cord, or from a cord's attribute. The viewer also lists
// watchpoints that existed before it, and the tests compare whole row counts, so a test that left
// a watchpoint behind would upset the counts of later ones.
t_object *bare_watchpoint() { return wiretap_new(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1); }

// Goes in by the "monitor" message, with the type symbol "int", a count of one and the atom. The
// count is cast to pointer width because object_method is handed its arguments untyped.
void record_int(t_object *w, t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  object_method(w, gensym("monitor"), gensym("int"), (void *)(intptr_t)1, &a);
}

// Owns the patcher alone; the box and x live and die with it, so a test must not use x, dv() or a
// row handle once its Viewer has gone out of scope.
struct Viewer {
  t_jpatcher *patcher = nullptr;
  t_object *x = nullptr;
  // x stays null if the box could not be made, and dv() needs a real x, so the tests assert v.x
  // before anything else.
  Viewer() {
    jpatcher_api_init();
    patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    t_object *box = newobject_sprintf((t_object *)patcher, "@qorclass tapviewer @patching_rect 0 0 200 200");
    if (box) x = jbox_get_object(box);
  }
  // Freeing the patcher takes the box along, which is what the first test relies on when it
  // expects no current viewer afterwards.
  ~Viewer() {
    if (patcher) object_free(patcher);
  }
  t_jdataview *dv() const { return tapviewer_dataview(x); }
  // Looks the row up in the first section by its zero-based index. Without sections the answer is
  // null, since front() on an empty list is undefined.
  void *row(t_qor_int i) const {
    return dv()->sections->empty() ? nullptr : jdataview_id2row(dv(), dv()->sections->front(), i);
  }
  // The buffer starts as an empty string, so a cell that writes nothing reads as "".
  std::string text(const char *col, void *row) const {
    char buffer[256] = "";
    jdataview_getcelltext(dv(), gensym(col), row, buffer, sizeof buffer);
    return buffer;
  }
  // count goes in as the capacity of items and comes back as the number filled in. The flags
  // arrive in memory the caller must free, and are turned into one digit per item, so three items
  // with the middle one off read "101". Without flags, enabled keeps its former text.
  std::vector<std::string> menu(const char *col, void *row, std::string *enabled) const {
    t_atom items[16];
    t_qor_int count = 16, current = -1;
    char *on = nullptr;
    jdataview_getcellmenu(dv(), gensym(col), row, &count, items, &on, &current);
    std::vector<std::string> out;
    for (t_qor_int i = 0; i < count; i++) out.push_back(atom_getsym(items + i)->s_name);
    if (enabled && on) {
      enabled->clear();
      for (t_qor_int i = 0; i < count; i++) enabled->push_back(on[i] ? '1' : '0');
    }
    if (on) sysmem_freeptr(on);
    return out;
  }
};

}  // namespace

TEST(Tapviewer, ListsTheWatchpointsThenTheNewOnesAndDropsFreedOnes) {
  // Made ahead of the viewer, so its row can only come from the viewer listing what already
  // exists.
  t_object *before = bare_watchpoint();
  {
    Viewer v;
    ASSERT_NE(v.x, nullptr);
    EXPECT_EQ(tapviewer_current(), v.x);
    EXPECT_EQ(jdataview_getnumrows(v.dv()), 1);
    t_object *after = bare_watchpoint();
    EXPECT_EQ(jdataview_getnumrows(v.dv()), 2);
    object_free(before);
    EXPECT_EQ(jdataview_getnumrows(v.dv()), 1);
    object_free(after);
    EXPECT_EQ(jdataview_getnumrows(v.dv()), 0);
    // Made while the viewer is still alive, so that the box is freed with a row in place and the
    // watchpoint outlives its viewer.
    before = bare_watchpoint();
  }
  EXPECT_EQ(tapviewer_current(), nullptr);  // the freed viewer is forgotten
  t_object *later = bare_watchpoint();      // and gets no row
  EXPECT_NE(later, nullptr);
  object_free(later);
  object_free(before);
}

TEST(Tapviewer, CellsShowTheCountTheLastValueAndTheRecentHistory) {
  Viewer v;
  ASSERT_NE(v.x, nullptr);
  t_object *w = bare_watchpoint();
  void *row = v.row(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(v.text("history", row), "");
  // The value cell shows the newest record and the history the three before it, newest first:
  // after 1 to 5 that is "5" and "4 3 2", and the 1 no longer appears.
  for (t_qor_int i = 1; i <= 5; i++) record_int(w, i);
  EXPECT_EQ(v.text("value", row), "5");
  EXPECT_EQ(v.text("count", row), "5");
  EXPECT_EQ(v.text("history", row), "4 3 2");
  t_atom value;
  t_qor_int count = 1;
  // The action cell answers with an index into its menu instead of a text; 1 is "watch" in the
  // list the next test checks.
  jdataview_getcellvalue(v.dv(), gensym("action"), row, &count, &value);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(atom_getlong(&value), 1);
  object_free(w);
}

TEST(Tapviewer, MenusEnableTheHistoryItemsOnlyWithAtoms) {
  Viewer v;
  ASSERT_NE(v.x, nullptr);
  t_object *w = bare_watchpoint();
  void *row = v.row(0);
  std::string enabled;
  std::vector<std::string> items = v.menu("number", row, &enabled);
  EXPECT_EQ(items, std::vector<std::string>({"Remove Watchpoint", "Show in Patcher", "Reset Count", "-",
                                             "Disable History", "Clear History", "Open History in Text Window"}));
  // One digit per item: the separator in fourth place is off, and so are the last two, Clear
  // History and Open History, while nothing has been recorded.
  EXPECT_EQ(enabled, "1110100");
  record_int(w, 1);
  v.menu("number", row, &enabled);
  EXPECT_EQ(enabled, "1110111");
  EXPECT_EQ(v.menu("action", row, nullptr), std::vector<std::string>({"none", "watch", "break", "break/watch"}));
  // Reset Count, then Clear History.
  t_atom choice;
  // A choice is written to the cell as a zero-based menu index, and the separator counts: 2 is
  // Reset Count and 5 is Clear History.
  atom_setlong(&choice, 2);
  jdataview_setcellvalue(v.dv(), gensym("number"), row, 1, &choice);
  EXPECT_EQ(v.text("count", row), "0");
  atom_setlong(&choice, 5);
  jdataview_setcellvalue(v.dv(), gensym("number"), row, 1, &choice);
  v.menu("number", row, &enabled);
  // The last two items go dark again, which shows that clearing emptied the history itself.
  EXPECT_EQ(enabled, "1110100");
  object_free(w);
}

TEST(Tapcontroller, ShowMakesOneWindowWithTheViewerAndFreeingItsPatcherForgetsIt) {
  jpatcher_api_init();
  t_object *w = bare_watchpoint();
  tapcontroller_show();
  t_object *controller = tapcontroller_current();
  ASSERT_NE(controller, nullptr);
  // A second call must find the first controller instead of making another.
  tapcontroller_show();
  EXPECT_EQ(tapcontroller_current(), controller);
  ASSERT_NE(tapviewer_current(), nullptr);
  EXPECT_EQ(jdataview_getnumrows(tapviewer_dataview(tapviewer_current())), 1);  // the existing watchpoint
  EXPECT_DOUBLE_EQ(object_attr_getfloat(tapviewer_current(), gensym("rowheight")), 21);
  t_jrgba odd;
  jdataview_getrowcolor2(tapviewer_dataview(tapviewer_current()), &odd);
  EXPECT_NEAR(odd.blue, 0.89, 1e-6);
  EXPECT_DOUBLE_EQ(jdataview_getfontsize(tapviewer_dataview(tapviewer_current())), 14) << "cells drawn in the box's font";
  // The function is also bound to the symbol of its own name, where it can be found by name.
  EXPECT_EQ(gensym("tapcontroller_show")->s_thing, (t_object *)(void *)tapcontroller_show);
  // Only the patcher is freed here; the controller and the viewer must both drop their current
  // pointers in answer to that.
  object_free(tapcontroller_patcher());
  EXPECT_EQ(tapcontroller_current(), nullptr);
  EXPECT_EQ(tapviewer_current(), nullptr);
  object_free(w);
}

TEST(Tapviewer, ChoosingAnActionIsOneModifyWatchpointStepOnTheCord) {
  Viewer v;
  ASSERT_NE(v.x, nullptr);
  t_object *a = newobject_sprintf((t_object *)v.patcher, "@qorclass newobj @text \"+ 1\" @patching_rect 10 300 100 22");
  t_object *b = newobject_sprintf((t_object *)v.patcher, "@qorclass newobj @text \"+ 2\" @patching_rect 10 450 100 22");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(jpatcher_connectobj(v.patcher, a, 0, b, 0, 0, 0, 0), QOR_ERR_NONE);
  t_object *cord = jpatcher_getfirstline(v.patcher);
  ASSERT_NE(cord, nullptr);
  t_atom info[2];
  // Setting this pair on the cord is what creates the watchpoint, hence the single row without any
  // call of bare_watchpoint.
  atom_setlong(info, 0);
  atom_setlong(info + 1, QOR_WIRETAP_WATCH);
  object_attr_setvalueof(cord, gensym("wiretap_info"), 2, info);
  ASSERT_EQ(jdataview_getnumrows(v.dv()), 1);
  void *row = v.row(0);
  auto *ctl = (t_jpatchercontroller *)jpatcher_get_controller((t_object *)v.patcher);
  ASSERT_NE(ctl, nullptr);
  t_atom choice;
  // Index 3 is "break/watch", and the watchpoint's flags become the same number, 3.
  atom_setlong(&choice, 3);
  jdataview_setcellvalue(v.dv(), gensym("action"), row, 1, &choice);
  t_object *w = ((t_tapdisplay *)row)->d_wiretap;
  EXPECT_EQ(wiretap_get_flags(w), 3);
  EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "Modify Watchpoint");
  ASSERT_EQ(jpatchercontroller_undo(ctl), QOR_ERR_NONE);
  // The row is looked up again instead of reusing row and w, so the check does not depend on the
  // undo keeping the same objects. The flags are back at 1, the watch setting the cord was given.
  EXPECT_EQ(wiretap_get_flags(((t_tapdisplay *)v.row(0))->d_wiretap), 1);
}

// The scheduler thread records while the main thread reads what the window
// paints (ThreadSanitizer checks the monitor and the cells share the
// watchpoint's lock).
TEST(Tapviewer, RecordingFromTheSchedulerThreadWhileTheWindowPaints) {
  Viewer v;
  ASSERT_NE(v.x, nullptr);
  t_object *w = bare_watchpoint();
  // The row is fetched and asserted before the thread starts: a failed ASSERT returns from the
  // test, and destroying a thread that was not joined ends the program.
  void *row = v.row(0);
  ASSERT_NE(row, nullptr);
  std::atomic<bool> done{false};
  std::thread scheduler([&] {
    for (t_qor_int i = 1; i <= 20000; i++) record_int(w, i);
    done = true;
  });
  int painted = 0;
  size_t seen = 0;
  // Goes on until the recorder has finished and at least 100 passes are done, so the cells are
  // read a fair number of times even if the recorder is quick.
  while (!done.load() || painted < 100) {
    for (const char *col : {"value", "count", "history"}) seen += v.text(col, row).size();
    painted++;
  }
  // An EXPECT, not an ASSERT, so that the join below is reached even when it fails.
  EXPECT_GT(seen, 0u);
  // The exact texts are compared only after the join, when all 20000 records are in.
  scheduler.join();
  EXPECT_EQ(v.text("value", row), "20000");
  EXPECT_EQ(v.text("count", row), "20000");
  EXPECT_EQ(v.text("history", row), "19999 19998 19997");
  object_free(w);
}

TEST(Tapviewer, RedrawingTheWatchpointsRedrawsEachRowOfTheViewer) {
  Viewer v;
  ASSERT_NE(v.x, nullptr);
  t_object *one = bare_watchpoint();
  t_object *two = bare_watchpoint();
  ASSERT_EQ(jdataview_getnumrows(v.dv()), 2);
  // The factory must be in place before jdataview_patchervis, which is the call that makes the
  // view the test listens to.
  jdataview_setviewfactory(dataview_test::make_view);
  t_object *pv = (t_object *)object_alloc(dataview_test::patcherview_class());
  jdataview_patchervis(v.dv(), pv, nullptr);
  ASSERT_FALSE(dataview_test::made().empty());
  RecordingView *view = dataview_test::made().back();
  // Runs one tick with the queue throttle raised to 30000 and then restores the old value, so that
  // later tests keep the usual setting.
  auto tick = [] {
    t_qor_int old = 0;
    sched_setqueuethrottle(30000, &old);
    qor_tick();
    sched_setqueuethrottle(old, nullptr);
  };
  // Flushes what building the view had queued; the list is then cleared, so that it holds only
  // messages that follow wiretap_redraw.
  tick();
  view->heard.clear();
  wiretap_redraw();
  tick();
  std::vector<t_qor_int> redrawn;
  for (const Heard &h : view->heard)
    if (h.msg == "rowchanged") redrawn.push_back(h.cell.row);
  EXPECT_EQ(redrawn, (std::vector<t_qor_int>{0, 1})) << view->messages();
  // The view is taken off the patcher view while the dataview and pv still exist; pv is freed only
  // after that.
  jdataview_patcherinvis(v.dv(), pv);
  object_free(one);
  object_free(two);
  jdataview_setviewfactory(nullptr);
  object_free(pv);
  // The pointer leaves the fixture's list before the view is deleted, so the list never holds a
  // dangling entry.
  dataview_test::made().pop_back();
  delete view;
}
