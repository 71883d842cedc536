// Bpatchers in a view on the virtual screen: the inner view scrolled by the
// offset, following the zoom, inset in module mode; the outlines; module
// connection drags and the delete button driven with the pointer.
#include <stddef.h>

#include <algorithm>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "app/startup/patcher_api_init.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/loader.h"
#include "core/temp_folder.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/outlet.h"
#include "core/objects/attr_typed.h"
#include "internals/builtin_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "tag_objects_fixture.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/bpatcher.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/bpatcher_component.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcher/ui_services.h"

namespace {

using namespace gui_test;
using qor_view::BPatcherComponent;
using qor_view::PatcherComponent;

// The extra text is spliced in as raw JSON members, without a leading comma and with its quotes
// already escaped for C++. Nothing is escaped here, so ids and class names must not contain
// quotes.
std::string box_json(const std::string &id, const std::string &cls, int x, int y, int w, int h,
                     const std::string &extra = "") {
  return "{\"box\":{\"qorclass\":\"" + cls + "\",\"id\":\"" + id + "\",\"patching_rect\":[" + std::to_string(x) +
         "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) + "]" +
         (extra.empty() ? "" : "," + extra) + "}}";
}

// Each pair holds a source id and a destination id, and the cord runs from outlet 0 to inlet 0.
// The pair in, ti therefore joins the first outlet of "in" to the first inlet of "ti".
std::string lines_json(const std::vector<std::pair<std::string, std::string>> &cords) {
  std::string s;
  for (auto &c : cords)
    s += (s.empty() ? "" : ",") + std::string("{\"patchline\":{\"source\":[\"") + c.first +
         "\",0],\"destination\":[\"" + c.second + "\",0]}}";
  return s;
}

// Takes boxes already wrapped by box_json and returns the bare patcher body. That lets the same
// text serve as the "patcher" member of an embedding bpatcher or be wrapped by open() as a whole
// file.
std::string patcher_json(const std::vector<std::string> &boxes,
                         const std::vector<std::pair<std::string, std::string>> &cords = {}) {
  std::string s;
  for (auto &b : boxes) s += (s.empty() ? "" : ",") + b;
  return "{\"boxes\":[" + s + "],\"lines\":[" + lines_json(cords) + "]}";
}

using tag_objects::register_tag_classes;

// A module: one inlet feeding "tagin audio", one outlet fed by "tagout audio".
std::string module_json(const std::string &id, int x, int y) {
  // The two cords make the module's signal path: "in" feeds "ti", and "to" feeds "out".
  std::string inner = patcher_json({box_json("in", "inlet", 10, 10, 25, 25), box_json("out", "outlet", 10, 90, 25, 25),
                                    box_json("ti", "newobj", 10, 40, 60, 22, "\"text\":\"tagin audio\""),
                                    box_json("to", "newobj", 10, 60, 60, 22, "\"text\":\"tagout audio\"")},
                                   {{"in", "ti"}, {"to", "out"}});
  return box_json(id, "bpatcher", x, y, 200, 120, "\"embed\":1,\"modulemode\":1,\"patcher\":" + inner);
}

