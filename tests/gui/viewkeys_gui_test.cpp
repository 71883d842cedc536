// Keys typed on the real keyboard into a view on the virtual screen: every
// key going down and up reaches the kernel's key listeners once, held or not;
// arrows nudge and Delete removes the selection; key commands get the pointer's
// canvas point; typing starts editing a selected box; and the focused box is
// the surface's own.
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "internals/builtin_table.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/tick.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "settings/preferences.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"
#include "key_listener_record.h"

namespace {

using qor_view::PatcherComponent;

// The key command the tests define, as the view receives it.
struct Command {
  // Shared by the whole file, because the method that fills it gets nothing that leads to the
  // fixture. The tests clear it before each case.
  int calls = 0;
  double x = 0, y = 0;
} s_command;

// Added to the view's class by SetUpTestSuite. It keeps the point it is given and ignores the
// other arguments.
void view_keycommand(t_object *, t_qor_int, t_atom *, double x, double y) {
  s_command.calls++;
  s_command.x = x, s_command.y = y;
}

// Ties a key to the message "viewkeys_gui_command" in the "patcher" context. The view understands
// that message only because SetUpTestSuite gave its class the method.
void define_command(const char *key) {
  // The definition is sent to the application's receiver, which is created here if there is none
  // yet.
  if (!qor_receiver()) m_obj_init();
  t_atom av[3];
  atom_setsym(av, gensym(key));
  atom_setsym(av + 1, gensym("patcher"));
  atom_setsym(av + 2, gensym("viewkeys_gui_command"));
  typedmess((t_object *)qor_receiver(), gensym("definecommand"), 3, av);
}

// Runs the event loop for the whole time, since its condition stays false; used to let unwanted
// extra events show up.
void pump(int ms) {
  gui_test::run_until([] { return false; }, ms);
}

class ViewKeysOnScreen : public ::testing::Test {
 protected:
  // Before any view of these tests exists: a new method grows the class's
  // message list, into which its instances point.
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    // The preferences the tests set live on the application's receiver.
    if (!qor_receiver()) m_obj_init();
    // The view's class is looked up by name, so it must exist by now; hence the start-up calls
    // come first.
    class_addmethod(class_findbyname(gensym("nobox"), gensym("patcherview")), QOR_METHOD(view_keycommand),
                    "viewkeys_gui_command", A_CANT, 0);
  }
  void SetUp() override {
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    p_->p_locked = 0;
    a_ = test_json::objectbox(p_, "+ 1", "60,60,60,22", "a");
    ASSERT_TRUE(a_);
    v_ = gui_test::shown_window_view(p_, a_);
    ASSERT_TRUE(v_);
    s_ = patcherview_getsurface((t_object *)v_);
    // A click on the empty canvas gives the window, and so the surface, the keys.
    gui_test::move_to_canvas(s_, 300, 300);
    gui_test::xdotool("click 1");
    ASSERT_TRUE(gui_test::run_until([&] { return s_->getContent()->hasKeyboardFocus(false); }));
    pump(200);  // the release of the click
    // Recording starts after the click has been dealt with, so the counts in the tests hold only
    // their own keys.
    key_record::listen();
    s_command = {};
  }
  void TearDown() override {
    // Recording ends before the view and patcher are freed.
    key_record::stop();
    // The set of held keys is static and outlives the surface. A key left in it by a failed test
    // would look held in the next one.
    PatcherComponent::s_current_keys_down.clear();
    if (v_) object_free(v_);
    if (p_) object_free(p_);
  }
  t_rect rect() {
    t_rect r{};
    jbox_get_patching_rect(a_, &r);
    return r;
  }
  void select_a() { s_->boxSelection.selectOnly(s_->boxComponentFromBox(a_)); }
  t_jpatcher *p_ = nullptr;
  t_object *a_ = nullptr;
  t_patcherview *v_ = nullptr;
  PatcherComponent *s_ = nullptr;
};

