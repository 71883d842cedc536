// The console window on the display: a window titled "Qor" that draws the
// lines a bundle posted before it existed, errors in their colour, sets
// "qoratstartup" after it closes, copies selected rows for other programs,
// sizes its list to the window and clears its sidebar views with it; its rows
// are numbered, hold their text and names, Clear leaves nothing selected, and
// a flood of lines reports itself in the posting patcher's message bar.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/runtime/console.h"
#include "core/runtime/console_ring.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "core/temp_folder.h"
#include "gui_fixture.h"
#include "interface_files.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcherview/patcherview.h"
#include "settings/preferences.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/jdataview_private.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/jqorwindow_private.h"
#include "internals/builtin_table.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"
#include "toolwindows/jcolumn.h"
#include "ui/hierarchicaltablelistbox.h"
#include "ui/jmenu.h"
#include "ui/messagebar.h"
#include "ui/patcherframe.h"
#include "interface_files.h"
#include "window_view_fixture.h"

#include "save_dialog_answer.h"
#include "screen_pixel.h"

namespace {

using namespace gui_test;

t_postrow *row_with(const std::string &text) {
  t_jqorwindow *x = jqorwindow_current();
  if (!x) return nullptr;
  void **all = qorviewer_allrows(x->viewer);
  t_postrow *found = nullptr;
  for (void **r = all; r && *r && !found; r++)
    if (text == ((t_postrow *)*r)->text) found = (t_postrow *)*r;
  sysmem_freeptr(all);
  return found;
}

bool has_row(const std::string &text) { return row_with(text) != nullptr; }

// The console window, shown, or null.
juce::Component *console_window() {
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i)
    if (juce::Component *c = desktop.getComponent(i); c->isShowing() && c->getName() == "Qor") return c;
  return nullptr;
}

// The data view components of the console's views.
std::vector<DataViewComponent *> console_lists() {
  std::vector<DataViewComponent *> out;
  t_jqorwindow *x = jqorwindow_current();
  if (x && x->viewer->dv->views)
    for (DataViewInterface *v : *x->viewer->dv->views)
      if (auto *c = dynamic_cast<DataViewComponent *>(v->getComponent())) out.push_back(c);
  return out;
}

DataViewComponent *window_list() {
  for (DataViewComponent *c : console_lists())
    if (c->isShowing()) return c;
  return nullptr;
}

// A point of the row's "message" cell, right of its text.
juce::Point<int> message_background(DataViewComponent *view, void *row) {
  t_jdataview *dv = jqorwindow_current()->viewer->dv;
  t_jdataview_section *s = nullptr;
  const int id = (int)jdataview_row2id(dv, row, &s);
  HierarchicalTableListBox *list = view->getListBox();
  const juce::Rectangle<int> r =
      list->getSectionCellPosition(s, (int)jdataview_colname2id(dv, gensym("message")), id, true);
  return list->localPointToGlobal(juce::Point<int>(r.getRight() - 4, r.getCentreY()));
}

// An error row's colour: frgba3, darkened by the odd-row shade on odd rows.
juce::Colour error_colour_of(void *row) {
  const t_qorviewer *v = jqorwindow_current()->viewer;
  const double by = jdataview_row2id(v->dv, row, nullptr) % 2 ? 1. + v->shade : 1.;
  const t_jrgba &c = v->frgba3;
  return juce::Colour::fromFloatRGBA((float)(c.red / by), (float)(c.green / by), (float)(c.blue / by), 1.f);
}

void close_console_window() {
  t_object *view = jqorwindow_windowview();
  ASSERT_TRUE(view);
  typedmess(((t_patcherview *)view)->v_holder, gensym("close"), 0, nullptr);
  ASSERT_TRUE(run_until([] { return jqorwindow_windowview() == nullptr && !console_window(); }));
}

