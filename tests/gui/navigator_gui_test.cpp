// The navigator over a real view: the picture size rule, the boxes it lays
// out, its holder window's limits and the zoomer moving the view.
#include <string>
#include <utility>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/patcherview_insert.h"
#include "toolwindows/navigatepalette.h"
#include "toolwindows/patcherholder_components.h"
#include "window_view_fixture.h"

namespace {

// Passes a picture of the given size through the size rule, which rewrites the rectangle in place.
// The position 7, 9 is a marker: the caller checks that it comes back unchanged, so the rule may
// touch the size and nothing else.
t_rect pref(double w, double h) {
  t_rect r{7, 9, w, h};
  navigatepalette_prefrect(&r);
  return r;
}

// Both rules keep the picture's proportions. With no preferred size, 400 by 200 is scaled by 120 /
// 200 = 0.6 to 240 by 120. With 300 by 200 preferred, the smaller of the two ratios wins: 100 by
// 400 gives min(300 / 100, 200 / 400) = 0.5, so 50 by 200.
TEST(NavigatorSize, ThePictureIs120HighFirstAndFillsTheResizedWindowAfter) {
  struct Case {
    double prefw, prefh, w, h, width, height;
  };
  const Case cases[] = {
      {0, 0, 400, 200, 240, 120},       // first use: 120 high
      {0, 0, 100, 300, 40, 120},
      {300, 200, 400, 200, 300, 150},   // after 330 by 230: a wide one fills 300 wide
      {300, 200, 100, 400, 50, 200},    // a tall one 200 high
      {300, 200, 200, 200, 200, 200},
      {0, 0, 400, 0, 0, 0},             // no height: empty, no division by zero
      {300, 200, 0, 0, 0, 0},           // no image
  };
  for (const Case &c : cases) {
    navigatepalette_setpreferred(c.prefw, c.prefh);
    const t_rect r = pref(c.w, c.h);
    SCOPED_TRACE(std::to_string(c.w) + " by " + std::to_string(c.h));
    EXPECT_DOUBLE_EQ(r.width, c.width);
    EXPECT_DOUBLE_EQ(r.height, c.height);
    EXPECT_EQ(r.x, 7);
    EXPECT_EQ(r.y, 9);
  }
  // The preferred size outlives the test, so it goes back to 0, 0, the first-use state. The rows
  // use EXPECT, not ASSERT, so a failing row still reaches this line.
  navigatepalette_setpreferred(0, 0);
}

// Builds a patcher, a shown view of it, the navigator and the view holding the navigator. A
// constructor cannot use ASSERT, so it returns early on failure and leaves the later pointers
// null; a test must therefore assert view, navigator and holderview before using them.
struct Navigated {
  t_jpatcher *patcher = nullptr;
  t_patcherview *view = nullptr, *holderview = nullptr;
  t_object *palette = nullptr, *navigator = nullptr;
  t_rect first{0, 0, 0, 0};  // the picture as made, before a holder window sized it

  Navigated() {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    // Must come before the startup call: a preferred size left by an earlier resize would make the
    // first picture something other than 120 high.
    navigatepalette_setpreferred(0, 0);
    patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    test_json::patcher_entry(
        patcher, "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"a\",\"text\":\"+ 1\",\"patching_rect\":[40,40,60,22]}}",
        false);
    // Far from the first box and beyond the 400 by 300 window made below, so the view has
    // somewhere to scroll. Together the boxes span x 40 to 960 and y 40 to 522, which makes the
    // picture wider than high.
    test_json::patcher_entry(
        patcher, "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"b\",\"text\":\"+ 2\",\"patching_rect\":[900,500,60,22]}}",
        false);
    view = gui_test::new_view(patcher, "jwind");
    if (!view) return;
    t_rect r{100, 100, 400, 300};
    patcherview_set_rect((t_object *)view, &r);
    object_method(view, gensym("vis"));
    qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)view);
    gui_test::run_until([&] { return s->isShowing(); });
    navigator = navigatepalette_startup(&palette, (t_object *)view);
    if (!navigator) return;
    // Read before the holder view is created, since its window may lay the picture out again at
    // another size.
    jbox_get_patching_rect(box("fpic"), &first);
    // The arguments go by position: the navigator to show, the class of its holder, the view being
    // navigated and the palette.
    t_atom av[4];
    atom_setobj(&av[0], navigator);
    atom_setsym(&av[1], gensym("jpatcherholder"));
    atom_setobj(&av[2], view);
    atom_setobj(&av[3], palette);
    holderview = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 4, av);
  }
  // Undoes the construction in reverse: the holder view goes before the navigator it shows, and
  // the view before its patcher. The null checks cover a constructor that stopped early.
  ~Navigated() {
    if (holderview) object_free(holderview);
    if (navigator) object_free(navigator);
    if (view) object_free(view);
    object_free(patcher);
    navigatepalette_setpreferred(0, 0);
  }
  // Walks the navigator's boxes and returns the first of that class, or null if there is none.
  // Comparing pointers is enough because gensym gives one symbol per name.
  t_object *box(const char *cls) const {
    for (t_object *b = jpatcher_get_firstobject(navigator); b; b = jbox_get_nextobject(b))
      if (jbox_get_qorclass(b) == gensym(cls)) return b;
    return nullptr;
  }
  // A missing box gives an all-zero rectangle, so the caller's size or position checks fail
  // instead of a null box being read.
  t_rect rect_of(const char *cls) const {
    t_rect r{0, 0, 0, 0};
    if (t_object *b = box(cls)) jbox_get_patching_rect(b, &r);
    return r;
  }
};

