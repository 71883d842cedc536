// The console window on the display: a window titled "Qor" that takes the
// lines a bundle posted before it existed, errors in their colour, and
// "qoratstartup" after it closes.
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/runtime/console.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "gui_fixture.h"
#include "toolwindows/dataview_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcherview/patcherview.h"
#include "settings/preferences.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/jqorwindow_private.h"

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
  jqorwindow_show();
  ASSERT_TRUE(jqorwindow_windowview());
  ASSERT_TRUE(run_until([] { return console_window() != nullptr; }));
  EXPECT_TRUE(run_until([] {
    qor_tick();
    return has_row("postext: own flags");
  }));
  t_postrow *loaded = row_with("postext: loaded"), *failed = row_with("postext: an error");
  ASSERT_TRUE(loaded && failed);
  EXPECT_LT(loaded->order, failed->order);
  t_qorviewer *v = jqorwindow_current()->viewer;
  t_jrgba c;
  jdataview_getrowcolor(v->dv, failed, 0, &c);
  EXPECT_EQ(c.red, v->frgba3.red);
  EXPECT_EQ(c.green, v->frgba3.green);
  EXPECT_EQ(c.blue, v->frgba3.blue);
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

// A view that selects every row on "selectall", standing in for the data
// view component.
class SelectingView : public RecordingView {
 public:
  void selectAll() override {
    selection.clear();
    for (t_qor_int i = 0; void *r = jdataview_id2row(nullptr, jdataview_getnthsection(dv, 0), i); i++)
      selection.push_back(r);
  }
  t_jdataview *dv = nullptr;
};

SelectingView *s_selecting = nullptr;

DataViewInterface *make_selecting_view(t_jdataview *dv) {
  s_selecting = new SelectingView();
  s_selecting->dv = dv;
  return s_selecting;
}

// What another program reads from the clipboard.
std::string clipboard_of_another_program() {
  std::string out;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    if (FILE *p = popen("xclip -selection clipboard -o 2>/dev/null", "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    done = true;
  });
  run_until([&] { return done.load(); }, 10000);
  reader.join();
  return out;
}

TEST(QorWindowOnTheDisplay, SelectAllAndCopyReachAnotherProgram) {
  ASSERT_EQ(system("command -v xclip >/dev/null 2>&1"), 0) << "missing tool: xclip";
  m_obj_init();
  jpatcher_api_init();
  t_jqorwindow *x = jqorwindow_getinstance();
  ASSERT_TRUE(x);
  jdataview_setviewfactory(make_selecting_view);
  auto *pv = (t_object *)object_alloc(dataview_test::patcherview_class());
  jdataview_patchervis(x->viewer->dv, pv, nullptr);
  ASSERT_TRUE(s_selecting);
  post("first line");
  post("second line");
  EXPECT_TRUE(run_until([] {
    qor_tick();
    return has_row("second line");
  }));
  t_atom rv;
  object_method_typed(x, gensym("selectall"), 0, nullptr, &rv);
  EXPECT_EQ(s_selecting->selection.size(), 2u);
  object_method_typed(x, gensym("copy"), 0, nullptr, &rv);
  const std::string got = clipboard_of_another_program();
  EXPECT_NE(got.find("first line"), std::string::npos) << got;
  EXPECT_NE(got.find("second line"), std::string::npos) << got;
  EXPECT_LT(got.find("first line"), got.find("second line"));
  jdataview_patcherinvis(x->viewer->dv, pv);
  jdataview_setviewfactory(nullptr);
  delete s_selecting;
  s_selecting = nullptr;
  object_free(pv);
  jqorwindow_shutdown();
}

}  // namespace