// Tests call open() with box JSON, then reach the boxes through bp() and component(), which look
// them up by id. Positions are given in a component's own pixels and turned into screen points for
// the pointer.
class BpatcherOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    register_tag_classes();
  }
  // Frees the view before the patcher it shows, then ticks so that work queued by the freeing runs
  // before the next test. The pointers are not reset, so a test that calls this by hand must null
  // them itself.
  void TearDown() override {
    if (view_) object_free(view_);
    if (p_) object_free(p_);
    tick();
  }
  // Raises the queue throttle to 30000 for a single qor_tick and then puts the old value back, so
  // the raised setting does not leak into later ticks.
  static void tick() {
    t_qor_int old = 0;
    sched_setqueuethrottle(30000, &old);
    qor_tick();
    sched_setqueuethrottle(old, nullptr);
  }
  // The text is parsed to a dictionary, the patcher is made from that, and a view is opened on it.
  // A failed ASSERT leaves only this function, not the calling test, which is why tests check
  // their component again.
  void open(const std::vector<std::string> &boxes, bool locked) {
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    const std::string text = "{\"patcher\":" + patcher_json(boxes) + "}";
    ASSERT_EQ(jsonreader_parse_len(r, text.c_str(), (t_qor_int)text.size(), &result), QOR_ERR_NONE);
    object_free(r);
    t_dictionary *d = (t_dictionary *)atom_getobj(&result);
    t_atom a;
    atom_setobj(&a, d);
    p_ = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
    object_free(d);
    ASSERT_TRUE(p_);
    // Set before the view is made, so that the view comes up in the wanted state.
    p_->p_locked = locked;
    view_ = (t_object *)gui_test::new_view(p_, "jwind");
    ASSERT_TRUE(view_);
    object_method(view_, gensym("vis"));
    surface_ = patcherview_getsurface(view_);
    // Waits for the window, because the tests go on to read bounds and screen positions and to
    // send real pointer events.
    ASSERT_TRUE(run_until([&] { return surface_->isShowing(); }));
    tick();
  }
  // Looks the box up afresh on each call, so the result turns null once the box is deleted; the
  // delete button test waits for just that.
  t_jbpatcher *bp(const char *id) { return (t_jbpatcher *)jpatcher_getboxfromid(&p_->p_ob, gensym(id)); }
  // The id must name a bpatcher that has a component in the view, since the lookup result is used
  // without a check.
  BPatcherComponent *component(const char *id) {
    return (BPatcherComponent *)bpatchercomponent_cast(surface_->boxComponentFromBox((t_object *)bp(id))->getContainedComponent());
  }
  static PatcherComponent *inner(BPatcherComponent *c) { return patcherview_getsurface(c->getInnerView()); }
  // Where the inner canvas point lands in the component.
  static juce::Point<int> shown_at(BPatcherComponent *c, double cx, double cy) {
    // Works in two steps: canvas to inner surface, which takes in the zoom, then inner surface to
    // the bpatcher component, which takes in the scrolling. With offset 10, 20 at zoom 1, canvas
    // (0, 0) gives (10, 20).
    PatcherComponent *s = inner(c);
    int x = 0, y = 0;
    s->canvasToComponentPosition(s, cx, cy, x, y);
    return c->getLocalPoint(s, juce::Point<int>(x, y));
  }
  // The screen point of a point in a module's box coordinates.
  juce::Point<int> on_screen(const char *id, int x, int y) { return component(id)->localPointToGlobal(juce::Point<int>(x, y)); }
  void drag(juce::Point<int> from, juce::Point<int> to) {
    // A predicate that stays false makes run_until wait its full time, which gives the message
    // loop room to handle each event before the next one is sent.
    move_to(from);
    run_until([] { return false; }, 60);
    xdotool("mousedown 1");
    run_until([] { return false; }, 60);
    // Goes in quarters so that the component sees several drag events. Multiplying before dividing
    // makes the last step land exactly on the target.
    for (int i = 1; i <= 4; i++) {
      move_to(from + (to - from) * i / 4);
      run_until([] { return false; }, 40);
    }
    xdotool("mouseup 1");
    run_until([] { return false; }, 80);
  }
  // A point of the component as the view's surface paints it.
  juce::Colour pixel(juce::Component *c, int x, int y) {
    // The snapshot has scale 1 and starts at the surface's origin, so surface coordinates are
    // pixel coordinates. A point scrolled outside the surface would read as transparent.
    juce::Image shot = surface_->createComponentSnapshot(surface_->getLocalBounds(), true, 1.0f);
    const juce::Point<int> at = surface_->getLocalPoint(c, juce::Point<int>(x, y));
    return shot.getPixelAt(at.x, at.y);
  }
  static void expect_near(juce::Colour got, juce::Colour want, const char *what) {
    const int tolerance = 24;
    EXPECT_NEAR(got.getRed(), want.getRed(), tolerance) << what;
    EXPECT_NEAR(got.getGreen(), want.getGreen(), tolerance) << what;
    EXPECT_NEAR(got.getBlue(), want.getBlue(), tolerance) << what;
    // Alpha is compared too, so that an unpainted, transparent pixel does not pass for opaque
    // black.
    EXPECT_NEAR(got.getAlpha(), want.getAlpha(), tolerance) << what;
  }

  t_jpatcher *p_ = nullptr;
  t_object *view_ = nullptr;
  PatcherComponent *surface_ = nullptr;
};