TEST(NavigatorOnScreen, TheNavigatorShowsThePicture120HighAndItsHolderIs30Larger) {
  Navigated n;
  ASSERT_TRUE(n.view && n.navigator && n.holderview);
  EXPECT_EQ(object_attr_getsym(n.navigator, gensym("title")), gensym("navigator"));
  EXPECT_EQ(n.first.x, 15);
  EXPECT_EQ(n.first.y, 15);
  EXPECT_EQ(n.first.height, 120);
  EXPECT_GT(n.first.width, n.first.height);  // the patcher is wider than high
  t_rect defrect{0, 0, 0, 0};
  jpatcher_get_defrect(n.navigator, &defrect);
  EXPECT_EQ(defrect.width, n.first.width + 30);
  // 120 for the picture plus a margin of 15 above and below.
  EXPECT_EQ(defrect.height, 150);
  navigatepalette_update(n.palette, (t_object *)n.holderview, (t_object *)n.view);
  const t_rect pic = n.rect_of("fpic"), zoom = n.rect_of("zoomer");
  EXPECT_EQ(pic.x, 15);
  EXPECT_EQ(pic.y, 15);
  EXPECT_EQ(zoom.width, pic.width);
  EXPECT_EQ(zoom.height, pic.height);
  float zb[4] = {0, 0, 0, 0};
  ASSERT_EQ(object_attr_getfloat_array(n.box("zoomer"), gensym("zoombox"), 4, zb), 4);
  // The zoom box is x, y, width and height as fractions of the picture, so a width of 1 means the
  // view shows its full width.
  EXPECT_GT(zb[2], 0);
  EXPECT_LE(zb[2], 1);
  // The holder window takes the navigator's size and limits.
  void *w = nullptr;
  object_method(n.holderview->v_holder, gensym("getdefaultfocuscomponent"), &w);
  // The pointer arrives as void, which dynamic_cast cannot start from, so it first becomes a
  // juce::Component again. A window of another class gives null and stops the test below.
  auto *window = dynamic_cast<qor_tool::JPatcherHolderComponent *>((juce::Component *)w);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->getBoundsConstrainer());
  EXPECT_EQ(window->getBoundsConstrainer()->getMinimumWidth(), 50);
  EXPECT_EQ(window->getBoundsConstrainer()->getMaximumHeight(), 5000);
  EXPECT_TRUE(window->isResizable());
  t_rect content{0, 0, 0, 0};
  object_method(n.holderview->v_holder, gensym("getrect"), &content);
  // The picture's size comes from a scale and need not be whole, while window bounds are whole
  // pixels, hence the tolerance of 2.
  EXPECT_NEAR(content.width, pic.width + 30, 2);
  EXPECT_NEAR(content.height, pic.height + 30, 2);
}

TEST(NavigatorOnScreen, AResizeTo330By230RelaysThePictureAndAnUpdateLeavesTheViewAlone) {
  Navigated n;
  ASSERT_TRUE(n.view && n.navigator && n.holderview);
  navigatepalette_update(n.palette, (t_object *)n.holderview, (t_object *)n.view);
  t_atom av[2];
  atom_setfloat(&av[0], 330);
  atom_setfloat(&av[1], 230);
  t_atom rv;
  // The margins leave 330 - 30 = 300 by 230 - 30 = 200 for the picture. It reaches the full 300
  // because it is at least one and a half times as wide as high.
  object_method_typed(n.palette, gensym("resizeaction"), 2, av, &rv);
  EXPECT_NEAR(n.rect_of("fpic").width, 300, 0.01);
  EXPECT_NEAR(n.rect_of("zoomer").width, 300, 0.01);
  t_rect before{0, 0, 0, 0}, after{0, 0, 0, 0};
  object_attr_get_rect((t_object *)n.view, gensym("visiblecanvasrect"), &before);
  // Setting the zoomer can scroll the view, so an update that places the zoomer from the view must
  // not feed back and move it.
  navigatepalette_update(n.palette, (t_object *)n.holderview, (t_object *)n.view);
  object_attr_get_rect((t_object *)n.view, gensym("visiblecanvasrect"), &after);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.width, before.width);
}

