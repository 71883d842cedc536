// The console window on the display: a window titled "Qor" that takes the
// lines posted before it existed, and "qoratstartup" after it closes.
#include <string>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "patcherview/patcherview.h"
#include "settings/preferences.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/jqorwindow_private.h"

namespace {

using namespace gui_test;

bool has_row(const std::string &text) {
  t_jqorwindow *x = jqorwindow_current();
  if (!x) return false;
  void **all = qorviewer_allrows(x->viewer);
  bool found = false;
  for (void **r = all; r && *r && !found; r++) found = text == ((t_postrow *)*r)->text;
  sysmem_freeptr(all);
  return found;
}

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
  error("posted before the window");
  jqorwindow_show();
  ASSERT_TRUE(jqorwindow_windowview());
  ASSERT_TRUE(run_until([] { return console_window() != nullptr; }));
  EXPECT_TRUE(run_until([] {
    qor_tick();
    return has_row("posted before the window");
  }));
  EXPECT_EQ(preferences_getlong("qoratstartup"), 1);

  t_qor *q = qor_receiver();
  q->quitting = 1;
  close_console_window();
  q->quitting = 0;
  EXPECT_EQ(preferences_getlong("qoratstartup"), 1);

  jqorwindow_show();
  ASSERT_TRUE(run_until([] { return console_window() != nullptr; }));
  EXPECT_TRUE(has_row("posted before the window"));  // the rows outlive the window
  close_console_window();
  EXPECT_EQ(preferences_getlong("qoratstartup"), 0);
  // Later tests read their lines from the ring again.
  jqorwindow_shutdown();
  EXPECT_EQ(jqorwindow_current(), nullptr);
}

}  // namespace
