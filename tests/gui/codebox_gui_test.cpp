// A code box in an unlocked patcher window on the virtual screen: a click
// between its bands reaches the editor, typed keys change its document and
// "dirty", the compile button compiles, and closing the window keeps the
// text typed in it.
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "toolwindows/codebox.h"
#include "toolwindows/jed.h"
#include "window_view_fixture.h"

namespace {

using gui_test::run_until;

struct target {
  t_object ob;
  int compiles;
};

target *new_target() {
  static t_class *c = [] {
    t_class *k = class_new("codebox_gui_test_target", nullptr, nullptr, sizeof(target), nullptr, 0);
    class_addmethod(k, (method)+[](target *t, t_object *) { ++t->compiles; }, "compile", A_CANT, 0);
    return k;
  }();
  auto *t = (target *)object_alloc(c);
  t->compiles = 0;
  return t;
}

TEST(CodeBoxOnScreen, ClicksTypingAndTheCompileButtonInAnUnlockedView) {
  jpatcher_api_init();  // registers the code box class with the rest
  auto *p = (t_jpatcher *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  p->p_locked = 0;
  t_object *box = newobject_sprintf(&p->p_ob, "@qorclass codebox @patching_rect 40 40 300 200");
  ASSERT_TRUE(box);
  auto *x = (t_codebox *)box;
  t_string *code = string_new("var a = 1;");
  object_method(box, gensym("setcode"), code);
  object_free(code);
  target *t = new_target();
  x->cb_target = &t->ob;

  t_patcherview *v = gui_test::shown_window_view(p, box);
  ASSERT_TRUE(v);
  juce::Component *contained = nullptr;
  object_method(v, gensym("getcontainedcomponent"), box, &contained);
  auto *c = dynamic_cast<CodeBoxComponent *>(contained);
  ASSERT_TRUE(c);
  ASSERT_TRUE(run_until([&] { return c->isShowing(); }));
  JedTextEditor &surface = c->getTextEditor();
  ASSERT_TRUE(run_until([&] { return surface.getDocument().getAllContent() == "var a = 1;"; }));

  // Between the bands: the editor takes the click and the keys.
  const juce::Rectangle<int> b = c->getScreenBounds();
  gui_test::move_to({b.getX() + 150, b.getY() + 60});
  gui_test::xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return surface.getEditor().hasKeyboardFocus(true); })) << "the editor takes the click";
  gui_test::xdotool("key ctrl+End type z");
  ASSERT_TRUE(run_until([&] { return surface.getDocument().getAllContent() == "var a = 1;z"; }))
      << surface.getDocument().getAllContent();
  EXPECT_EQ(object_attr_getchar(box, gensym("dirty")), 1);

  // The compile button, pressed and released over it.
  const juce::Point<int> button = c->localPointToGlobal(c->compileButtonZone().getCentre().toInt());
  gui_test::move_to(button);
  ASSERT_TRUE(run_until([&] { return c->isHovered(); }));
  gui_test::xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return t->compiles == 1; })) << t->compiles;

  // Closing the window keeps what was typed.
  object_free(v);
  EXPECT_STREQ(x->cb_code, "var a = 1;z");
  x->cb_target = nullptr;
  object_free(t);
  object_free(p);
}

}  // namespace