// One object box at the canvas origin, 60 by 22. The click-through test depends on this place and
// size.
const std::string kInnerBoxes = patcher_json({box_json("b", "newobj", 0, 0, 60, 22, "\"text\":\"t 1\"")});

TEST_F(BpatcherOnScreen, OffsetShowsTheInnerCanvasShiftedAndFollowsTheZoom) {
  open({box_json("bp", "bpatcher", 40, 40, 160, 120, "\"embed\":1,\"offset\":[10,20],\"patcher\":" + kInnerBoxes)},
       true);
  BPatcherComponent *c = component("bp");
  ASSERT_TRUE(c && c->getInnerView() && inner(c));
  EXPECT_TRUE(inner(c)->isShowing());
  EXPECT_EQ(inner(c)->getParentComponent(), c);
  EXPECT_EQ(shown_at(c, -10, -20), juce::Point<int>(0, 0));
  EXPECT_EQ(shown_at(c, 0, 0), juce::Point<int>(10, 20));
  // A new offset moves the contents.
  jbpatcher_setoffset(bp("bp"), 30, 5);
  EXPECT_EQ(shown_at(c, -30, -5), juce::Point<int>(0, 0));
  // The zoom is set on the outer view only; the inner view has to take it over by itself.
  object_attr_setfloat(view_, gensym("zoomfactor"), 2.0);
  run_until([&] { return patcherview_get_zoomfactor(c->getInnerView()) == 2.0; }, 500);
  EXPECT_EQ(patcherview_get_zoomfactor(c->getInnerView()), 2.0);
  EXPECT_EQ(shown_at(c, -30, -5), juce::Point<int>(0, 0));
  // The position is canvas plus offset, times the zoom: (0 + 30) * 2 = 60 and (0 + 5) * 2 = 10.
  EXPECT_EQ(shown_at(c, 0, 0), juce::Point<int>(60, 10));
}

TEST_F(BpatcherOnScreen, ModuleInsetAndItsRemovalKeepTheScrollPosition) {
  open({box_json("bp", "bpatcher", 40, 40, 200, 140, "\"embed\":1,\"offset\":[10,20],\"patcher\":" + kInnerBoxes)},
       true);
  BPatcherComponent *c = component("bp");
  ASSERT_TRUE(c && inner(c));
  // Taken before module mode is switched on, as the reference for both changes. Resizing the inner
  // view must not move its scroll position.
  const juce::Point<int> scrolled = inner(c)->getViewport()->getViewPosition();
  object_attr_setchar(bp("bp"), gensym("modulemode"), 1);
  // The frame takes 6 pixels at the left and right and 18 at the top and bottom, so a 200 by 140
  // box leaves 188 by 104 for the inner view.
  EXPECT_EQ(inner(c)->getBounds(), juce::Rectangle<int>(6, 18, c->getWidth() - 12, c->getHeight() - 36));
  EXPECT_EQ(inner(c)->getViewport()->getViewPosition(), scrolled);
  object_attr_setchar(bp("bp"), gensym("modulemode"), 0);
  EXPECT_EQ(inner(c)->getBounds(), c->getLocalBounds());
  EXPECT_EQ(inner(c)->getViewport()->getViewPosition(), scrolled);
}