TEST(NavigatorOnScreen, TheZoomerAtTheTopLeftShowsTheViewFromItsSpansOrigin) {
  Navigated n;
  ASSERT_TRUE(n.view && n.navigator && n.holderview);
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)n.view);
  s->getViewport()->setViewPosition(300, 200);
  navigatepalette_update(n.palette, (t_object *)n.holderview, (t_object *)n.view);
  t_rect span{0, 0, 0, 0};
  object_attr_get_rect((t_object *)n.view, gensym("viewspan"), &span);
  t_rect scrolled{0, 0, 0, 0};
  object_attr_get_rect((t_object *)n.view, gensym("visiblecanvasrect"), &scrolled);
  // Proves the view really scrolled away from the origin; otherwise the final checks would pass
  // without the zoomer doing anything.
  ASSERT_GT(scrolled.x, span.x + 100);
  float zb[4] = {0, 0, 0, 0};
  ASSERT_EQ(object_attr_getfloat_array(n.box("zoomer"), gensym("zoombox"), 4, zb), 4);
  EXPECT_GT(zb[0], 0);
  // Keeps the zoomer's current size and changes just its position, so the view should scroll
  // without zooming.
  const float corner[4] = {0, 0, zb[2], zb[3]};
  object_attr_setfloat_array(n.box("zoomer"), gensym("zoombox"), 4, corner);
  // The condition is never true, so this runs the message loop for the full 100 ms and lets the
  // scroll happen.
  gui_test::run_until([] { return false; }, 100);
  t_rect visible{0, 0, 0, 0};
  object_attr_get_rect((t_object *)n.view, gensym("visiblecanvasrect"), &visible);
  EXPECT_NEAR(visible.x, span.x, 1);
  EXPECT_NEAR(visible.y, span.y, 1);
}


// The navigator's updates, each with its holder view and view.
std::vector<std::pair<t_object *, t_object *>> &navigator_updates() {
  static std::vector<std::pair<t_object *, t_object *>> v;
  return v;
}
// Stands in for the update hook, a plain function with no room for test state, which is why the
// list is static. It still calls the real update, so the navigator is laid out as usual.
void record_update(t_object *palette, t_object *holder, t_object *view) {
  navigator_updates().push_back({holder, view});
  navigatepalette_update(palette, holder, view);
}

TEST(NavigatorOnScreen, NavigatingHoldsOneNavigatorViewInAPatcherHolderAimedAtTheView) {
  jpatcher_api_init();
  jwind_initclass();
  t_jpatcher *patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_patcherview *view = gui_test::new_view(patcher, "jwind");
  ASSERT_NE(view, nullptr);
  // A copy of the hooks, not a pointer to them, so installing the changed set below leaves it
  // intact for restoring.
  const t_qor_patcherviewhooks saved = *qor_patcherviewhooks();
  t_qor_patcherviewhooks hooks = saved;
  hooks.navigatepalette_startup = navigatepalette_startup;
  hooks.navigatepalette_update = record_update;
  qor_setpatcherviewhooks(&hooks);
  // The list is shared by the whole program and may hold earlier entries, which would upset the
  // count of two.
  navigator_updates().clear();
  patcherview_navigate(view, nullptr, 0, nullptr);
  patcherview_navigate(view, nullptr, 0, nullptr);
  // Restored before the first ASSERT that follows, since a failing one leaves the test at once and
  // would keep the recorder installed for later tests.
  qor_setpatcherviewhooks(&saved);
  ASSERT_EQ(navigator_updates().size(), 2u);
  t_object *holderview = navigator_updates()[0].first;
  ASSERT_NE(holderview, nullptr);
  EXPECT_EQ(holderview, view->v_navigateview);
  EXPECT_EQ(navigator_updates()[1].first, holderview) << "one holder view, made once";
  EXPECT_EQ(navigator_updates()[0].second, (t_object *)view);
  t_object *holder = nullptr;
  object_method(holderview, gensym("getholder"), &holder);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(object_classname(holder), gensym("jpatcherholder"));
  // The navigator's view is released while the view it is aimed at still exists, then the view,
  // then the patcher.
  patcherview_freenavigateview(view);
  object_free(view);
  object_free(patcher);
}

}  // namespace
