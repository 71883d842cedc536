// A patcher view in its own window on the virtual screen: the window script
// sent to the patcher sizes the canvas and answers its queries; the canvas
// rectangle reads back as set; activation moves the command target.
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "ui/qor_toplevelwindow.h"
#include "patcher/ui_services.h"

namespace {

using namespace gui_test;

struct heard {
  t_object ob;
};
std::vector<std::string> s_lines;
void heard_anything(heard *, t_symbol *s, long ac, t_atom *av) { s_lines.push_back(gui_test::message_line(s, ac, av)); }
t_class *heard_class() {
  static t_class *c = [] {
    t_class *k = class_new("viewwindow_test_heard", nullptr, nullptr, sizeof(heard), nullptr, 0);
    class_addmethod(k, QOR_METHOD(heard_anything), "anything", A_GIMME, 0);
    return k;
  }();
  return c;
}

class ViewInWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jwind_initclass();
  }
  void SetUp() override {
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
  }
  void TearDown() override { object_free(p_); }
  t_patcherview *make_view(bool window) {
    return gui_test::new_view(p_, window ? "jwind" : "");
  }
  void window(std::vector<t_atom> atoms) { typedmess((t_object *)p_, gensym("window"), (long)atoms.size(), atoms.data()); }
  static t_atom S(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
  }
  static t_atom L(t_qor_int v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
  }
  t_jpatcher *p_ = nullptr;
};

TEST_F(ViewInWindow, WindowScriptSizesTheCanvasAndAnswersQueries) {
  t_patcherview *v = make_view(true);
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->v_holder);
  object_method(v, gensym("vis"));
  auto *h = (heard *)object_alloc(heard_class());
  void *out = outlet_new(h, nullptr);
  outlet_add(out, h);
  static void *running = nullptr;
  t_symbol *thing = gensym("g_thispatcher_out");
  t_object *previous = thing->s_thing;
  thing->s_thing = reinterpret_cast<t_object *>(&running);
  running = out;

  window({S("size"), L(60), L(80), L(460), L(380)});
  window({S("flags"), S("nogrow")});
  window({S("exec")});
  window({S("getsize")});
  window({S("getflags")});
  window({S("gettitle")});
  EXPECT_EQ(s_lines, (std::vector<std::string>{"window size 60 80 460 380",
                                               "window flags nogrow close zoom nofloat minimize", "window title"}));
  // The canvas holds that screen rectangle inside the window.
  double r[4];
  ASSERT_EQ(object_attr_getdouble_array(v, gensym("rect"), 4, r), 4);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{60, 80, 400, 300}));
  auto *w = qor_ui::window_of(v->v_holder);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->getScreenBounds().contains(juce::Rectangle<int>(60, 80, 400, 300)));

  running = nullptr;
  thing->s_thing = previous;
  object_free(h);
}

