// A view in its window on the virtual screen: the view under a screen point,
// and a synthesized press reaching a mouse listener in canvas coordinates.
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "patcher/jpatcher.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "graphics/patcherview_services.h"
#include "patcher/ui_services.h"

namespace {

// Stands in the view's list of mouse listeners: it keeps the point of the last press and the
// number of presses. The object header has to be the first member.
struct heard {
  t_object ob;
  double x, y;
  int downs;
};
// The point arrives through pointers and is copied. The method is added as A_CANT, so nothing
// checks the arguments and this signature must match the view's call.
void heard_down(heard *h, t_object *, double *x, double *y, t_qor_int, double *, double *) {
  h->x = *x, h->y = *y;
  h->downs++;
}
// Created once and kept. The class isn't registered under a name space, as object_alloc gets it
// directly.
t_class *heard_class() {
  static t_class *c = [] {
    t_class *k = class_new("viewfind_test_heard", nullptr, nullptr, sizeof(heard), nullptr, 0);
    class_addmethod(k, QOR_METHOD(heard_down), "mousedown", A_CANT, 0);
    return k;
  }();
  return c;
}

TEST(ViewOnScreen, FindsTheViewAtAScreenPointAndHearsAPressInCanvasUnits) {
  jpatcher_api_init();
  jwind_initclass();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  p->p_locked = 0;
  auto *v = gui_test::new_view(p, "jwind");
  ASSERT_TRUE(v && v->v_holder);
  object_method(v, gensym("vis"));
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  ASSERT_TRUE(gui_test::run_until([&] { return s->isShowing(); }));
  // At this zoom one canvas unit covers two pixels, so a point in pixels and one in canvas units
  // can't be mistaken for each other below.
  s->ZoomTo(2);
  t_pt origin{0, 0};
  s->scrollViewportTo(&origin, false);  // canvas (0, 0) at the top left
  const juce::Rectangle<int> screen = s->getScreenBounds();
  EXPECT_EQ(patcherview_findpatcherview(screen.getCentreX(), screen.getCentreY()), (t_object *)v);
  // A point 300 pixels past the bottom right corner of the surface must find no view.
  EXPECT_EQ(patcherview_findpatcherview(screen.getRight() + 300, screen.getBottom() + 300), nullptr);

  auto *h = (heard *)object_alloc(heard_class());
  ASSERT_EQ((intptr_t)object_method(v, gensym("addmouselistener"), h), 0);
  int ox = 0, oy = 0;
  // Gives the place of the canvas origin in the surface, which must not be cut off at the left or
  // top for the press to land where it is meant to.
  s->canvasToComponentPosition(s, 0, 0, ox, oy);
  ASSERT_GE(ox, 0);
  ASSERT_GE(oy, 0);
  // 100 and 60 pixels from the origin are 50 and 30 canvas units at zoom 2. The tolerance of 0.5
  // below is one pixel.
  const juce::Point<int> at = s->localPointToGlobal(juce::Point<int>(ox + 100, oy + 60));
  gui_test::move_to(at);
  gui_test::xdotool("click 1");
  EXPECT_TRUE(gui_test::run_until([&] { return h->downs > 0; }));
  EXPECT_NEAR(h->x, 50, 0.5);
  EXPECT_NEAR(h->y, 30, 0.5);
  // The view goes first, while the listener it was given still exists, and the patcher last.
  object_free(v);
  object_free(h);
  object_free(p);
}

}  // namespace
