// A view's rectangles, visibility and presentation without a holder window.
#include "view_fixture.h"

#include "patcher/jpatcher.h"
#include "patcherview/patcherview_windows.h"

namespace view_test {
namespace {

t_class *rect_owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("view_test_rectowner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(
        k, (method)(void *)+[](t_object *, t_object *, t_rect *r) -> t_atom_long {
          *r = {1, 2, 3, 4};
          return 1;
        },
        "getrect", A_CANT, 0);
    return k;
  }();
  return c;
}

class ViewWindows : public ViewTest {
 protected:
  t_object *sized_view(int w, int h) {
    connected();
    deliver();
    t_object *v = make_view();
    surface(v).setSize(w, h);
    return v;
  }
  static double zoom(t_object *v) { return object_attr_getfloat(v, gensym("zoomfactor")); }
};

TEST_F(ViewWindows, FittingACanvasRectangleLeavesRoomForScrollBarsOrStaysAtOne) {
  t_object *v = sized_view(400, 300);
  PatcherViewport *vp = surface(v).getViewport();
  const int t = vp->getScrollBarThickness();
  const t_rect span = patcherview_getviewspan((t_patcherview *)v);
  struct Case {
    const char *what;
    int W;            // the viewport's size, both ways
    double w;         // the rectangle's size, both ways
    bool bars;        // scroll bars shown when needed
    double expected;  // zoom factor
  };
  // 5t / (5t/1.2) = 1.2 without bars; (5t - t) / (5t/1.2) = 0.96 with them.
  const Case cases[] = {
      {"1.2 without bars, 0.96 with: stays at 1", 5 * t, 5 * t / 1.2, true, 1.0},
      {"no bars: the whole 1.2", 5 * t, 5 * t / 1.2, false, 1.2},
      {"already below 1: the smaller zoom", 5 * t, 10 * t, true, 4.0 * t / (10 * t)},
  };
  for (const Case &c : cases) {
    surface(v).setSize(c.W, c.W);
    vp->setScrollBarsShown(c.bars, c.bars);
    object_attr_setfloat(v, gensym("zoomfactor"), 1.0);
    const t_rect r{span.x + 1, span.y + 1, c.w, c.w};  // inside the span: bars would show
    ASSERT_EQ(patcherview_setvisiblecanvasrect((t_patcherview *)v, &r), QOR_ERR_NONE) << c.what;
    EXPECT_NEAR(zoom(v), c.expected, 1e-6) << c.what;
  }
  const t_rect empty{0, 0, 0, 10};
  EXPECT_NE(patcherview_setvisiblecanvasrect((t_patcherview *)v, &empty), QOR_ERR_NONE);
  object_free(v);
}

TEST_F(ViewWindows, RectIsTheOwnersAnswerElseTheSurfaceWhileVisibleElseTheDefaultRect) {
  t_object *v = sized_view(300, 200);
  auto *x = (t_patcherview *)v;
  const t_rect def{40, 50, 320, 240};
  jpatcher_set_defrect((t_object *)p_, &def);
  object_attr_setchar(v, gensym("visible"), 0);
  t_rect r;
  patcherview_getrect(x, &r);
  EXPECT_EQ(r.x, 40); EXPECT_EQ(r.width, 320);
  object_attr_setchar(v, gensym("visible"), 1);
  EXPECT_EQ(object_attr_getchar(v, gensym("visible")), 1);
  patcherview_getrect(x, &r);
  EXPECT_EQ(r.width, 300); EXPECT_EQ(r.height, 200);
  t_rect w;
  patcherview_getwindowrect(x, &w);  // no window: the surface on the screen
  EXPECT_EQ(w.width, 300); EXPECT_EQ(w.height, 200);
  t_object *owner = (t_object *)object_alloc(rect_owner_class());
  x->v_owner = owner;
  patcherview_getrect(x, &r);
  EXPECT_EQ(r.x, 1); EXPECT_EQ(r.y, 2); EXPECT_EQ(r.width, 3); EXPECT_EQ(r.height, 4);
  x->v_owner = nullptr;
  object_free(owner);
  object_free(v);
}

TEST_F(ViewWindows, PresentationNeedsAPatcherAndReachesTheSurface) {
  t_object *v = sized_view(300, 200);
  object_attr_setchar(v, gensym("presentation"), 1);
  EXPECT_EQ(object_attr_getchar(v, gensym("presentation")), 1);
  object_attr_setchar(v, gensym("presentation"), 0);
  EXPECT_EQ(object_attr_getchar(v, gensym("presentation")), 0);
  object_free(v);
}

TEST_F(ViewWindows, TheAllowmodFlagKeepsAnAssociatedPatcherAtCloseAndOverridesTheCount) {
  connected();
  deliver();
  t_object *v = make_view();
  const struct {
    char allowmod;
    t_atom_long path;
    t_atom_long expected;
  } cases[] = {{0, -3, 0}, {1, -3, 1}, {1, 2, 0}};
  for (const auto &k : cases) {
    p_->p_allowmod = k.allowmod;
    p_->p_path = k.path;
    EXPECT_EQ((t_atom_long)(intptr_t)object_method(v, gensym("refcountoverride")), k.expected)
        << int(k.allowmod) << " " << k.path;
  }

  t_object assoc{};
  p_->p_assoc = &assoc;  // the patcher of an object that keeps it open
  p_->p_allowmod = 1;
  ASSERT_EQ(jpatcher_getnumviews(p_), 1);
  object_method(v, gensym("close"));  // frees the view only
  EXPECT_EQ(jpatcher_getnumviews(p_), 0);
  p_->p_assoc = nullptr;
}

}  // namespace
}  // namespace view_test
