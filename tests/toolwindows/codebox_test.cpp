// The code box off the desktop: made only from a box dictionary, its stored
// code shown in every view opened later, views with documents of their own,
// the stored text refreshed (from a closing view too), errors kept for later
// views, the zoomed layout, the compile button's press and release, and where
// an unlocked view lets clicks through to the editor.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dispatch.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "patcher/objectbox_fixture.h"
#include "toolwindows/codebox.h"
#include "toolwindows/jed.h"
#include "toolwindows/syntax_tokenisers.h"

namespace {

// A stand-in view: owns what it is handed to place over a box, as a patcher
// view does, with the "locked" and "zoomfactor" attributes boxes read.
struct view {
  // The header comes first because the code casts freely between view * and t_object *: new_view
  // returns &x->ob and free_view casts it back.
  t_object ob;
  char locked;
  double zoom;
  // Held through a pointer because nothing here runs a constructor or destructor of view: new_view
  // makes the unique_ptr and free_view deletes it.
  std::unique_ptr<juce::Component> *contained;
};

// Builds the class on the first call and reuses it afterwards. The caller owns the view and ends
// it with free_view; open_view also lists it for TearDown.
t_object *new_view() {
  static t_class *c = [] {
    t_class *k = class_new("codebox_test_view", nullptr, nullptr, sizeof(view), nullptr, 0);
    // The view takes ownership: reset deletes the component held before, and a null c just empties
    // the view.
    class_addmethod(k, (method)+[](view *x, t_object *, juce::Component *c) { x->contained->reset(c); },
                    "setcontainedcomponent", A_CANT, 0);
    class_addmethod(k, (method)+[](view *x, t_object *, juce::Component **out) { *out = x->contained->get(); },
                    "getcontainedcomponent", A_CANT, 0);
    // Both attributes work directly on the fields at these offsets, so the type symbol must match
    // the field: char for locked, float64 for the double zoom.
    class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(view, locked)));
    class_addattr(k, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr, offsetof(view, zoom)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = (view *)object_alloc(c);
  x->zoom = 1;
  object_register(gensym("nobox"), symbol_unique(), x);  // boxes attach to their views
  x->contained = new std::unique_ptr<juce::Component>;
  return &x->ob;
}

// Deleting the unique_ptr destroys the component still in it, so that component's destructor runs
// while its view is still registered and allocated.
void free_view(t_object *o) {
  delete ((view *)o)->contained;
  object_unregister(o);
  object_free(o);
}

// Null while the view holds no component, or one of another type. The view keeps ownership, so the
// pointer is good only until the view is closed or given another component.
CodeBoxComponent *component_of(t_object *v) { return dynamic_cast<CodeBoxComponent *>(((view *)v)->contained->get()); }

std::string document_of(t_object *v) { return component_of(v)->getTextEditor().getDocument().getAllContent().toStdString(); }

const std::vector<std::unique_ptr<JedCodeAnnotation>> &annotations_of(t_object *v) {
  return component_of(v)->getTextEditor().getAnnotationComponent().getAnnotations();
}

// Counts the "compile" messages a code box forwards.
struct target {
  t_object ob;
  int compiles;
};

// The caller frees the target. A test must first clear any cb_target that points at it.
target *new_target() {
  static t_class *c = [] {
    t_class *k = class_new("codebox_test_target", nullptr, nullptr, sizeof(target), nullptr, 0);
    class_addmethod(k, (method)+[](target *t, t_object *) { ++t->compiles; }, "compile", A_CANT, 0);
    return k;
  }();
  auto *t = (target *)object_alloc(c);
  t->compiles = 0;
  return t;
}

// Holds one box and the views open on it. Tests call make first, then open_view, because the
// views' messages go to box_.
class CodeBox : public objectbox_test::ObjectBoxTest {
 protected:
  void SetUp() override {
    ObjectBoxTest::SetUp();
    jed_initclass();
    // A failed assertion in SetUp keeps the test body from running, so make is not reached without
    // a loaded patcher to put under "#P".
    ASSERT_NE(load(objectbox_test::patcher_json({})), nullptr);
  }
  void TearDown() override {
    // Views go before the box, so the components they hold are destroyed while the box they show
    // still exists.
    for (t_object *v : views_) free_view(v);
    if (box_) object_free(box_);
    ObjectBoxTest::TearDown();
  }
  // Parses the attributes, adds the patcher and the optional code, and passes the dictionary as
  // the box's single argument. The fixture owns the result; call this once per test, since box_
  // remembers one box and TearDown frees that one.
  t_codebox *make(const char *attributes, const char *code = nullptr) {
    t_dictionary *d = dictionary_fromtext(attributes);
    dictionary_appendobject_flags(d, gensym("#P"), &p_->p_ob, 1);
    if (code) dictionary_appendstring(d, gensym("code"), code);
    t_atom arg;
    atom_setobj(&arg, d);
    box_ = (t_object *)object_new_typed(gensym("box"), gensym("codebox"), 1, &arg);
    object_free(d);
    return (t_codebox *)box_;
  }
  t_object *open_view() {
    t_object *v = new_view();
    views_.push_back(v);
    object_method(box_, gensym("newpatcherview"), v);
    return v;
  }
  // The box hears "freepatcherview" while the view still holds its component, which is when it can
  // take over the typed text. v must be an open view from open_view: erasing an iterator that
  // std::find left at the end is undefined.
  void close_view(t_object *v) {
    object_method(box_, gensym("freepatcherview"), v);
    views_.erase(std::find(views_.begin(), views_.end(), v));
    free_view(v);
  }
  t_qor_err typed(const char *message, t_qor_int ac = 0, t_atom *av = nullptr) {
    t_atom rv;
    return object_method_typed(box_, gensym(message), ac, av, &rv);
  }
  void error(const char *dictionary) {
    t_dictionary *d = dictionary_fromtext(dictionary);
    t_atom a;
    atom_setobj(&a, d);
    typed("seterror", 1, &a);
    // Freed as soon as the message returns, so the errors that later views show cannot depend on
    // this dictionary.
    object_free(d);
  }

