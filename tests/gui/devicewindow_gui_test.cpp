// A view held by a device window inside a native window that stands in for
// the host application's, and a subpatcher's own window title.
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>

#include "app/startup/patcher_api_init.h"
#include "core/files/path.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "gui_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"
#include "patcherview/patcherview_commands.h"
#include "patcherview/patcherview_operations.h"
#include "patcherview/patcherview_windows.h"
#include "ui/jwind.h"
#include "ui/pirlwind.h"
#include "ui/qor_toplevelwindow.h"
#include "window_view_fixture.h"

// After the test headers: Xlib's macros would clash with them.
#include "x_window.h"

namespace {

using namespace gui_test;

// Checks how patcher views sit in their windows: embedded in a host's native window, titled as a
// subpatcher, opened beside another view, and opened later from a subpatcher. Each test starts
// from a fresh, empty patcher and frees the views it makes itself before the fixture frees the
// patcher. Results are read both from the program's objects and, where the native window matters,
// from the X server. Changes that arrive through messages or the kernel's queues are waited for by
// running those, since nothing else moves them on during a test.
class DeviceWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { jpatcher_api_init(); }
  void SetUp() override {
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
  }
  void TearDown() override { object_free(p_); }
  t_jpatcher *p_ = nullptr;
};

TEST_F(DeviceWindow, TheViewShowsInsideTheHostWindowThroughTheShownPart) {
  // The host's window: the program's own, handed over by its native handle.
  juce::Component host;
  host.setOpaque(true);
  host.setBounds(50, 50, 700, 500);
  host.addToDesktop(0);
  host.setVisible(true);
  ASSERT_TRUE(run_until([&] { return host.isShowing(); }));
  t_patcherview *v = new_view(p_, "pirlwind");
  ASSERT_TRUE(v && v->v_holder);
  // The cast on the next line relies on this class check.
  ASSERT_EQ(object_classname(v->v_holder), gensym("pirlwind"));
  auto *w = (t_pirlwind *)v->v_holder;
  EXPECT_NE(v->v_drawercontroller, nullptr);
  // The attribute takes an object pointer, so the native handle travels as one. It is set before
  // the first vis, which needs a parent to show the view in.
  object_attr_setobj(w, gensym("windowhandle"), (t_object *)host.getPeer()->getNativeHandle());
  object_method(w, gensym("vis"));
  // The repeated vis must not add the view's component a second time; the count of one child below
  // checks that.
  object_method(w, gensym("vis"));
  run_until([] { return false; }, 100);
  PirlDeviceComponent *d = w->devicecomponent;
  ASSERT_EQ(d->getNumChildComponents(), 1);
  juce::Component *child = d->getChild();
  ASSERT_NE(child, nullptr);
  juce::Component *outer = nullptr;
  object_method(v, gensym("getcomponent"), &outer);
  EXPECT_EQ(child, outer);
  // Two rectangles as x, y, width, height: the whole device, then the part shown, relative to the
  // first. The shown part lands at 100 + 0 and 50 + 120, so at (100, 170) with size 400 by 180.
  // The child keeps its full 400 by 300 and moves up by 120, so that the right part shows through.
  const t_qor_int rects[8] = {100, 50, 400, 300, 0, 120, 400, 180};
  object_attr_setlong_array(w, gensym("devicerects"), 8, (t_qor_int *)rects);
  run_until([] { return false; }, 100);
  // The device component sits in the holder window the native parent shows.
  juce::Component *inHost = d->getParentComponent() ? d->getParentComponent() : d;
  EXPECT_EQ(inHost->getBounds(), juce::Rectangle<int>(100, 170, 400, 180));
  EXPECT_EQ(d->getWidth(), 400);
  EXPECT_EQ(d->getHeight(), 180);
  EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(0, -120, 400, 300));
  // On screen: a child window of the host's, over the part the host shows.
  const Geometry g = geometry(native(inHost));
  EXPECT_EQ(g.parent, native(&host));
  EXPECT_EQ(std::make_tuple(g.x, g.y, g.w, g.h), std::make_tuple(100, 170, 400u, 180u));
  t_rect r{};
  // The -1 does not mean failure here, as the rectangle is filled in all the same.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(w, gensym("getrect"), &r), -1);
  EXPECT_EQ(r.width, 400);
  object_method(w, gensym("invis"));
  EXPECT_EQ(d->getNumChildComponents(), 0);
  EXPECT_FALSE(d->isVisible());
  // The view is freed while the host component, a local, still exists.
  object_free(v);
}