TEST(QorWindowOnTheDisplay, ShowsEarlierLinesAndClosingClearsStartupExceptWhileQuitting) {
  m_obj_init();
  jpatcher_api_init();
  ASSERT_EQ(jqorwindow_current(), nullptr);
  const std::string path = QOR_TEST_BUNDLE_DIR "/postext.qvo";
  t_qor_bundle *bundle = bundle_create(path.c_str());
  ASSERT_NE(bundle, nullptr) << path;
  char why[BUNDLE_ERROR_CHARS];
  ASSERT_EQ(bundle_loadexecutable(bundle, why, sizeof why), 0) << why;
  auto post_lines = (void (*)(void))bundle_getfunction(bundle, "postext_post");
  ASSERT_NE(post_lines, nullptr);
  post_lines();
  DataViewComponent::install();
  jqorwindow_show();
  ASSERT_TRUE(jqorwindow_windowview());
  ASSERT_TRUE(run_until([] { return console_window() != nullptr && window_list() != nullptr; }));
  EXPECT_TRUE(run_until([] {
    qor_tick();
    return has_row("postext: own flags");
  }));
  t_postrow *loaded = row_with("postext: loaded"), *failed = row_with("postext: an error");
  ASSERT_TRUE(loaded && failed);
  EXPECT_LT(loaded->order, failed->order);
  // The error row is drawn in the error colour, the plain one is not.
  const juce::Colour error_colour = error_colour_of(failed);
  DataViewComponent *list = window_list();
  ASSERT_TRUE(list);
  EXPECT_TRUE(run_until([&] { return near_colour(screen_pixel(message_background(list, failed)), error_colour); }))
      << screen_pixel(message_background(list, failed)).toDisplayString(false) << " wanted "
      << error_colour.toDisplayString(false);
  EXPECT_FALSE(near_colour(screen_pixel(message_background(list, loaded)), error_colour));
  EXPECT_EQ(preferences_getlong("qoratstartup"), 1);

  t_qor *q = qor_receiver();
  q->quitting = 1;
  close_console_window();
  q->quitting = 0;
  EXPECT_EQ(preferences_getlong("qoratstartup"), 1);

  jqorwindow_show();
  ASSERT_TRUE(run_until([] { return console_window() != nullptr; }));
  EXPECT_TRUE(has_row("postext: loaded"));  // the rows outlive the window
  close_console_window();
  EXPECT_EQ(preferences_getlong("qoratstartup"), 0);
  // Later tests read their lines from the ring again.
  jqorwindow_shutdown();
  EXPECT_EQ(jqorwindow_current(), nullptr);
  bundle_release(bundle);
}

// A sidebar view has a console patcher and box of its own, owned by the
// console and kept out of the window list.
TEST(QorWindowOnTheDisplay, ASidebarViewShowsTheConsoleBoxInAPatcherOfItsOwn) {
  m_obj_init();
  jpatcher_api_init();
  t_object *view = jqorwindow_makeview(gensym(""));
  ASSERT_TRUE(view);
  t_jqorwindow *x = jqorwindow_current();
  ASSERT_TRUE(x);
  EXPECT_EQ(object_attr_getobj(view, gensym("owner")), (void *)x);
  EXPECT_EQ(object_attr_getchar(view, gensym("listwindow")), 0);
  auto *patcher = (t_object *)((t_patcherview *)view)->v_patcher;
  ASSERT_TRUE(patcher);
  EXPECT_NE(patcher, x->patcher);
  t_object *box = jpatcher_get_firstobject(patcher);
  ASSERT_TRUE(box);
  EXPECT_EQ(object_classname(box), gensym("qorviewerbox"));
  EXPECT_EQ(jbox_get_varname(box), gensym("theqorviewer"));
  EXPECT_EQ(jbox_get_nextobject(box), nullptr);
  object_free(view);
  object_free(patcher);
  jqorwindow_shutdown();
}

// What another program reads from the clipboard.
std::string clipboard_of_another_program() {
  std::string out;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // xclip waits for this process to answer; timeout ends it should the
    // event loop below stop first, so the join cannot hang.
    if (FILE *p = popen("timeout 20 xclip -selection clipboard -o 2>/dev/null", "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    done = true;
  });
  run_until([&] { return done.load(); }, 30000);
  reader.join();
  return out;
}

