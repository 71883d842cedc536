// Desktop windows on the virtual screen: a fade-in over about 300 ms in
// 33-ms steps, hiding after the fade-out, owner paint; a cursor made from an
// image surface.
#include <algorithm>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "graphics/jdesktop_juce.h"
#include "graphics/jgraphics.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
// Xlib last: its macros clash with the toolkit's names.
#include <X11/Xlib.h>

namespace {

using namespace gui_test;

// Checks how a desktop window's visibility, opacity and stacking change over time, and that an
// image surface can become a mouse cursor. The first test gives the window an owner whose paint
// method counts its calls, then samples the opacity while messages run, so the fade is judged by
// recorded times. A window is cast to juce::Component where the toolkit's own view of it is
// needed, and the stacking order is read from the X server. A run_until whose condition stays
// false just lets messages run for the given time.
struct owner {
  t_object ob;
  int paints;
  int withcontext;
};

void owner_paint(owner *x, t_jdesktopui *w) {
  x->paints++;
  if (t_jgraphics *g = jdesktopui_get_jgraphics(w)) {
    // Counted apart from paints, so that equal counts at the end prove that every paint had a
    // drawing context.
    x->withcontext++;
    jgraphics_set_source_rgba(g, 0.2, 0.4, 0.9, 1);
    jgraphics_rectangle_fill_fast(g, 0, 0, 50, 50);
  }
}

t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("desktopui_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(owner_paint), "paint", A_CANT, 0);
    return k;
  }();
  return c;
}

struct Sample {
  juce::uint32 t;
  double opacity;
};

// Opacity changes while the messages run for ms.
std::vector<Sample> watch(t_jdesktopui *w, int ms) {
  std::vector<Sample> changes;
  const juce::uint32 start = juce::Time::getMillisecondCounter();
  // No opacity equals -1, so the first poll is recorded in any case. A window whose opacity stays
  // the same therefore gives exactly one sample.
  double last = -1;
  run_until(
      [&] {
        const double o = jdesktopui_getopacity(w);
        if (o != last) changes.push_back({juce::Time::getMillisecondCounter() - start, last = o});
        return false;
      },
      ms);
  return changes;
}

TEST(DesktopWindowOnScreen, FadesInInStepsAndHidesAfterItsFadeOut) {
  owner *o = (owner *)object_alloc(owner_class());
  t_jdesktopui *w = jdesktopui_new(&o->ob, 0, {100, 100, 80, 60});
  ASSERT_TRUE(w);
  EXPECT_EQ(jdesktopui_setfadetimes(w, 300, 200), w);
  jdesktopui_setvisible(w, 1);
  const std::vector<Sample> in = watch(w, 1200);
  // Four samples give two gaps in the loop below, so the median's index is in range.
  ASSERT_GE(in.size(), 4u);
  EXPECT_EQ(in.front().opacity, 0);
  EXPECT_EQ(in.back().opacity, 1);
  // About 300 ms; a loaded machine delays the last steps.
  EXPECT_GE(in.back().t, 250u);
  EXPECT_LE(in.back().t, 900u);
  std::vector<juce::uint32> gaps;
  // Starts at 2 because in[0] is stamped when the sampling began, not at a step of the fade, so
  // the gap after it says nothing about the step length.
  for (size_t i = 2; i < in.size(); ++i) {
    EXPECT_GT(in[i].opacity, in[i - 1].opacity);
    gaps.push_back(in[i].t - in[i - 1].t);
  }
  std::sort(gaps.begin(), gaps.end());
  // The median ignores a single late step: gaps of 33, 33, 34 and 120 give index 2, which is 34,
  // while their mean is 55.
  const juce::uint32 median = gaps[gaps.size() / 2];
  EXPECT_GE(median, 25u);
  EXPECT_LE(median, 90u);
  EXPECT_GT(o->paints, 0);
  EXPECT_EQ(o->withcontext, o->paints);
  EXPECT_EQ(jdesktopui_get_jgraphics(w), nullptr);  // only while painting

  jdesktopui_setvisible(w, 1);  // at full opacity: nothing happens
  EXPECT_EQ(watch(w, 100).size(), 1u);

  jdesktopui_setvisible(w, 0);
  const juce::uint32 hid = juce::Time::getMillisecondCounter();
  auto *c = (juce::Component *)(void *)w;  // the window is its component
  // The request only starts the 200 ms fade-out, so the component is still visible right after it.
  EXPECT_TRUE(c->isVisible());
  ASSERT_TRUE(run_until([&] { return !c->isVisible(); }, 2000));
  const juce::uint32 took = juce::Time::getMillisecondCounter() - hid;
  EXPECT_GE(took, 150u);
  EXPECT_LE(took, 1000u);
  EXPECT_EQ(jdesktopui_getopacity(w), 0);
  t_rect r;
  jdesktopui_getrect(w, &r);
  EXPECT_EQ(r.width, 80);
  EXPECT_EQ(r.height, 60);
  // The window goes before the owner it was made with, so no paint can reach a freed object.
  jdesktopui_destroy(w);
  object_free(o);
}