// Opening a patcher puts its canvas at the patcher's rectangle, the window's
// content around it; closing stores the rectangle, and reopening from it gives
// the same window. A window whose title strip would leave the monitor is moved
// back onto it once, and stays there from then on.
TEST_F(ViewInWindow, APatcherRectPlacesTheCanvasAndRoundTripsThroughCloseAndReopen) {
  const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
  struct Case {
    const char *what;
    bool statusbar;  // the frame adds a bar below the canvas
    juce::Rectangle<int> rect;
    bool toLeft, toTop;  // moved to the monitor's left / to below its top
  };
  const int x0 = area.getX(), y0 = area.getY();
  const Case cases[] = {
      {"plain", false, {200, 200, 140, 300}, false, false},
      {"with status bar", true, {300, 300, 400, 250}, false, false},
      {"left of the monitor", false, {x0 - 40, y0 + 300, 300, 200}, true, false},
      {"strip above the monitor", true, {x0 + 250, y0 + 10, 300, 200}, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    object_attr_setchar(p_, gensym("statusbarvisible"), c.statusbar ? 1 : 0);
    t_rect asked{(double)c.rect.getX(), (double)c.rect.getY(), (double)c.rect.getWidth(), (double)c.rect.getHeight()};
    ASSERT_EQ(object_attr_set_rect((t_object *)p_, gensym("rect"), &asked), QOR_ERR_NONE);
    juce::Rectangle<int> content, expected = c.rect;
    for (int open = 0; open < 3; open++) {
      auto *v = (t_patcherview *)jpatcher_vis_imp(p_, 1);
      ASSERT_TRUE(v && v->v_holder);
      qor_ui::QorTopLevelWindow *w = qor_ui::window_of(v->v_holder);
      ASSERT_TRUE(w && w->isVisible());
      const int bars = w->getContentComponentBorder().getTop();
      if (open == 0) {
        if (c.toLeft) expected.setX(area.getX());
        if (c.toTop) expected.setY(area.getY() + bars);
        content = w->getContentBounds();
      }
      EXPECT_GT(bars, 0);  // the window draws its title bar and menu bar above the rectangle
      EXPECT_EQ(w->getY() + bars, expected.getY()) << "open " << open;
      EXPECT_EQ(patcherview_getsurface((t_object *)v)->getScreenBounds(), expected) << "open " << open;
      EXPECT_EQ(w->getContentBounds(), content) << "open " << open;
      EXPECT_EQ(content.getTopLeft(), expected.getTopLeft());
      EXPECT_EQ(content.getWidth(), expected.getWidth());
      EXPECT_EQ(content.getHeight() > expected.getHeight(), c.statusbar);
      double r[4];
      ASSERT_EQ(object_attr_getdouble_array(v, gensym("rect"), 4, r), 4);
      EXPECT_EQ(juce::Rectangle<int>((int)r[0], (int)r[1], (int)r[2], (int)r[3]), expected) << "open " << open;
      ASSERT_EQ(object_attr_getdouble_array(v, gensym("windowrect"), 4, r), 4);
      EXPECT_EQ(juce::Rectangle<int>((int)r[0], (int)r[1], (int)r[2], (int)r[3]), content) << "open " << open;
      object_free(v);  // closing stores the canvas rectangle
      t_rect stored{0, 0, 0, 0};
      ASSERT_EQ(object_attr_get_rect((t_object *)p_, gensym("defrect"), &stored), QOR_ERR_NONE);
      EXPECT_EQ(juce::Rectangle<int>((int)stored.x, (int)stored.y, (int)stored.width, (int)stored.height), expected)
          << "open " << open;
    }
  }
}

// A window rectangle set on the view is the area that the view's frame fills;
// reading it back answers it unchanged.
TEST_F(ViewInWindow, WindowrectSetOnAShownViewReadsBackUnchanged) {
  t_patcherview *v = make_view(true);
  ASSERT_TRUE(v && v->v_holder);
  object_method(v, gensym("vis"));
  const double asked[4] = {150, 160, 420, 310};
  t_atom av[4];
  for (int i = 0; i < 4; i++) atom_setfloat(&av[i], asked[i]);
  ASSERT_EQ(object_attr_setvalueof(v, gensym("windowrect"), 4, av), QOR_ERR_NONE);
  double r[4];
  ASSERT_EQ(object_attr_getdouble_array(v, gensym("windowrect"), 4, r), 4);
  EXPECT_EQ(std::vector<double>(r, r + 4), std::vector<double>(asked, asked + 4));
  EXPECT_EQ(qor_ui::window_of(v->v_holder)->getContentBounds(), juce::Rectangle<int>(150, 160, 420, 310));
}

TEST_F(ViewInWindow, ActivatingAnotherViewDeactivatesTheCommandTargetFirst) {
  t_patcherview *a = make_view(true), *b = make_view(false);
  ASSERT_TRUE(a && b);
  b->v_holder = a->v_holder;  // a second view of the same window
  object_method(a, gensym("activate"), (void *)(intptr_t)1);
  EXPECT_EQ(a->v_active, 1);
  EXPECT_EQ(object_attr_getobj(a->v_holder, gensym("commandtarget")), (void *)a);
  object_method(b, gensym("activate"), (void *)(intptr_t)1);
  EXPECT_EQ(a->v_active, 0);
  EXPECT_EQ(b->v_active, 1);
  EXPECT_EQ(object_attr_getobj(a->v_holder, gensym("commandtarget")), (void *)b);
  // The same state again changes nothing.
  object_method(b, gensym("activate"), (void *)(intptr_t)1);
  EXPECT_EQ(b->v_active, 1);
  b->v_holder = nullptr;
}

TEST_F(ViewInWindow, NativewindowIsTheHoldersNativeWindow) {
  t_patcherview *v = make_view(true);
  ASSERT_TRUE(v && v->v_holder);
  object_method(v, gensym("vis"));
  void *native = nullptr;
  object_method(v, gensym("nativewindow"), &native);
  EXPECT_NE(native, nullptr);
  EXPECT_EQ(native, object_method(v->v_holder, gensym("getsyswind")));
}

// Switching to presentation takes the keyboard focus back to the canvas.
TEST_F(ViewInWindow, APresentationSwitchFocusesTheCanvas) {
  t_patcherview *v = make_view(true);
  ASSERT_TRUE(v && v->v_holder);
  object_method(v, gensym("vis"));
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  ASSERT_TRUE(run_until([&] { return s->isShowing(); }));
  juce::Component elsewhere;
  elsewhere.setWantsKeyboardFocus(true);
  s->addAndMakeVisible(elsewhere);
  elsewhere.grabKeyboardFocus();
  ASSERT_TRUE(run_until([&] { return elsewhere.hasKeyboardFocus(false); }));
  object_attr_setlong(v, gensym("presentation"), 1);
  EXPECT_TRUE(s->getContent()->hasKeyboardFocus(false));
  s->removeChildComponent(&elsewhere);
}

TEST_F(ViewInWindow, GetwindWithoutAHolderAnswersTheView) {
  t_patcherview *v = make_view(false);
  EXPECT_EQ(object_method_answer(v, gensym("getwind")), (t_object *)v);
}

}  // namespace

namespace {

TEST(KeyStateOnScreen, ShiftHeldDownOnTheScreenAnswersTheShiftQuery) {
  gui_test::FocusWindow focus;
  EXPECT_EQ(cocoa_utils_shiftdown(), 0);
  gui_test::xdotool("keydown shift");
  EXPECT_TRUE(gui_test::run_until([] { return cocoa_utils_shiftdown() == 1; }, 2000));
  gui_test::xdotool("keyup shift");
  EXPECT_TRUE(gui_test::run_until([] { return cocoa_utils_shiftdown() == 0; }, 2000));
}

}  // namespace