TEST(QorWindowOnTheDisplay, SelectAllAndCopyReachAnotherProgram) {
  ASSERT_EQ(system("command -v xclip >/dev/null 2>&1"), 0) << "missing tool: xclip";
  m_obj_init();
  jpatcher_api_init();
  DataViewComponent::install();
  jqorwindow_show();
  ASSERT_TRUE(run_until([] { return console_window() != nullptr && window_list() != nullptr; }));
  t_jqorwindow *x = jqorwindow_current();
  qorviewer_clearrows(x->viewer);
  post("first line");
  post("second line");
  // Lines the set-up posted may still arrive after the clearing: each row shows.
  auto rows = [x] {
    void **all = qorviewer_allrows(x->viewer);
    int n = 0;
    for (void **r = all; r && *r; r++) n++;
    sysmem_freeptr(all);
    return n;
  };
  EXPECT_TRUE(run_until([&] {
    qor_tick();
    return has_row("second line") && window_list()->getListBox()->getNumRows() == rows();
  }));
  t_atom rv;
  object_method_typed(x, gensym("selectall"), 0, nullptr, &rv);
  HierarchicalTableListBox *list = window_list()->getListBox();
  EXPECT_EQ(list->getNumSelectedRows(), list->getNumRows());
  object_method_typed(x, gensym("copy"), 0, nullptr, &rv);
  const std::string got = clipboard_of_another_program();
  EXPECT_NE(got.find("first line"), std::string::npos) << got;
  EXPECT_NE(got.find("second line"), std::string::npos) << got;
  EXPECT_LT(got.find("first line"), got.find("second line"));
  close_console_window();
  jqorwindow_shutdown();
}

// The data view sizes itself to the window's editing surface, right and bottom.
TEST(QorWindowOnTheDisplay, TheListFollowsTheWindowsSize) {
  m_obj_init();
  jpatcher_api_init();
  DataViewComponent::install();
  jqorwindow_show();
  ASSERT_TRUE(run_until([] { return console_window() != nullptr && window_list() != nullptr; }));
  juce::Component *window = console_window();
  DataViewComponent *list = window_list();
  ASSERT_TRUE(run_until([&] {
    qor_tick();
    return list->getWidth() > 0 && list->getHeight() > 0;
  }));
  // The box holding the list grows with it, or it would cut the list off.
  juce::Component *box = list->getParentComponent();
  while (box && !box->getProperties().contains("BoxComponent")) box = box->getParentComponent();
  ASSERT_TRUE(box);
  const juce::Rectangle<int> before = list->getBounds(), box_before = box->getBounds();
  const int grow_x = 120, grow_y = 90;
  window->setSize(window->getWidth() + grow_x, window->getHeight() + grow_y);
  EXPECT_TRUE(run_until([&] {
    qor_tick();
    return list->getWidth() == before.getWidth() + grow_x && list->getHeight() == before.getHeight() + grow_y;
  })) << list->getBounds().toString() << " from " << before.toString();
  EXPECT_TRUE(run_until([&] {
    return box->getWidth() == box_before.getWidth() + grow_x && box->getHeight() == box_before.getHeight() + grow_y;
  })) << box->getBounds().toString() << " from " << box_before.toString();
  close_console_window();
  jqorwindow_shutdown();
}

TEST(QorWindowOnTheDisplay, ClearingEmptiesTheWindowAndTheSidebarViewsTogether) {
  m_obj_init();
  jpatcher_api_init();
  DataViewComponent::install();
  jqorwindow_show();
  ASSERT_TRUE(run_until([] { return console_window() != nullptr && window_list() != nullptr; }));
  t_object *sidebar = jqorwindow_makeview(gensym(""));
  ASSERT_TRUE(sidebar);
  auto *sidebar_patcher = (t_object *)((t_patcherview *)sidebar)->v_patcher;
  ASSERT_EQ(console_lists().size(), 2u);
  post("a line for both views");
  EXPECT_TRUE(run_until([] {
    qor_tick();
    for (DataViewComponent *c : console_lists())
      if (c->getListBox()->getNumRows() == 0) return false;
    return true;
  }));
  t_atom rv;
  object_method_typed(jqorwindow_current(), gensym("qorclearall"), 0, nullptr, &rv);
  EXPECT_TRUE(run_until([] {
    for (DataViewComponent *c : console_lists())
      if (c->getListBox()->getNumRows() != 0) return false;
    return true;
  }));
  EXPECT_FALSE(has_row("a line for both views"));
  object_free(sidebar);
  object_free(sidebar_patcher);
  close_console_window();
  jqorwindow_shutdown();
}


