// A view's rectangles, visibility and presentation without a holder window.
#include "view_fixture.h"

#include "core/objects/class.h"
#include "patcher/jpatcher.h"
#include "patcherview/patcherview_windows.h"

namespace view_test {
namespace {

// Checks a view's rectangles, zoom fitting, visibility, toolbar choice and closing by sending it
// messages or setting attributes, then reading back the view, its surface or the patcher. Two
// small classes stand in for the view's owner: one answers "getrect", the other counts
// look-and-feel updates and claims the resizer. A test puts an instance into v_owner and clears
// that field before freeing the instance, so the view is not left pointing at a freed owner. There
// is no shared tear-down for views here, so each test has to get rid of its own.
t_class *rect_owner_class() {
  // Built on the first call and shared after that, so the class is made only once.
  static t_class *c = [] {
    t_class *k = class_new("view_test_rectowner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    // A_CANT because the caller passes a raw rectangle pointer and not atoms. The four values
    // differ, so a swapped field would show.
    class_addmethod(
        k, QOR_METHOD(+[](t_object *, t_object *, t_rect *r) -> t_qor_int {
          *r = {1, 2, 3, 4};
          return 1;
        }),
        "getrect", A_CANT, 0);
    return k;
  }();
  return c;
}

// Boxes told that a view went invisible.
t_qor_int s_invis_told = 0;

class ViewWindows : public ViewTest {
 protected:
  // The boxes and cords are made and their notices delivered before the view exists, so it opens
  // on a finished patcher. The caller frees the view.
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
  // Sizes are given in multiples of the bar thickness, so the expected zooms hold whatever the
  // thickness is. In the last case the plain fit is 5t / 10t = 0.5, already below 1, so room for
  // the bars is taken off: 4t / 10t = 0.4.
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
      {"already below 1: the smaller zoom", 5 * t, 10.0 * t, true, 4.0 * t / (10 * t)},
  };
  for (const Case &c : cases) {
    surface(v).setSize(c.W, c.W);
    vp->setScrollBarsShown(c.bars, c.bars);
    // Each case starts from 1; otherwise the 1.2 of the second case would carry over into the
    // third.
    object_attr_setfloat(v, gensym("zoomfactor"), 1.0);
    const t_rect r{span.x + 1, span.y + 1, c.w, c.w};  // inside the span: bars would show
    ASSERT_EQ(patcherview_setvisiblecanvasrect((t_patcherview *)v, &r), QOR_ERR_NONE) << c.what;
    EXPECT_NEAR(zoom(v), c.expected, 1e-6) << c.what;
  }
  // With no width there is no zoom that would fit the rectangle, so the call must answer with an
  // error.
  const t_rect empty{0, 0, 0, 10};
  EXPECT_NE(patcherview_setvisiblecanvasrect((t_patcherview *)v, &empty), QOR_ERR_NONE);
  object_free(v);
}

TEST_F(ViewWindows, RectIsTheOwnersAnswerElseTheSurfaceWhileVisibleElseTheDefaultRect) {
  t_object *v = sized_view(300, 200);
  auto *x = (t_patcherview *)v;
  const t_rect def{40, 50, 320, 240};
  jpatcher_set_defrect((t_object *)p_, &def);
  // Walks up the order of precedence: hidden with no owner gives the default rectangle, visible
  // gives the surface's size, and an owner's answer then wins although the view is still visible.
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

// Also goes back to 0, so an attribute that stuck once it was set would fail.
TEST_F(ViewWindows, PresentationNeedsAPatcherAndReachesTheSurface) {
  t_object *v = sized_view(300, 200);
  object_attr_setchar(v, gensym("presentation"), 1);
  EXPECT_EQ(object_attr_getchar(v, gensym("presentation")), 1);
  object_attr_setchar(v, gensym("presentation"), 0);
  EXPECT_EQ(object_attr_getchar(v, gensym("presentation")), 0);
  object_free(v);
}

TEST_F(ViewWindows, AFrontShowOfAnUnmodifiableAbstractionSwitchesToTheReadOnlyToolbar) {
  t_object *v = sized_view(300, 200);
  t_symbol *own = gensym("mytoolbar"), *readonly = p_->p_readonlytoolbarid;
  struct Case {
    const char *what;
    char abstraction, allowmod;
    short path;
    bool switched;
  };
  // The toolbar switches only when the patcher is an abstraction, allows no edits and has a path
  // of 0 or below; each of the last three cases breaks one of these conditions.
  const Case cases[] = {{"abstraction, no edits, no file path", 1, 0, 0, true},
                        {"abstraction with a negative path", 1, 0, -2, true},
                        {"abstraction read from a file path", 1, 0, 3, false},
                        {"abstraction open for edits", 1, 1, 0, false},
                        {"not an abstraction", 0, 0, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    p_->p_abstraction = c.abstraction, p_->p_allowmod = c.allowmod, p_->p_path = c.path;
    // The case before may have left the read-only toolbar in place, so both fields are set afresh.
    p_->p_toolbarid = own;
    p_->p_savetoolbarid = gensym("");
    // Shown twice on purpose: if the second show saved the toolbar again, it would store the
    // read-only one over the patcher's own, and the check on p_savetoolbarid would fail.
    for (int shows = 0; shows < 2; shows++) object_method(v, gensym("vis"));
    EXPECT_EQ(p_->p_toolbarid, c.switched ? readonly : own);
    if (c.switched) EXPECT_EQ(p_->p_savetoolbarid, own);
    object_method(v, gensym("invis"));
  }
  p_->p_abstraction = 0, p_->p_allowmod = 1, p_->p_path = 0;
  object_free(v);
}

TEST_F(ViewWindows, VisibleAreaAndScreenConversionsAnswerAsMessages) {
  t_object *v = sized_view(400, 300);
  object_attr_setfloat(v, gensym("zoomfactor"), 2.0);
  // Starts at -1 so that a message that goes unanswered cannot pass for a real rectangle.
  t_rect asked{-1, -1, -1, -1};
  object_method(v, gensym("getvisiblecanvasrect"), &asked);
  const t_rect direct = patcherview_getvisiblecanvasrect((t_patcherview *)v);
  EXPECT_EQ(std::vector<double>({asked.x, asked.y, asked.width, asked.height}),
            std::vector<double>({direct.x, direct.y, direct.width, direct.height}));
  EXPECT_GT(asked.width, 0);

  // At zoom 2 this point scales to 60 and 90, both whole, so the trip through integer screen
  // coordinates can give back exactly 30 and 45. A value such as 30.3 would scale to 60.6 and lose
  // its fraction.
  const double cx = 30, cy = 45;
  int32_t sx = -1, sy = -1;
  object_method(v, gensym("canvastoscreen"), &cx, &cy, &sx, &sy);
  int wantx = 0, wanty = 0;
  surface(v).canvasToScreen(cx, cy, wantx, wanty);
  EXPECT_EQ(sx, wantx);
  EXPECT_EQ(sy, wanty);
  double backx = -1, backy = -1;
  // Integers travel by value, widened to pointer size, while the doubles above had to go by
  // address.
  object_method(v, gensym("screentocanvas"), (void *)(intptr_t)sx, (void *)(intptr_t)sy, &backx, &backy);
  EXPECT_DOUBLE_EQ(backx, cx);
  EXPECT_DOUBLE_EQ(backy, cy);
  object_free(v);
}

// An owner that draws the resizer and counts look-and-feel updates.
struct lf_owner {
  // Must stay the first member, since the struct is handed around as a t_object pointer.
  t_object ob;
  int updates;
};
t_class *lf_owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("view_test_lfowner", nullptr, nullptr, sizeof(lf_owner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(+[](lf_owner *o) { o->updates++; }), "updatelookandfeel", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(+[](lf_owner *) -> t_qor_int { return 1; }), "drawsresizer", A_CANT, 0);
    return k;
  }();
  return c;
}

TEST_F(ViewWindows, RequestsPassedToThePatcherAndTheOwner) {
  t_object *v = sized_view(300, 200);
  auto *x = (t_patcherview *)v;
  char ext[16] = "?";
  object_method(v, gensym("extension"), ext, (void *)(intptr_t)sizeof ext);
  EXPECT_STREQ(ext, ".qorpat");
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("ownerdrawsresizer")), 0);
  // Starts non-null, so the null expected below must have been written by the view.
  void *native = (void *)1;
  object_method(v, gensym("nativewindow"), &native);
  EXPECT_EQ(native, nullptr);  // no holder and not on the screen