TEST_F(ViewKeysOnScreen, AKeyTappedOrHeldIsReportedDownAndUpOnceAndItsCommandRunsOnce) {
  define_command("q");
  struct Case {
    const char *keys;
  };
  // The second case holds the key for a second, long enough for the keyboard to repeat it. The
  // repeats must not add to the downs or to the command's calls.
  const Case cases[] = {{"key q"}, {"keydown q sleep 1 keyup q"}};
  for (const Case &k : cases) {
    key_record::downs.clear();
    key_record::ups.clear();
    s_command = {};
    gui_test::xdotool(k.keys);
    // The release comes last, so once it is seen the press has been recorded too. The pause after
    // it gives any surplus report time to arrive before the counts are checked.
    ASSERT_TRUE(gui_test::run_until([] { return !key_record::ups.empty(); })) << k.keys;
    pump(100);
    // The sizes are asserted because the first elements are read next.
    ASSERT_EQ(key_record::downs.size(), 1u) << k.keys;
    ASSERT_EQ(key_record::ups.size(), 1u) << k.keys;
    EXPECT_EQ(key_record::downs[0].character, 'q');
    // The release must name the same key and modifiers as the press, or a listener couldn't pair
    // them.
    EXPECT_EQ(key_record::ups[0].code, key_record::downs[0].code);
    EXPECT_EQ(key_record::ups[0].modifiers, key_record::downs[0].modifiers);
    EXPECT_EQ(s_command.calls, 1) << k.keys << ": repeats skip the key commands";
    EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty()) << k.keys;
  }
}

TEST_F(ViewKeysOnScreen, ArrowsNudgeTheSelectionAndDeleteRemovesIt) {
  select_a();
  // Each arrow moves the box by one unit: x 60 + 1 + 1 = 62 and y 60 + 1 = 61.
  gui_test::xdotool("key Right key Right key Down");
  ASSERT_TRUE(gui_test::run_until([&] { return rect().x == 62 && rect().y == 61; })) << rect().x << " " << rect().y;
  jpatcher_set_gridsize(&p_->p_ob, 15, 10);
  // One grid step of 15 to the left gives 62 - 15 = 47. The box moves by the grid's size and isn't
  // placed on a grid line, which would be 45 or 60.
  gui_test::xdotool("key shift+Left");
  ASSERT_TRUE(gui_test::run_until([&] { return rect().x == 47; })) << rect().x << ": shift steps by the grid";
  EXPECT_EQ(rect().y, 61);
  gui_test::xdotool("key Delete");
  // Box a was the patcher's only object, so none is left after the deletion.
  ASSERT_TRUE(gui_test::run_until([&] { return jpatcher_get_firstobject(&p_->p_ob) == nullptr; }));
  pump(100);
  // Right, Right, Down, Left and Delete make five. The Shift pressed along with Left isn't
  // reported as a key of its own.
  EXPECT_EQ(key_record::downs.size(), 5u);
  EXPECT_EQ(key_record::ups.size(), 5u);
  EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty());
}

TEST_F(ViewKeysOnScreen, AKeyCommandGetsThePointerOnTheCanvasSnappedWhenGridsnapIsOn) {
  define_command("p");
  jpatcher_set_gridsize(&p_->p_ob, 15, 10);
  gui_test::move_to_canvas(s_, 123, 77);
  pump(100);
  struct Case {
    const char *keys;
    char gridsnap;
    double x, y;
  };
  // With a grid of 15 by 10 the point 123, 77 snaps to the nearest lines, 120 (8 times 15) and 80
  // (8 times 10). The last case shows that the command defined for "p" also runs with Shift held,
  // at the same point.
  const Case cases[] = {{"key p", 0, 123, 77}, {"key p", 1, 120, 80}, {"key shift+p", 0, 123, 77}};
  for (const Case &k : cases) {
    // Snapping is read from the view, so it is set there for each case and needs no new view.
    v_->v_gridsnap = k.gridsnap;
    s_command = {};
    gui_test::xdotool(k.keys);
    ASSERT_TRUE(gui_test::run_until([] { return s_command.calls > 0; })) << k.keys;
    EXPECT_EQ(s_command.x, k.x) << k.keys << " gridsnap " << (int)k.gridsnap;
    EXPECT_EQ(s_command.y, k.y) << k.keys << " gridsnap " << (int)k.gridsnap;
  }
}