TEST(DesktopWindowOnScreen, NoFadeShowsAndHidesAtOnce) {
  t_jdesktopui *w = jdesktopui_new(nullptr, 0, {10, 10, 20, 20});
  auto *c = (juce::Component *)(void *)w;
  // No fade times are set and no messages run between the calls and the checks, so the visibility
  // has to change inside jdesktopui_setvisible itself.
  jdesktopui_setvisible(w, 1);
  EXPECT_TRUE(c->isVisible());
  jdesktopui_setvisible(w, 0);
  EXPECT_FALSE(c->isVisible());
  jdesktopui_destroy(w);
}

// The place of a top-level native window in the stacking order (the last is
// the topmost), or -1.
int stacking_place(juce::Component &c) {
  Display *d = XOpenDisplay(nullptr);
  if (!d || !c.getPeer()) return -1;
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  int place = -1;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n))
    for (unsigned i = 0; i < n; ++i)
      if (kids[i] == (Window)(uintptr_t)c.getPeer()->getNativeHandle()) place = (int)i;
  // Xlib allocates the list of children and leaves freeing it to the caller; the pointer is still
  // null if the query gave none.
  if (kids) XFree(kids);
  XCloseDisplay(d);
  return place;
}

// A caption made before its patcher's window is still seen over it once shown.
TEST(DesktopWindowOnScreen, AWindowShownComesUpAboveWindowsMadeAfterIt) {
  t_jdesktopui *w = jdesktopui_new(nullptr, 0, {300, 300, 40, 20});
  auto *c = (juce::Component *)(void *)w;
  juce::Component later;
  later.addToDesktop(0);
  later.setBounds(280, 280, 100, 100);
  later.setVisible(true);
  run_until([] { return false; }, 100);
  // The second round starts with the other window made anew on top, so showing the caption again
  // has to raise it again; its place from the first round is not enough.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "shown again" : "shown");
    jdesktopui_setvisible(w, 1);
    run_until([] { return false; }, 100);
    EXPECT_TRUE(c->isVisible());
    const int caption = stacking_place(*c), window = stacking_place(later);
    // Both places must be real before they are compared, as a missing window gives -1 and any
    // found caption would lie above that.
    ASSERT_GE(caption, 0);
    ASSERT_GE(window, 0);
    EXPECT_GT(caption, window);
    jdesktopui_setvisible(w, 0);
    later.toFront(false);
    later.removeFromDesktop();
    later.addToDesktop(0);  // the window made anew lies on top again
    run_until([] { return false; }, 50);
  }
  jdesktopui_destroy(w);
}

struct view {
  t_object ob;
  juce::Component *content;
};

void view_content(view *x, juce::Component **out) { *out = x->content; }

TEST(CursorOnScreen, CursorFromASurfaceOnTheViewsContent) {
  static t_class *c = [] {
    t_class *k = class_new("cursor_view", nullptr, nullptr, sizeof(view), nullptr, 0);
    class_addmethod(k, QOR_METHOD(view_content), "patchercontentcomponent", A_CANT, 0);
    return k;
  }();
  juce::Component content;
  content.setBounds(0, 0, 100, 100);
  content.addToDesktop(0);
  content.setVisible(true);
  view *v = (view *)object_alloc(c);
  v->content = &content;
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 32, 32);
  t_jgraphics *g = jgraphics_create(s);
  // A full circle of radius 15 around (16, 16) spans 1 to 31, so it fits the 32-pixel surface
  // without being cut.
  jgraphics_arc(g, 16, 16, 15, 0, 6.283185307179586);
  jgraphics_set_source_rgba(g, 0.8, 0.1, 0.1, 0.5);
  jgraphics_fill(g);
  jgraphics_destroy(g);
  const juce::MouseCursor before = content.getMouseCursor();
  jmouse_setcursor_surface(&v->ob, nullptr, s, 16, 16);
  const juce::MouseCursor after = content.getMouseCursor();
  EXPECT_TRUE(after != before);
  // Differing from the earlier cursor is not enough; this also rules out a plain arrow having been
  // set in place of the image.
  EXPECT_TRUE(after != juce::MouseCursor(juce::MouseCursor::NormalCursor));
  jmouse_setcursor(&v->ob, nullptr, 4);
  EXPECT_TRUE(content.getMouseCursor() != after);
  jgraphics_surface_destroy(s);
  object_free(v);
}

}  // namespace
