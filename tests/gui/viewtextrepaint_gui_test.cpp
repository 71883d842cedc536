// A box text changed while no one edits it, in a view's window on the virtual
// screen: the screen's pixels of the box follow without anything else asking
// for a redraw.
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher_entry_json.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcher/ui_services.h"
#include "window_view_fixture.h"

// After the test headers: its macros would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The screen's pixels of an area, read back from the X server.
std::vector<unsigned long> screen_pixels(juce::Rectangle<int> r) {
  std::vector<unsigned long> out;
  Display *d = XOpenDisplay(nullptr);
  if (!d) return out;
  if (XImage *img = XGetImage(d, DefaultRootWindow(d), r.getX(), r.getY(), (unsigned)r.getWidth(),
                              (unsigned)r.getHeight(), AllPlanes, ZPixmap)) {
    for (int y = 0; y < r.getHeight(); y++)
      for (int x = 0; x < r.getWidth(); x++) out.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return out;
}

// The patcher's notices delivered and the window's messages run, twice: what
// the first round leaves waiting goes out in the second.
void settle() {
  for (int round = 0; round < 2; round++) {
    t_qor_int old = 0;
    sched_setqueuethrottle(30000, &old);
    qor_tick();
    sched_setqueuethrottle(old, nullptr);
    gui_test::run_until([] { return false; }, 300);
  }
}

TEST(ViewTextRepaintOnScreen, ATextSetWhileNotEditingShowsWithoutAnotherRedraw) {
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  t_object *b = test_json::objectbox(p, "+ 1", "40,40,80,22");
  ASSERT_TRUE(b);
  t_patcherview *v = gui_test::shown_window_view(p, b);
  ASSERT_TRUE(v);
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  qor_view::BoxComponent *c = s->boxComponentFromBox(b);
  settle();
  const juce::Rectangle<int> area = c->getScreenBounds();
  const std::vector<unsigned long> before = screen_pixels(area);
  // The same length, so the box keeps its size and nothing else repaints it.
  object_method(jbox_get_textfield(b), gensym("settext"), (void *)"+ 7");
  settle();
  const std::vector<unsigned long> shown = screen_pixels(area);
  c->repaint();
  settle();
  const std::vector<unsigned long> redrawn = screen_pixels(area);
  ASSERT_FALSE(redrawn.empty());
  EXPECT_NE(redrawn, before) << "a full redraw shows the new text";
  EXPECT_EQ(shown, redrawn) << "the window showed the new text before the full redraw";
  object_free(v);
  object_free(p);
}

}  // namespace
