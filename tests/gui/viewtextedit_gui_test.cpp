// Editing an object box's text on the virtual screen: two clicks open the
// editor, typed keys reach it, Return makes the box again from its new text.
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "internals/builtin_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_read.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"

namespace {

// Puts one box reading "+ 1" in an unlocked patcher, shows it in a window and edits it with
// xdotool events. After each click or key the test waits with run_until for the effect, so that no
// input is sent before the view is ready for it. The text is read through text_of, from the box's
// own text field.
t_object *objectbox(t_jpatcher *p, const char *text) { return test_json::objectbox(p, text, "40,40,80,22"); }

// A null box, text field or text gives "(none)", so a lookup that fails shows as a differing text
// in the test's message.
std::string text_of(t_object *box) {
  t_object *tf = box ? jbox_get_textfield(box) : nullptr;
  const char *t = tf ? (const char *)object_method(tf, gensym("getptr")) : nullptr;
  return t ? t : "(none)";
}

TEST(ViewTextEditOnScreen, TwoClicksTypingAndReturnRetypeAnObjectBox) {
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  p->p_locked = 0;
  t_object *b = objectbox(p, "+ 1");
  ASSERT_TRUE(b);
  auto *v = gui_test::new_view(p, "jwind");
  ASSERT_TRUE(v && v->v_holder);
  object_method(v, gensym("vis"));
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  ASSERT_TRUE(gui_test::run_until([&] { return s->isShowing() && s->boxComponentFromBox(b) != nullptr; }));
  qor_view::BoxComponent *c = s->boxComponentFromBox(b);
  ASSERT_TRUE(gui_test::run_until([&] { return c->isShowing(); }));
  const juce::Point<int> at = c->getScreenBounds().getCentre();
  gui_test::move_to(at);
  gui_test::xdotool("click 1");
  ASSERT_TRUE(gui_test::run_until([&] { return c->isSelected(); })) << "the first click selects";
  gui_test::xdotool("sleep 0.6 click 1");  // past the double-click time
  ASSERT_TRUE(gui_test::run_until([&] { return object_attr_getobj(v, gensym("editbox")) == (void *)b; }))
      << "the second click edits";
  // End puts the caret behind the last character, so the typed 0 turns "+ 1" into "+ 10" wherever
  // the caret stood before.
  gui_test::xdotool("key End type 0");
  ASSERT_TRUE(gui_test::run_until([&] { return text_of(b) == "+ 10"; })) << text_of(b);
  gui_test::xdotool("key Return");
  ASSERT_TRUE(gui_test::run_until([&] { return object_attr_getobj(v, gensym("editbox")) == nullptr; }));
  // A condition that is never true makes this a plain pause of 100 ms with messages running.
  gui_test::run_until([] { return false; }, 100);
  // The box is looked up anew, since Return replaced the one that b points to.
  t_object *now = jpatcher_get_firstobject(&p->p_ob);
  EXPECT_EQ(text_of(now), "+ 10");
  EXPECT_EQ(s->boxselectcount(), 1) << "Return selects the box made from the new text";
  object_free(v);
  object_free(p);
}

}  // namespace