  t_object *box_ = nullptr;
  std::vector<t_object *> views_;
};

// Without an argument the box is refused with null. With a dictionary that names just a rectangle,
// the syntax falls back to .js, and that choice also decides the view's tokeniser.
TEST_F(CodeBox, IsMadeOnlyFromABoxDictionaryWithItsDefaults) {
  EXPECT_EQ(object_new_typed(gensym("box"), gensym("codebox"), 0, nullptr), nullptr);
  t_codebox *x = make("@patching_rect 0 0 200 200");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_attr_getsym(x, gensym("syntax")), gensym(".js"));
  EXPECT_EQ(object_attr_getlong(x, gensym("margin")), 4);
  EXPECT_EQ(object_attr_getchar(x, gensym("dirty")), 0);
  t_object *v = open_view();
  ASSERT_NE(component_of(v), nullptr);
  EXPECT_NE(dynamic_cast<JSCodeTokeniser *>(component_of(v)->getTextEditor().getEditor().getTokeniser()), nullptr);
}

TEST_F(CodeBox, ViewsShowTheStoredCodeAndKeepDocumentsOfTheirOwn) {
  t_codebox *x = make("@patching_rect 0 0 200 200 @syntax .lua", "local a = 1");
  t_object *first = open_view(), *second = open_view();
  EXPECT_EQ(document_of(first), "local a = 1");
  EXPECT_EQ(document_of(second), "local a = 1");
  EXPECT_NE(dynamic_cast<LuaCodeTokeniser *>(component_of(first)->getTextEditor().getEditor().getTokeniser()), nullptr);
  // With the caret at 0 the typed text lands before the stored code, which gives "-- second "
  // followed by "local a = 1".
  for (t_object *v : {first, second}) component_of(v)->getTextEditor().setCaretPosition(0);
  component_of(second)->getTextEditor().getEditor().insertTextAtCaret("-- second ");
  EXPECT_EQ(document_of(first), "local a = 1") << "two views, two documents";
  // An edit in the second view alone is enough to mark the box dirty; the first is still untouched
  // at this point.
  EXPECT_EQ(object_attr_getchar(x, gensym("dirty")), 1);
  component_of(first)->getTextEditor().getEditor().insertTextAtCaret("-- first ");

  t_dictionary *saved = dictionary_new();
  // Both views now differ from the stored code. The save takes the text of the view opened first,
  // although the second was edited before it.
  object_method(x, gensym("jsave"), saved);
  const char *code = nullptr;
  ASSERT_EQ(dictionary_getstring(saved, gensym("code"), &code), 0);
  EXPECT_STREQ(code, "-- first local a = 1") << "the first view's text";
  object_free(saved);

  // Closing a view keeps what was typed in it.
  close_view(first);
  // Closed last, so its text is the one that stays in cb_code, over that of the first view.
  close_view(second);
  EXPECT_STREQ(x->cb_code, "-- second local a = 1");
  EXPECT_EQ(document_of(open_view()), "-- second local a = 1");

  t_string *s = string_new("replaced");
  object_method(x, gensym("setcode"), s);
  object_free(s);
  // Both earlier views have left views_, so the front is the view opened just above; it follows
  // "setcode" without being reopened.
  EXPECT_EQ(document_of(views_.front()), "replaced");
}