TEST_F(BpatcherOnScreen, OutlinesBlackWithABorderLightBlueUnlockedAndNoneLocked) {
  // No outline: the edge has the box's own fill, as a point further in.
  const juce::Colour none = juce::Colours::transparentBlack;
  struct {
    bool locked;
    int border;
    juce::Colour edge;
  } cases[] = {{false, 1, juce::Colours::black}, {true, 1, juce::Colours::black},
               {false, 0, juce::Colours::lightblue}, {true, 0, none}};
  for (const auto &k : cases) {
    SCOPED_TRACE(::testing::Message() << "locked " << k.locked << ", border " << k.border);
    open({box_json("bp", "bpatcher", 40, 40, 160, 120,
                   "\"embed\":1,\"bgmode\":2,\"border\":" + std::to_string(k.border) + ",\"patcher\":" +
                       patcher_json({}))},
         k.locked);
    BPatcherComponent *c = component("bp");
    ASSERT_TRUE(c);
    // Without an outline there is no fixed colour to expect, so the edge pixel is compared with
    // one 6 pixels further in, which shows the plain fill.
    const bool outlined = k.edge != none;
    expect_near(pixel(c, c->getWidth() / 2, 0), outlined ? k.edge : pixel(c, c->getWidth() / 2, 6), "top edge");
    expect_near(pixel(c, 0, c->getHeight() / 2), outlined ? k.edge : pixel(c, 6, c->getHeight() / 2), "left edge");
    // Closes this case's view and patcher before the next open(). Nulling the pointers afterwards
    // keeps the fixture's own TearDown from freeing them twice.
    TearDown();
    view_ = nullptr;
    p_ = nullptr;
  }
}

TEST_F(BpatcherOnScreen, ModuleFrameTabsAndButtonsArePainted) {
  open({module_json("m", 40, 40)}, true);
  BPatcherComponent *c = component("m");
  ASSERT_TRUE(c);
  const juce::Colour frame = juce::Colour::fromFloatRGBA(0.5f, 0.5f, 0.5f, 1.f);
  // The points follow from the frame's size: y 9 is the middle of the 18 pixel top strip, and x 2
  // lies within the 6 pixel left strip. The outlet tab is sampled in the bottom strip, at (9, 111)
  // for this 120 pixel high module.
  expect_near(pixel(c, 100, 9), frame, "top strip");
  expect_near(pixel(c, 2, 60), frame, "left strip");
  expect_near(pixel(c, 9, c->getHeight() - 9), juce::Colour::fromFloatRGBA(0.69f, 0.69f, 0.69f, 1.f), "outlet tab");
  expect_near(pixel(c, c->getWidth() - 11, 4), juce::Colours::grey.brighter(0.3f), "delete button");
}

// A patcher file saved with its window open shows only inside the bpatcher
// that loads it: no window of its own opens.
TEST_F(BpatcherOnScreen, APatcherLoadedByNameOpensNoWindowOfItsOwn) {
  const std::string folder = std::filesystem::canonical(make_temp_folder("bpvis")).string();
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // fileload reads it.
  std::ofstream(folder + "/shown.qorpat") << "{\"patcher\":{\"visible\":1,\"boxes\":[],\"lines\":[]}}";
  std::ofstream(folder + "/outer.qorpat")
      << "{\"patcher\":" + patcher_json({box_json("bp", "bpatcher", 10, 10, 100, 80, "\"name\":\"shown.qorpat\"")}) + "}";
  short path = 0;
  char file[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(folder.c_str(), &path, file, sizeof file), 0);
  p_ = (t_jpatcher *)fileload("outer.qorpat", path);
  ASSERT_TRUE(p_);
  t_object *inner = jbpatcher_getpatcher(bp("bp"));
  ASSERT_TRUE(inner);
  // Lets deferred work run first, so that a window opened late would be counted too.
  tick();
  EXPECT_EQ(jpatcher_getnumviews((t_jpatcher *)inner), 0);
  remove_folder(folder);
}