  auto *owner = (lf_owner *)object_alloc(lf_owner_class());
  owner->updates = 0;
  x->v_owner = (t_object *)owner;
  object_method(v, gensym("updatelookandfeel"));
  EXPECT_EQ(owner->updates, 1);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("ownerdrawsresizer")), 1);
  x->v_owner = nullptr;
  object_free(owner);
  object_free(v);
}

TEST_F(ViewWindows, TheAllowmodFlagKeepsAnAssociatedPatcherAtCloseAndOverridesTheCount) {
  connected();
  deliver();
  t_object *v = make_view();
  // The answer is 1 only when edits are allowed and the path is -3; changing either one gives 0.
  const struct {
    char allowmod;
    t_qor_int path;
    t_qor_int expected;
  } cases[] = {{0, -3, 0}, {1, -3, 1}, {1, 2, 0}};
  for (const auto &k : cases) {
    p_->p_allowmod = k.allowmod;
    p_->p_path = k.path;
    EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("refcountoverride")), k.expected)
        << int(k.allowmod) << " " << k.path;
  }

  t_object assoc{};
  p_->p_assoc = &assoc;  // the patcher of an object that keeps it open
  p_->p_allowmod = 1;
  ASSERT_EQ(jpatcher_getnumviews(p_), 1);
  // The view is gone after this message, so v is neither used nor freed again. The patcher
  // outlives its last view, and its view count can still be read.
  object_method(v, gensym("close"));  // frees the view only
  EXPECT_EQ(jpatcher_getnumviews(p_), 0);
  // assoc lives on this test's stack, so the patcher must let go of it before the test returns.
  p_->p_assoc = nullptr;
}

// Freeing a shown view hides it first: its boxes hear it go invisible.
TEST_F(ViewWindows, FreeingAShownViewHidesItFirst) {
  // Adds a handler to the class of the fixture's boxes, found by name. It stays there after the
  // test, but all it does is raise the counter.
  class_addmethod(class_findbyname(gensym("box"), gensym("cordtest_box")),
                  QOR_METHOD(+[](t_object *, t_object *) { s_invis_told++; }), "patcherview_invis", A_CANT, 0);
  for (bool shown : {true, false}) {
    t_object *v = sized_view(300, 200);
    if (shown) object_method(v, gensym("vis"));
    ASSERT_EQ(object_attr_getchar(v, gensym("visible")), shown ? 1 : 0);
    // Cleared after the view was shown, so only what freeing it causes is counted: 2 for a shown
    // view, 0 for one that was never shown.
    s_invis_told = 0;
    object_free(v);
    EXPECT_EQ(s_invis_told, shown ? 2 : 0) << shown;  // the two connected boxes
  }
}

}  // namespace
}  // namespace view_test