TEST_F(ViewKeysOnScreen, TypingStartsEditingTheSelectedBoxWhoseEditorTakesTheNextKeys) {
  // Setting fails when the preference isn't defined; it is then defined and set again.
  if (preferences_setchar("autoboxedit_patching", 1) != QOR_ERR_NONE) {
    preferences_defineoption("autoboxedit_patching", "autoboxedit_patching", "Patching", nullptr, nullptr, 0);
    preferences_setchar("autoboxedit_patching", 1);
  }
  select_a();
  gui_test::xdotool("type x");
  // The view's "editbox" attribute names the box being edited, so it turns to box a once the typed
  // key has opened the editor.
  ASSERT_TRUE(gui_test::run_until([&] { return object_attr_getobj(v_, gensym("editbox")) == (void *)a_; }));
  EXPECT_EQ(s_->boxselectcount(), 0);
  gui_test::xdotool("type y");
  pump(200);
  // The one key recorded is the "x" that started the editing; the "y" went to the editor.
  EXPECT_EQ(key_record::downs.size(), 1u) << "keys typed into the editor are not the surface's";
  // Ends the editing before TearDown frees the view, and then the preference is turned off for the
  // tests that follow.
  typedmess((t_object *)v_, gensym("endeditbox"), 0, nullptr);
  preferences_setchar("autoboxedit_patching", 0);
}

TEST_F(ViewKeysOnScreen, TheFocusedBoxIsTheSurfacesOwnNotOneOfAViewInsideIt) {
  // The outer box takes the focus first, to show that its surface does report it before the inner
  // view is added.
  qor_view::BoxComponent *outer = s_->boxComponentFromBox(a_);
  outer->setWantsKeyboardFocus(true);
  outer->grabKeyboardFocus();
  ASSERT_TRUE(gui_test::run_until([&] { return outer->hasKeyboardFocus(false); }));
  EXPECT_EQ(s_->getFocusedChildBoxComponent(), outer);

  // A view shown inside the box, with a box of its own that takes the focus.
  t_jpatcher *ip = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(ip);
  ip->p_locked = 0;
  t_object *ib = test_json::objectbox(ip, "+ 2", "2,2,40,18", "ib");
  t_patcherview *iv = gui_test::new_view(ip, "");
  ASSERT_TRUE(iv);
  PatcherComponent *is = patcherview_getsurface((t_object *)iv);
  is->updateVisibilityOfContent(false, true);
  // The inner surface becomes a child of the outer box's component, so a focused inner box lies
  // inside both surfaces.
  outer->addAndMakeVisible(is);
  is->setBounds(outer->getLocalBounds());
  qor_tick();  // the inner patcher's notices
  qor_view::BoxComponent *inner = nullptr;
  ASSERT_TRUE(gui_test::run_until([&] {
    // The component appears only after the inner surface has handled its patcher's notices, so it
    // is looked up on each turn of the wait and kept once found.
    inner = is->boxComponentFromBox(ib);
    return inner && inner->isShowing();
  }));
  inner->setWantsKeyboardFocus(true);
  inner->grabKeyboardFocus();
  ASSERT_TRUE(gui_test::run_until([&] { return inner->hasKeyboardFocus(false); }));
  EXPECT_EQ(is->getFocusedChildBoxComponent(), inner);
  // The outer surface must not report its own box just because the focus is somewhere inside it.
  EXPECT_EQ(s_->getFocusedChildBoxComponent(), nullptr) << "the focused box belongs to the inner view";
  // The inner surface leaves the outer box before its view is freed, so the box doesn't hold a
  // child that is going away. The inner view goes before its patcher, and TearDown frees the outer
  // pair.
  outer->removeChildComponent(is);
  object_free(iv);
  object_free(ip);
}

}  // namespace