// At zoom 2 the frame, tabs and buttons are drawn where the pointer finds them.
TEST_F(BpatcherOnScreen, AtZoomTwoTheModuleIsDrawnWhereItsTabsAreHit) {
  open({module_json("m", 40, 40)}, true);
  object_attr_setfloat(view_, gensym("zoomfactor"), 2.0);
  BPatcherComponent *c = component("m");
  ASSERT_TRUE(c && inner(c));
  // The component is resized after the zoom changes, so the test waits until 200 pixels have
  // become 400 before it measures anything.
  ASSERT_TRUE(run_until([&] { return c->getWidth() == 400; }, 500));
  const t_pt origin{0, 0};
  surface_->scrollViewportTo(&origin, false);
  // The frame grows with the zoom: 6 becomes 12 and 18 becomes 36, which leaves 376 by 168 for the
  // inner view.
  EXPECT_EQ(inner(c)->getBounds(), juce::Rectangle<int>(12, 36, 400 - 24, 240 - 72));
  // This is the tab point of the unzoomed test doubled: (9, 111) becomes (18, 222). The pointer is
  // sent to the same point below, which ties drawing and hit testing together.
  expect_near(pixel(c, 18, 222), juce::Colour::fromFloatRGBA(0.69f, 0.69f, 0.69f, 1.f), "outlet tab");
  expect_near(pixel(c, 379, 8), juce::Colours::grey.brighter(0.3f), "delete button");
  move_to(c->localPointToGlobal(juce::Point<int>(18, 222)));
  EXPECT_TRUE(run_until([&] { return bp("m")->b_activeoutlet == 0; }, 1000));
}

TEST_F(BpatcherOnScreen, DraggingFromAnOutletTabToAModuleConnectsAndReleasingInsideDoesNot) {
  open({module_json("src", 10, 10), module_json("dst", 250, 10)}, true);
  t_object *src = (t_object *)bp("src"), *dst = (t_object *)bp("dst");
  // Nine pixels up from the bottom of the 120 pixel high module, at y 111, in the middle of the
  // bottom strip.
  const juce::Point<int> tab = on_screen("src", 9, 120 - 9);
  // Released inside the source module: no cord.
  drag(tab, on_screen("src", 100, 60));
  EXPECT_EQ(jpatcher_getpatchline(p_, src, 0, dst, 0), nullptr);
  // b_helper is set while a cord is being dragged, so null here shows that the abandoned drag was
  // cleaned up.
  EXPECT_EQ(bp("src")->b_helper, nullptr);
  // Released near the inlet tab of the other module.
  drag(tab, on_screen("dst", 9, 30));
  EXPECT_TRUE(run_until([&] { return jpatcher_getpatchline(p_, src, 0, dst, 0) != nullptr; }, 1000));
  EXPECT_EQ(bp("src")->b_helper, nullptr);
}

TEST_F(BpatcherOnScreen, TheDeleteButtonDeletesOnlyWhenReleasedOverIt) {
  open({module_json("m", 40, 40)}, true);
  const juce::Point<int> button = on_screen("m", 200 - 10, 9);
  drag(button, on_screen("m", 100, 9));  // pressed on it, released on the strip
  tick();
  // Fatal, because the second half clicks the button of this same module and would prove nothing
  // if it were already gone.
  ASSERT_NE(bp("m"), nullptr);
  move_to(button);
  run_until([] { return false; }, 60);
  xdotool("click 1");
  EXPECT_TRUE(run_until(
      [&] {
        // Ticks inside the predicate, so that each poll also runs queued work, and the box is
        // looked up again after it.
        tick();
        return bp("m") == nullptr;
      },
      2000));
}


TEST_F(BpatcherOnScreen, TheExpandButtonOpensTheEditorPanelBelowTheModule) {
  const std::string panel =
      box_json("ep", "newobj", 30, 40, 90, 50, "\"varname\":\"editorpanel\",\"text\":\"t 1\"");
  open({box_json("m", "bpatcher", 40, 40, 200, 120,
                 "\"embed\":1,\"modulemode\":1,\"patcher\":" + patcher_json({panel}))},
       true);
  t_jbpatcher *m = bp("m");
  // The panel is found through the inner box whose varname is "editorpanel"; without it the expand
  // button would have nothing to open.
  ASSERT_EQ(m->b_haspanel, 1);
  const juce::Point<int> button = on_screen("m", 200 - 24, 9);
  move_to(button);
  run_until([] { return false; }, 60);
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return m->b_panel != nullptr; }, 1000));
  t_rect r{0, 0, 0, 0}, e{0, 0, 0, 0};
  patcherview_get_rect(m->b_panel, &r);
  jbox_get_patching_rect(m->b_editorpanel, &e);  // the object box sets its own height
  EXPECT_EQ(r.width, 90);
  EXPECT_EQ(r.height, (int)e.height);  // whole pixels on screen
  const juce::Point<int> below = component("m")->localPointToGlobal(juce::Point<int>(0, 120));
  EXPECT_NEAR(r.x, below.x, 4);
  EXPECT_NEAR(r.y, below.y, 4);
  // The pointer has not moved since the first click, so this one lands on the same button and
  // closes the panel.
  xdotool("click 1");
  EXPECT_TRUE(run_until([&] { return m->b_panel == nullptr; }, 1000));
  EXPECT_EQ(m->b_expanded, 0);
}