TEST_F(CodeBox, ErrorsShowInEveryViewAlsoThoseOpenedLater) {
  make("@patching_rect 0 0 200 200", "a\nb\nc\nd");
  t_object *first = open_view();
  error("@msg oops");
  error("@type warning @line 3 @col 2 @msg careful @description \"a longer text\"");
  t_object *later = open_view();
  // The first view was open when the errors came and the later one was not, yet both must list the
  // same two in the order they were sent.
  for (t_object *v : {first, later}) {
    const auto &a = annotations_of(v);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0]->type, JedCodeAnnotation::error);
    EXPECT_EQ(a[0]->line, 1);
    EXPECT_EQ(a[0]->message, "oops");
    EXPECT_EQ(a[1]->type, JedCodeAnnotation::warning);
    EXPECT_EQ(a[1]->line, 3);
    EXPECT_EQ(a[1]->description, "a longer text");
  }
  typed("clearerrors");
  EXPECT_TRUE(annotations_of(first).empty());
  EXPECT_TRUE(annotations_of(open_view()).empty()) << "cleared errors stay away from new views";
}

// At zoom 1 the margin is 4 and each band 16, so 200 by 200 leaves 200 - 8 = 192 by 200 - 32 =
// 168. At zoom 2 both double while the component keeps its size: 200 - 16 = 184 by 200 - 64 = 136.
TEST_F(CodeBox, ZoomDoublesTheBandsAndTheMargin) {
  t_codebox *x = make("@patching_rect 0 0 200 200");
  t_object *v = open_view();
  CodeBoxComponent &c = *component_of(v);
  c.setSize(200, 200);
  juce::Component &surface = c.getTextEditor().getAnnotationComponent();
  EXPECT_EQ(surface.getBounds(), juce::Rectangle<int>(4, 16, 192, 168));
  const float height = c.getTextEditor().getEditor().getFont().getHeight();
  ((view *)v)->zoom = 2;
  // Writing the zoom field directly tells nobody, so the box is sent the message that makes it
  // read the new factor and lay out again.
  object_method(x, gensym("notifyzoom"), v);
  EXPECT_EQ(surface.getBounds(), juce::Rectangle<int>(8, 32, 184, 136));
  EXPECT_FLOAT_EQ(c.getTextEditor().getEditor().getFont().getHeight(), height * 2);
  // The zone is a square of 0.8 * 33 = 26.4 whose top is at 173.6, so it ends exactly at the
  // component's lower edge.
  EXPECT_EQ(c.compileButtonZone(), juce::Rectangle<float>(20, 200 - 0.8f * 33, 0.8f * 33, 0.8f * 33));
  // The margin is scaled too: 10 at zoom 2 insets 20 on each side and leaves 160. Setting the
  // attribute is enough to lay out the open view again.
  object_attr_setlong(x, gensym("margin"), 10);
  EXPECT_EQ(surface.getBounds(), juce::Rectangle<int>(20, 32, 160, 136));
}