// File > Save As, run as the menus run it for the Qor Window, asks for a name
// and writes the rows there as text.
TEST(QorWindowOnTheDisplay, FileSaveAsWritesTheRowsToTheFileItNames) {
  m_obj_init();
  jpatcher_api_init();
  DataViewComponent::install();
  ASSERT_TRUE(load_interface_files());
  jqorwindow_show();
  ASSERT_TRUE(run_until([] { return console_window() != nullptr && window_list() != nullptr; }));
  qorviewer_clearrows(jqorwindow_current()->viewer);
  post("a line to keep");
  ASSERT_TRUE(run_until([] {
    qor_tick();
    return has_row("a line to keep");
  }));
  gui_test::SaveDialogAnswer answer("qor-console-saveas-", "console.txt");
  ASSERT_TRUE(answer.ok());
  t_jcommand *saveas = jcommand_lookup(gensym("saveas"));
  ASSERT_NE(saveas, nullptr);
  auto *view = (t_patcherview *)jqorwindow_windowview();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(jmenu_command_process(saveas, saveas->id, view->v_holder), 0);
  EXPECT_NE(answer.written().find("a line to keep"), std::string::npos) << answer.written();
}

// A pass of the run loop with the drain's wake clock run too: this program
// runs no scheduler thread for it.
void drain_pass() {
  if (t_jqorwindow *x = jqorwindow_current()) jqorwindow_tick(x);
  qor_tick();
}

void show_console_with(const std::vector<std::string> &lines) {
  jqorwindow_show();
  ASSERT_TRUE(run_until([] { return console_window() != nullptr && window_list() != nullptr; }));
  // Lines posted before (the test program's own) first, then none.
  ASSERT_TRUE(run_until([] {
    drain_pass();
    return console_ring_count(console_ring_get()) == 0;
  }));
  qorviewer_clearrows(jqorwindow_current()->viewer);
  for (const std::string &l : lines) post("%s", l.c_str());
  ASSERT_TRUE(run_until([&] {
    drain_pass();
    return has_row(lines.back()) && window_list()->getListBox()->getNumRows() == (int)lines.size();
  }));
}