TEST_F(BpatcherOnScreen, TheRubberBandRunsFromTheOutletTabToThePointer) {
  open({module_json("src", 10, 10), module_json("dst", 250, 10)}, true);
  // The middle of the line lies in the gap between the modules.
  const juce::Point<int> tab = on_screen("src", 9, 120 - 9), to = on_screen("dst", 188, 60);
  move_to(tab);
  run_until([] { return false; }, 60);
  xdotool("mousedown 1");
  run_until([] { return false; }, 60);
  // The same steps as drag(), but the button stays down so that the line can be captured while it
  // exists.
  for (int i = 1; i <= 4; i++) {
    move_to(tab + (to - tab) * i / 4);
    run_until([] { return false; }, 40);
  }
  ASSERT_NE(bp("src")->b_helper, nullptr);
  tick();  // the view hears of the new box through the deferred notices
  run_until([] { return false; }, 100);
  // An opaque dark pixel near the middle of the line, none a little off it.
  juce::Image shot = surface_->createComponentSnapshot(surface_->getLocalBounds(), true, 1.0f);
  // A null source component means screen coordinates, which is what tab and to hold.
  const juce::Point<int> mid = surface_->getLocalPoint(nullptr, (tab + to) / 2);
  auto line_near = [&](juce::Point<int> at) {
    for (int dx = -2; dx <= 2; dx++)
      for (int dy = -2; dy <= 2; dy++) {
        const juce::Colour c = shot.getPixelAt(at.x + dx, at.y + dy);
        // Dark means that the channels sum to less than 288, an average below 96. The alpha test
        // is needed because a transparent pixel also has zero colour channels and would count as
        // dark.
        if (c.getAlpha() > 128 && (int)c.getRed() + c.getGreen() + c.getBlue() < 3 * 96) return true;
      }
    return false;
  };
  EXPECT_TRUE(line_near(mid));
  // The line is nearly flat, rising about 51 pixels over 419, so a 5 by 5 square 15 pixels lower
  // stays clear of it.
  EXPECT_FALSE(line_near(mid + juce::Point<int>(0, 15)));
  xdotool("mouseup 1");
  run_until([] { return false; }, 80);
  EXPECT_EQ(bp("src")->b_helper, nullptr);
}

TEST_F(BpatcherOnScreen, ClickThroughPassesOnlyWhereNoInnerBoxIs) {
  open({box_json("bp", "bpatcher", 40, 40, 160, 120,
                 "\"embed\":1,\"clickthrough\":1,\"offset\":[10,20],\"patcher\":" + kInnerBoxes)},
       true);
  t_jbpatcher *x = bp("bp");
  // Calls the box's "hittest" method directly, without the pointer. The argument types are spelled
  // out because they must match the method's signature, and the point is relative to the box's
  // corner.
  auto hit = [&](double px, double py) {
    return dispatch_call<t_qor_int, t_object *, t_object *, double, double>(
        zgetfn(&x->b_box.b_ob, gensym("hittest")), &x->b_box.b_ob, view_, px, py);
  };
  // The offset shows the inner box from (10, 20) to (70, 42), which contains (20, 25). The point
  // (140, 100) is still inside the 160 by 120 bpatcher but beyond that box.
  EXPECT_EQ(hit(20, 25), 1);   // on the inner box, shown 10, 20 in
  EXPECT_EQ(hit(140, 100), 0);  // empty
  // With click-through off, the same empty point counts as a hit, so the 0 above came from the
  // attribute and not from the position.
  object_attr_setlong(x, gensym("clickthrough"), 0);
  EXPECT_EQ(hit(140, 100), 1);
}

}  // namespace
