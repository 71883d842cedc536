// What a box's object hears of the mouse, keys and focus: the messages, their
// event contexts and parameter gestures, context-menu presses, delta drags
// with a hidden pointer, held keys and the wheel.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/runtime/eventcontext.h"
#include "graphics/jkeyboard.h"
#include "mouse_fixture.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/pointer.h"

namespace view_test {
namespace {

// One log shared by the box methods and the gesture hooks, so a test can check the order between
// the two kinds of call. Entries end in "@" and the variant of the event context current at the
// time. SetUp clears it, since it outlives a single test.
std::vector<std::string> s_heard;

std::string context() {
  // With no event context current the variant is written as -1, so "begin@-1" means the hook ran
  // outside any context.
  t_eventcontext *c = eventcontext_get();
  return "@" + std::to_string(c ? c->ec_variant : -1);
}
void hear(const std::string &what) { s_heard.push_back(what + context()); }

// A box that records what it hears; "boxcontextmenu" answers `menu`.
struct routebox {
  t_jbox b;
  t_qor_int menu;
};
void routebox_free(routebox *x) { jbox_free(&x->b); }
// One body serves five messages. The class takes plain function pointers, which cannot carry a
// name along, so the name is a template argument. That is also why the names are constexpr arrays
// below: a string literal cannot be a template argument.
template <const char *Name>
void *routebox_mouse(routebox *x, t_object *, t_pt p, t_qor_int mods, double a, double b) {
  // The position is cut to whole units, and the two doubles are added when either is non-zero. A
  // press gives "mousedown 10 12 17", while a wheel turn gives "mousewheel 10 10 0 0.000000
  // -0.500000".
  hear(std::string(Name) + " " + std::to_string((int)p.x) + " " + std::to_string((int)p.y) + " " +
       std::to_string(mods) + (a || b ? " " + std::to_string(a) + " " + std::to_string(b) : ""));
  // The comparison is by text, through std::string, not by address. The menu's answer travels back
  // in the pointer-sized return value, and the other messages return null.
  return Name == std::string("boxcontextmenu") ? (void *)(intptr_t)x->menu : nullptr;
}
constexpr char kDown[] = "mousedown", kUp[] = "mouseup", kDrag[] = "mousedrag", kMenu[] = "boxcontextmenu",
               kWheel[] = "mousewheel";
void routebox_delta(routebox *, t_object *, double dx, double dy, t_qor_int) {
  hear("mousedragdelta " + std::to_string(dx) + " " + std::to_string(dy));
}
long routebox_key(routebox *, t_object *, t_qor_int code, t_qor_int modifiers, t_qor_int) {
  // Of the modifiers the repeat bit alone is logged, so a test can tell a first press from a
  // repeat without fixing the rest.
  hear("key " + std::to_string(code) + (modifiers & QOR_MOD_REPEAT ? " repeat" : ""));
  return 1;
}
long routebox_keyup(routebox *, t_object *, t_qor_int code, t_qor_int, t_qor_int) {
  hear("keyup " + std::to_string(code));
  return 0;
}
routebox *routebox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (routebox *)object_alloc(class_findbyname(gensym("box"), s));
  // A failed allocation returns null before any box field is touched. After that jbox_new sets up
  // the box part from the arguments, and jbox_ready comes last, once the fields are filled in.
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}
void routebox_class() {
  // The static local runs the lambda on the first call and not again, so the class is registered
  // once however many boxes the tests make.
  static t_class *c = [] {
    t_class *k = class_new("route_testbox", QOR_METHOD(routebox_new), QOR_METHOD(routebox_free), sizeof(routebox),
                           nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addmethod(k, QOR_METHOD(routebox_mouse<kDown>), "mousedown", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(routebox_mouse<kUp>), "mouseup", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(routebox_mouse<kDrag>), "mousedrag", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(routebox_mouse<kMenu>), "boxcontextmenu", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(routebox_mouse<kWheel>), "mousewheel", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(routebox_delta), "mousedragdelta", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(routebox_key), "key", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(routebox_keyup), "keyup", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  (void)c;
}

// Every box is a parameter; its gestures are heard.
t_qor_int always_parameter(t_object *) { return 1; }
// The gesture hooks write to the same log as the mouse methods, so "begin" and "end" show which
// messages fall inside a gesture.
void gesture_begin(t_object *) { hear("begin"); }
void gesture_end(t_object *) { hear("end"); }
const t_qor_patcherviewhooks kParameterHooks = {always_parameter, gesture_begin, gesture_end, nullptr};

// Where the pointer was put and whether it is hidden, over a monitor of the test's size.
struct FakePointer : PointerControl {
  // A test sets this before it drags. usableAreaAt returns it for whatever point is asked, so the
  // result does not depend on the real screen.
  juce::Rectangle<int> monitor;
  // Moves are recorded in order and not carried out, so a test can count them and compare their
  // targets.
  std::vector<juce::Point<int>> moves;
  bool hidden = false;
  void setScreenPosition(juce::Point<int> p) override { moves.push_back(p); }
  juce::Rectangle<int> usableAreaAt(juce::Point<int>) const override { return monitor; }
  void hide(juce::Component &) override { hidden = true; }
  void show(juce::Component &, const juce::MouseCursor &) override { hidden = false; }
};

// The fixture swaps in hooks that call each object a parameter and starts each test with an empty
// log. Tests make their boxes first, then open a view, send events to the box's component and
// compare the log.
class RoutingTest : public MouseTest {
 protected:
  void SetUp() override {
    MouseTest::SetUp();
    s_heard.clear();
    // The hooks are copied by value before the new ones are set, so TearDown has the old set to
    // put back.
    saved_hooks_ = *qor_patcherviewhooks();
    qor_setpatcherviewhooks(&kParameterHooks);
  }
  void TearDown() override {
    // The hooks the program started with, for the tests that come after.
    qor_setpatcherviewhooks(&saved_hooks_);
    // A test's fake pointer is a local of its body, so it is taken out here, before the base class
    // takes down the rest.
    setPointerControl(nullptr);
    MouseTest::TearDown();
  }
  void open_locked() {
    v_ = make_view();
    ((t_patcherview *)v_)->v_locked = 1;
    // The view is already marked locked when its visible content is worked out. The fixed size of
    // 600 by 400 gives the scrolling test a viewport smaller than its patcher.
    S().updateVisibilityOfContent(false, true);
    S().setSize(600, 400);
    deliver();
  }
  routebox *routebox_at(const char *attrs) {
    routebox_class();
    // The text becomes a dictionary, which is passed after the patcher as the second argument of
    // the new box. It is freed once the box is made.
    t_dictionary *d = dictionary_fromtext(attrs);
    t_atom a[2];
    atom_setobj(&a[0], p_);
    atom_setobj(&a[1], d);
    auto *b = (routebox *)object_new_typed(gensym("box"), gensym("route_testbox"), 2, a);
    object_free(d);
    deliver();
    return b;
  }
  BoxComponent *comp(routebox *b) { return S().boxComponentFromBox(&b->b.b_ob); }
  t_qor_patcherviewhooks saved_hooks_{};
};

TEST_F(RoutingTest, CommandClickInAnUnlockedViewGivesThePressAndReleaseInsideTheirGestureAndContexts) {
  routebox *b = routebox_at("@patching_rect 100 100 40 20");
  open_view();
  // The click is given in canvas units and the box starts at (100, 100), so the box hears the
  // local point (10, 12).
  click(comp(b), 110, 112, juce::ModifierKeys::commandModifier);
  // The program's bits: command 1, left button 16.
  const std::vector<std::string> expected = {"begin@-1", "mousedown 10 12 17@513", "end@-1", "mouseup 10 12 1@514"};
  EXPECT_EQ(s_heard, expected);
  // Without the command key the press edits the patcher: the box hears nothing.
  s_heard.clear();
  click(comp(b), 110, 112);
  EXPECT_TRUE(s_heard.empty());
}

TEST_F(RoutingTest, AContextMenuThatAnswersEndsALockedPopUpPress) {
  struct Case {
    t_qor_int menu;
    std::vector<std::string> heard;
  };
  const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
  // An answer of 1 ends the press: no gesture, no mousedown, and no mouseup for the release that
  // follows. An answer of 0 lets the press go on as an ordinary one, with the same modifiers as
  // the menu message.
  for (const Case &k : {Case{1, {"boxcontextmenu 10 12 160@512"}},
                        Case{0, {"boxcontextmenu 10 12 160@512", "begin@-1", "mousedown 10 12 160@513", "end@-1",
                                 "mouseup 10 12 0@514"}}}) {
    routebox *b = routebox_at("@patching_rect 100 100 40 20");
    b->menu = k.menu;
    open_locked();
    s_heard.clear();
    comp(b)->mouseDown(at(comp(b), 110, 112, right));
    comp(b)->mouseUp(at(comp(b), 110, 112));
    EXPECT_EQ(s_heard, k.heard) << "menu answers " << k.menu;
    // The view goes before the box it shows. Clearing v_ leaves no pointer to the freed view, and
    // the next round opens its own.
    object_free(v_);
    v_ = nullptr;
    object_free(b);
  }
}

TEST_F(RoutingTest, ADeltaDragHidesThePointerKeepsItInsideTheMonitorAndPutsItBackAtThePress) {
  routebox *b = routebox_at("@patching_rect 100 100 40 20");
  // The box asks for delta drags, so its log shows mousedragdelta where other boxes would hear
  // mousedrag.
  jbox_set_mousedragdelta(&b->b.b_ob, 1);
  open_locked();
  BoxComponent *c = comp(b);
  FakePointer pointer;
  setPointerControl(&pointer);
  int x = 0, y = 0;
  S().canvasToComponentPosition(c, 110, 112, x, y);
  const juce::Point<float> down((float)x, (float)y);
  const juce::Point<int> press = c->localPointToGlobal(down.roundToInt());
  // Relative to the press the monitor spans -20 to 180 across and -20 to 80 down. Taking 10 from
  // each side leaves -10 to 170 and -10 to 70, whose middle is (80, 30).
  pointer.monitor = {press.x - 20, press.y - 20, 200, 100};  // less 10 px: centre at press + (80, 30)
  const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
  c->mouseDown(mouse_event(c, down, left));
  EXPECT_TRUE(pointer.hidden);
  // Events carry the original press point and the flag that the mouse was dragged, as a real drag
  // would.
  auto drag = [&](juce::Point<float> local) { c->mouseDrag(mouse_event(c, local, left, down, 1, true)); };
  drag(down + juce::Point<float>(5.6f, 3.2f));  // the event's pixel is (6, 3)
  EXPECT_TRUE(pointer.moves.empty());
  // The step is counted from the last pixel, (6, 3), so the box hears 250 - 6 = 244 and 0 - 3 =
  // -3. This point lies beyond the monitor's right edge at 180, so the pointer is then put at the
  // centre.
  drag(down + juce::Point<float>(250, 0));  // past the monitor's edge
  const juce::Point<int> centre = press + juce::Point<int>(80, 30);
  ASSERT_EQ(pointer.moves.size(), 1u);
  EXPECT_EQ(pointer.moves[0], centre);
  // After the jump the next step is measured from the centre and not from the last drag point. The
  // box hears (2, -1), and the jump itself does not show up as movement.
  drag(c->getLocalPoint(nullptr, centre + juce::Point<int>(2, -1)).toFloat());
  c->mouseUp(mouse_event(c, c->getLocalPoint(nullptr, centre).toFloat(), {}, down, 1, true));
  EXPECT_FALSE(pointer.hidden);
  ASSERT_EQ(pointer.moves.size(), 2u);
  // The second and last move returns the pointer to where it was pressed, so it reappears there
  // and not at the centre.
  EXPECT_EQ(pointer.moves[1], press);
  const std::vector<std::string> expected = {"begin@-1",
                                             "mousedown 10 12 16@513",
                                             "mousedragdelta 6.000000 3.000000@515",
                                             "mousedragdelta 244.000000 -3.000000@515",
                                             "mousedragdelta 2.000000 -1.000000@515",
                                             "end@-1",
                                             "mouseup 10 12 0@514"};
  EXPECT_EQ(s_heard, expected);
}

TEST_F(RoutingTest, AKeyHeldWhenTheFocusGoesIsLetGoThen) {
  routebox *b = routebox_at("@patching_rect 100 100 40 20");
  open_locked();
  BoxComponent *c = comp(b);
  EXPECT_TRUE(c->keyPressed(juce::KeyPress('a')));
  // The held keys are reached through the class, not through one component, so a key left in the
  // set would be seen by other boxes too.
  EXPECT_EQ(BoxComponent::heldKeys().size(), 1u);
  c->focusLost(juce::Component::focusChangedDirectly);
  EXPECT_TRUE(BoxComponent::heldKeys().empty());
  ASSERT_EQ(s_heard.size(), 2u);
  EXPECT_EQ(s_heard[0].rfind("key ", 0), 0u);
  // Dropping the four characters of "key " leaves the code and the context, so the release must
  // name the same key as the press and come in the same context.
  EXPECT_EQ(s_heard[1], "keyup " + s_heard[0].substr(4));
}

TEST_F(RoutingTest, APressOfTheKeyStillDownIsARepeat) {
  routebox *b = routebox_at("@patching_rect 100 100 40 20");
  open_locked();
  BoxComponent *c = comp(b);
  const std::string code = std::to_string(qor_keycode_from_juce_keycode('a'));
  c->keyPressed(juce::KeyPress('a'));
  c->keyPressed(juce::KeyPress('a'));
  // Losing the focus lets the key go, so the third press is a first press again and not a repeat,
  // although no key release was sent.
  c->focusLost(juce::Component::focusChangedDirectly);
  c->keyPressed(juce::KeyPress('a'));
  const std::string outside = "@-1";  // keys come in no event context
  EXPECT_THAT(s_heard, ::testing::ElementsAre("key " + code + outside, "key " + code + " repeat" + outside,
                                              "keyup " + code + outside, "key " + code + outside));
}

TEST_F(RoutingTest, TheWheelOverABoxWithoutAWheelMethodScrollsThePatcher) {
  routebox *wheeled = routebox_at("@patching_rect 100 100 40 20");
  t_jbox *plain = box("@id p @patching_rect 100 200 40 20");
  box("@id far @patching_rect 1500 1500 40 20");  // room to scroll
  open_locked();
  PatcherViewport *port = S().getViewport();
  juce::MouseWheelDetails wheel{};
  // A negative deltaY scrolls down, so the view's y position should grow.
  wheel.deltaY = -0.5f;
  const juce::Point<int> start = port->getViewPosition();
  comp(wheeled)->mouseWheelMove(at(comp(wheeled), 110, 110), wheel);
  // The box has a mousewheel method and takes the turn, so the patcher stays where it was.
  EXPECT_EQ(port->getViewPosition(), start);
  ASSERT_EQ(s_heard.size(), 1u);
  // This compares the start of the entry and leaves the event context after it open.
  EXPECT_EQ(s_heard[0].rfind("mousewheel 10 10 0 0.000000 -0.500000", 0), 0u) << s_heard[0];
  BoxComponent *p = S().boxComponentFromBox(&plain->b_ob);
  p->mouseWheelMove(at(p, 110, 210), wheel);
  EXPECT_GT(port->getViewPosition().y, start.y);
}

TEST_F(RoutingTest, TheMarginIsHitOnlyWhereTheBoxAccepts) {
  routebox *b = routebox_at("@patching_rect 100 100 40 20");
  open_locked();
  BoxComponent *c = comp(b);
  int x = 0, y = 0;
  S().canvasToComponentPosition(c, 101, 101, x, y);
  EXPECT_TRUE(c->hitTest(x, y));
  // At x 98.5 the point is 1.5 units left of the box's edge, yet still within its component, which
  // is larger than the box. This box does not accept the margin, so the hit is refused.
  S().canvasToComponentPosition(c, 98.5, 101, x, y);  // in the margin
  EXPECT_FALSE(c->hitTest(x, y));
}

}  // namespace
}  // namespace view_test