TEST_F(DeviceWindow, AVisibleSubpatchersWindowIsTitledWithItsNameInBrackets) {
  t_object *box = test_json::objectbox(p_, "p inner", "20,20,80,22");
  ASSERT_NE(box, nullptr);
  auto *inner = (t_jpatcher *)jbox_get_object(box);
  ASSERT_TRUE(inner && jpatcher_is_patcher((t_object *)inner));
  auto *v = (t_patcherview *)jpatcher_vis_imp(inner, 1);
  ASSERT_TRUE(v && v->v_holder);
  qor_ui::QorTopLevelWindow *window = qor_ui::window_of(v->v_holder);
  ASSERT_TRUE(window);
  ASSERT_TRUE(run_until([&] { return window->isShowing(); }));
  EXPECT_EQ(window->getName(), "[inner]");
  // The component's name changes at once, but the title on the X server is polled, because it gets
  // there by way of messages.
  EXPECT_TRUE(run_until([&] { return title(native(window)) == "[inner]"; })) << title(native(window));
}

TEST_F(DeviceWindow, ASecondViewOpensBesideTheFirstOnItsMonitor) {
  t_patcherview *v = new_view(p_, "jwind");
  ASSERT_TRUE(v && v->v_holder);
  object_method(v, gensym("vis"));
  const t_rect at{100, 120, 300, 200};
  patcherview_setrect(v, &at);
  run_until([] { return false; }, 100);
  // The rectangle is read back and not taken from the request, so the check holds even if the
  // window was placed a little differently. For a first view at exactly x 100 and width 300, the
  // second belongs at 410.
  t_rect first{};
  patcherview_getrect(v, &first);
  auto *second = (t_patcherview *)patcherview_newview(v);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->v_patcher, v->v_patcher);
  EXPECT_EQ(second->v_owner, v->v_owner);
  object_method(second, gensym("vis"));
  run_until([] { return false; }, 100);
  t_rect r{};
  patcherview_getrect(second, &r);
  // More room to the right of a view near the left edge.
  EXPECT_EQ(r.x, first.x + first.width + 10);
  EXPECT_EQ(r.width, first.width);
  object_free(second);
  object_free(v);
}

// Runs the toolkit's messages and the kernel's queues, where deferred calls wait.
bool pump_until(const std::function<bool()> &done) {
  return run_until([&] {
    // The queues run before the condition is asked, so work done in this pass already counts.
    sched_dequeue();
    sysqelem_dequeue();
    return done();
  });
}

// From a subpatcher's window: its parent opens, and the file it was read
// from, each a moment later.
TEST_F(DeviceWindow, TheParentAndTheOriginalOpenLater) {
  t_object *box = test_json::objectbox(p_, "p inner", "20,20,80,22");
  ASSERT_NE(box, nullptr);
  auto *inner = (t_jpatcher *)jbox_get_object(box);
  auto *v = (t_patcherview *)jpatcher_vis_imp(inner, 1);
  ASSERT_TRUE(v);
  EXPECT_EQ(patcherview_openparents_enable(v, gensym("openparents")), 1);
  EXPECT_EQ(patcherview_openoriginal_enable(v, gensym("openoriginal")), 0) << "no file yet";
  // Only the subpatcher has a window so far, so any window view of the parent that appears later
  // comes from the command.
  ASSERT_EQ(jpatcher_getnumwindowviews(p_), 0);
  t_atom index;
  atom_setlong(&index, 0);
  patcherview_openparents(v, gensym("openparents"), 1, &index, nullptr);
  EXPECT_EQ(jpatcher_getnumwindowviews(p_), 0) << "not at once";
  EXPECT_TRUE(pump_until([&] { return jpatcher_getnumwindowviews(p_) > 0; }));

  const std::string folder = testing::TempDir();
  char file[QOR_FILENAME_CHARS];
  short path = 0;
  ASSERT_EQ(test_json::onebox_file(folder + "original_for_view.qorpat", "+ 1", &path, file), 0);
  // This only ties the file's name to the subpatcher. Its contents are not read, and the enable
  // check turns from 0 to 1 on the name and path alone.
  jpatcher_filename(inner, gensym(file), path);
  EXPECT_EQ(patcherview_openoriginal_enable(v, gensym("openoriginal")), 1);
  const t_qor_int windows = jwind_getcount();
  patcherview_openoriginal(v, gensym("openoriginal"), 0, nullptr, nullptr);
  EXPECT_EQ(jwind_getcount(), windows) << "not at once";
  EXPECT_TRUE(pump_until([&] { return jwind_getcount() == windows + 1; }));
  t_object *opened = nullptr;
  // The new window is found by exclusion: its view shows neither the subpatcher nor the parent.
  // Windows without an associated view are skipped.
  for (t_qor_int i = 0; i < jwind_getcount(); i++) {
    auto *view = (t_patcherview *)object_attr_getobj(jwind_getat(i), gensym("assoc"));
    if (view && view->v_patcher != inner && view->v_patcher != p_) opened = (t_object *)view->v_patcher;
  }
  ASSERT_NE(opened, nullptr) << "the original file is open in a window of its own";
  t_object *first = jpatcher_get_firstobject(opened);
  EXPECT_TRUE(first && !jbox_get_nextobject(first)) << "the file's one box";
  // The opened patcher does not belong to the fixture, so the test frees it here, before its file
  // is removed.
  object_free(opened);
  std::remove((folder + "original_for_view.qorpat").c_str());
}

}  // namespace