// Builds a single, undragged left click. p is in c's own coordinates and serves as both the
// current and the mouse-down position.
juce::MouseEvent mouse_at(juce::Component &c, juce::Point<float> p) {
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                          0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p,
                          juce::Time::getCurrentTime(), 1, false);
}

TEST_F(CodeBox, TheCompileButtonCompilesOnlyWhenPressedAndReleasedInside) {
  t_codebox *x = make("@patching_rect 0 0 200 200");
  target *t = new_target();
  x->cb_target = &t->ob;
  CodeBoxComponent &c = *component_of(open_view());
  c.setSize(200, 200);
  const juce::Point<float> inside = c.compileButtonZone().getCentre(), outside(100, 100);
  // Press and release must both fall in the button's zone; either one outside leaves the count at
  // 0.
  struct {
    juce::Point<float> down, up;
    int compiles;
  } cases[] = {{inside, inside, 1}, {inside, outside, 0}, {outside, inside, 0}, {outside, outside, 0}};
  for (const auto &k : cases) {
    t->compiles = 0;
    c.mouseDown(mouse_at(c, k.down));
    c.mouseUp(mouse_at(c, k.up));
    EXPECT_EQ(t->compiles, k.compiles) << k.down.x << " " << k.up.x;
  }
  c.mouseMove(mouse_at(c, inside));
  EXPECT_TRUE(c.isHovered());
  c.mouseMove(mouse_at(c, outside));
  EXPECT_FALSE(c.isHovered());
  t->compiles = 0;
  c.evaluate();
  EXPECT_EQ(t->compiles, 1) << "Command-Return compiles";
  // The box outlives the target, as TearDown frees it later, so its pointer is cleared before the
  // target goes.
  x->cb_target = nullptr;
  object_free(t);
}

TEST_F(CodeBox, AnUnlockedViewLetsClicksBetweenTheBandsReachTheEditor) {
  // The box lies away from the patcher's origin, so taking the point for patcher coordinates would
  // give different answers.
  t_codebox *x = make("@patching_rect 300 400 200 200");
  t_object *v = open_view();
  // The bands are 16 high, so the editor wants 16 <= y < 200 - 16 = 184: 16 and 183.9 are inside,
  // 184 is already in the lower band.
  struct {
    double y;
    t_qor_int wants;
  } cases[] = {{10, 0}, {16, 1}, {100, 1}, {183.9, 1}, {184, 0}, {199, 0}};
  // Called as a view calls its boxes' mouse messages: the point by value, in the box.
  method wants = zgetfn((t_object *)x, gensym("wantsunlockedinteraction"));
  ASSERT_NE(wants, nullptr);
  for (const auto &c : cases) {
    const t_pt pt{50, c.y};
    // The method takes a struct and doubles by value, so the call spells out the exact parameter
    // types; the answer comes back as a pointer-sized integer.
    void *answer = dispatch_call<void *, t_object *, t_object *, t_pt, t_qor_int, double, double>(
        wants, (t_object *)x, v, pt, 0, 0.0, 0.0);
    EXPECT_EQ((t_qor_int)(intptr_t)answer, c.wants) << c.y;
  }
  JedCodeEditorComponent &e = component_of(v)->getTextEditor().getEditor();
  auto intercepts = [&e] {
    bool self = false, children = false;
    e.getInterceptsMouseClicks(self, children);
    return self && children;
  };
  EXPECT_TRUE(intercepts()) << "unlocked";
  object_attr_setchar(v, gensym("locked"), 1);
  // The test hands the box the notice itself, with the view as sender and its "locked" attribute
  // as data; the box then turns off the editor's mouse handling.
  object_method(x, gensym("notify"), gensym("nobox"), gensym("attr_modified"), v,
                object_attr_get(v, gensym("locked")));
  EXPECT_FALSE(intercepts()) << "locked: clicks pass through";
}

}  // namespace