// The "#" column made visible shows each row's number; Clear takes the
// selected row and leaves no row selected.
TEST(QorWindowOnTheDisplay, RowsAreNumberedAndClearLeavesNoSelection) {
  m_obj_init();
  jpatcher_api_init();
  DataViewComponent::install();
  show_console_with({"zero", "one", "two"});
  t_jqorwindow *x = jqorwindow_current();
  t_jdataview *dv = x->viewer->dv;
  jcolumn_setvisible(jdataview_getnamedcolumn(dv, gensym("order")), 1);
  DataViewComponent *view = window_list();
  const int order = (int)jdataview_colname2id(dv, gensym("order"));
  for (const char *text : {"zero", "one", "two"}) {
    t_postrow *row = row_with(text);
    ASSERT_TRUE(row);
    t_jdataview_section *section = nullptr;
    const int id = (int)jdataview_row2id(dv, row, &section);
    char cell[64] = "";
    view->getSectionCellText(section, id, order, cell, sizeof cell);
    EXPECT_EQ(std::string(cell), std::to_string(row->order)) << text;
  }
  // The window's own commands reach it from the interface file's items.
  ASSERT_TRUE(gui_test::load_interface_files());
  const struct {
    const char *command;
    t_qor_int enabled;
  } items[] = {{"qorclearall", 1}, {"sortbytime", 1}, {"reveal", 0}, {"dialog", 0}, {"clr", 0}};
  for (const auto &item : items) {
    t_jcommand *c = jcommand_lookup(gensym(item.command));
    ASSERT_TRUE(c) << item.command;
    EXPECT_EQ(c->target, gensym("owner")) << item.command;
    EXPECT_EQ(jcommand_getenable(c, jqorwindow_windowview()), item.enabled) << item.command;
  }
  HierarchicalTableListBox *list = view->getListBox();
  list->selectRow(1);
  EXPECT_EQ(jcommand_getenable(jcommand_lookup(gensym("clr")), jqorwindow_windowview()), 1);
  ASSERT_EQ(jdataview_selectedrowcountforview(dv, jqorwindow_windowview()), 1);
  t_atom rv;
  object_method_typed(x, gensym("clr"), 0, nullptr, &rv);
  EXPECT_FALSE(has_row("one"));
  EXPECT_TRUE(run_until([&] { return list->getNumRows() == 2; }));
  EXPECT_EQ(list->getNumSelectedRows(), 0);
  EXPECT_EQ(jdataview_selectedrowcountforview(dv, jqorwindow_windowview()), 0);
  close_console_window();
  jqorwindow_shutdown();
}

// A row is as high as the line the cells are drawn with, and more; the
// object column widens to a name longer than its first width.
TEST(QorWindowOnTheDisplay, RowsHoldTheirTextAndTheObjectColumnItsNames) {
  m_obj_init();
  jpatcher_api_init();
  DataViewComponent::install();
  show_console_with({"plain line"});
  t_jqorwindow *x = jqorwindow_current();
  t_jdataview *dv = x->viewer->dv;
  const juce::Font font = window_list()->getGlobalFont();
  EXPECT_GE(jdataview_getheight(dv), (int)std::ceil(font.getHeight()) + 2);
  const char *name = "halfbakedpatcherobject";
  qorviewer_addrow(x->viewer, nullptr, gensym(name), "a line with a long name", 0);
  qorviewer_flushrows(x->viewer, 1);
  t_jcolumn *object = jdataview_getnamedcolumn(dv, gensym("object"));
  EXPECT_GE(jcolumn_getwidth(object), (int)std::ceil(font.getStringWidthFloat(name)) + 4);
  close_console_window();
  jqorwindow_shutdown();
}

// 100,000 lines posted at once by an object in a patcher with a window: the
// ring keeps 10,000 and the loss shows in that window's message bar.
TEST(QorWindowOnTheDisplay, AFloodOfLinesShowsTheLossInThePostersMessageBar) {
  m_obj_init();
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  DataViewComponent::install();
  show_console_with({"before the flood"});
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  t_object *box = test_json::objectbox(p, "+ 1", "60,60,60,22", "a");
  t_patcherview *v = gui_test::shown_window_view(p, box);
  ASSERT_TRUE(v);
  t_object *poster = jbox_get_object(box);
  for (int i = 0; i < 100000; i++) object_post(poster, "flood %d", i);
  object_post(poster, "after the flood");
  auto bar_message = [&]() -> std::string {
    for (juce::Component *c = patcherview_getsurface((t_object *)v); c; c = c->getParentComponent())
      if (auto *frame = dynamic_cast<PatcherFrameComponent *>(c))
        return frame->getMessageBar() ? frame->getMessageBar()->getMessage().toStdString() : "";
    return "";
  };
  EXPECT_TRUE(run_until(
      [&] {
        drain_pass();
        return bar_message().find("Too many lines") != std::string::npos;
      },
      20000))
      << bar_message();
  EXPECT_TRUE(has_row("flood 9999"));
  EXPECT_FALSE(has_row("flood 10000")) << "lines past the ring's room are dropped";
  EXPECT_FALSE(has_row("after the flood"));
  object_free(v);
  object_free(p);
  close_console_window();
  jqorwindow_shutdown();
}

}  // namespace
