// A patcher view in its own window on the virtual screen: the window script
// sent to the patcher sizes the canvas and answers its queries; the canvas
// rectangle reads back as set; activation moves the command target.
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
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
  t_object *w = nullptr;
  object_method(v, gensym("getwind"), &w);
  EXPECT_EQ(w, (t_object *)v);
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
