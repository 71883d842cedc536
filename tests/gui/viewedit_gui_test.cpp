// The Edit commands of the application's interface file on a patcher window:
// they reach the window's view, their items are enabled as the view answers,
// Ctrl+Z takes a drag back and the undo item names the step.
#include <functional>
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "internals/builtin_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/console_capture.h"
#include "gui_fixture.h"
#include "interface_files.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "ui/interface_menus.h"
#include "ui/jmenu.h"
#include "ui/jwind.h"
#include "ui/localize.h"
#include "patcher/ui_services.h"
#include "window_view_fixture.h"
#include "patcher_entry_json.h"

namespace {

// The condition is never true, so events are handled for the whole time. It serves where there is
// no state to wait for.
void pump(int ms) {
  gui_test::run_until([] { return false; }, ms);
}

class ViewEditOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    ASSERT_TRUE(gui_test::load_interface_files()) << QOR_TEST_INTERFACES;
    // The menu bar is shared by the whole process, so the earlier one is kept for TearDown to put
    // back.
    oldbar_ = jm_getbar();
    jm_setbar(jmenu_interface_getbar());
    // Found by name, so the interface files must have been loaded first.
    edit_ = jmenu_lookup(gensym("editmenu"));
    ASSERT_TRUE(edit_);
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    a_ = test_json::objectbox(p_, "+ 1", "60,60,60,22", "a");
    ASSERT_TRUE(a_);
    console_capture::console_texts();
  }
  void TearDown() override {
    // Lets go of the button in case a test stopped in the middle of a drag; otherwise the next
    // test would start with it held.
    gui_test::xdotool("mouseup 1");
    if (v_) object_free(v_);
    if (p_) object_free(p_);
    jm_setbar(oldbar_);
  }
  // Called by each test instead of SetUp, so that a test can choose the lock and add boxes before
  // the view exists.
  void open(bool locked) {
    p_->p_locked = locked ? 1 : 0;
    v_ = gui_test::shown_window_view(p_, a_);
    ASSERT_TRUE(v_);
    v_->v_locked = locked ? 1 : 0;
    s_ = patcherview_getsurface((t_object *)v_);
    pump(100);
  }
  // Goes from the command's name to the command and then to its item in the Edit menu. The result
  // can be null, which enabled() reads as disabled and text() as empty.
  t_jm_item *item(const char *command) { return jmenu_getitemforcommand(edit_, jcommand_lookup(gensym(command))); }
  bool enabled(const char *command) {
    t_jm_item *i = item(command);
    return i && (i->flags & JM_ITEM_ENABLED);
  }
  std::string text(const char *command) {
    t_jm_item *i = item(command);
    return i && i->text ? i->text->s_name : "";
  }
  // Asks the window to bring the Edit items up to date. enabled() and text() only read what the
  // items hold, so the tests call this after a change and before reading them.
  void update_edit_menu() { interface_setmenus_forwindow(v_->v_holder, edit_); }
  t_rect patching_rect(t_object *b) {
    t_rect r{};
    jbox_get_patching_rect(b, &r);
    return r;
  }

  t_jmenubar *oldbar_ = nullptr;
  t_jm *edit_ = nullptr;
  t_jpatcher *p_ = nullptr;
  t_object *a_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
};

TEST_F(ViewEditOnScreen, ALockedWindowGreysTheEditItemsItsViewRefusesAndRunsNone) {
  open(true);
  const char *commands[] = {"undo", "redo", "cut", "copy", "copycompressed", "paste", "clr", "dup", "selectall"};
  // Each item is enabled first, so that finding it disabled afterwards must be the work of the
  // update and not a leftover state.
  for (const char *c : commands) jmenu_command_enable(c, 1);
  update_edit_menu();
  for (const char *c : commands) EXPECT_FALSE(enabled(c)) << c << ": the locked view answers no";
  // Runs the commands directly although their items are greyed; the next step sends shortcuts from
  // the keyboard. Neither way may leave a "doesn't understand" line in the console.
  for (const char *c : commands) jmenu_command_process(jcommand_lookup(gensym(c)), item(c)->cmdid, v_->v_holder);
  gui_test::xdotool("key ctrl+z key ctrl+shift+z key ctrl+x key ctrl+c key ctrl+v key ctrl+d key ctrl+a");
  pump(200);
  for (const std::string &line : console_capture::console_texts())
    EXPECT_EQ(line.find("doesn't understand"), std::string::npos) << line;
}

TEST_F(ViewEditOnScreen, CtrlZAfterADragPutsTheBoxBackAndTheItemNamesTheStep) {
  open(false);
  update_edit_menu();
  EXPECT_FALSE(enabled("undo")) << "nothing to undo yet";
  EXPECT_EQ(text("undo"), "Undo");
  // The centre of box a, whose rectangle is 60, 60, 60, 22: 60 + 30 = 90 and 60 + 11 = 71.
  gui_test::move_to_canvas(s_, 90, 71);
  pump(60);
  gui_test::xdotool("mousedown 1");
  pump(60);
  // The pause after each move lets the view handle it before the next one arrives.
  for (t_pt q : {t_pt{110, 81}, t_pt{130, 101}}) {
    gui_test::move_to_canvas(s_, q.x, q.y);
    pump(60);
  }
  gui_test::xdotool("mouseup 1");
  pump(100);
  // The pointer went from x 90 to x 130, so the box goes from 60 to 100. The test stops here if it
  // didn't move, since there would be no step to undo.
  ASSERT_EQ(patching_rect(a_).x, 100);
  update_edit_menu();
  EXPECT_TRUE(enabled("undo"));
  EXPECT_EQ(text("undo"), "Undo Move box") << "the label and the step's name";
  gui_test::xdotool("key ctrl+z");
  // The key press arrives through the display, so the result is waited for, up to two seconds.
  EXPECT_TRUE(gui_test::run_until([&] { return patching_rect(a_).x == 60; }, 2000)) << "Ctrl+Z puts the box back";
  EXPECT_EQ(patching_rect(a_).y, 60);
  // The step has changed sides: undo is back to its plain label and redo now carries the step's
  // name.
  update_edit_menu();
  EXPECT_FALSE(enabled("undo"));
  EXPECT_EQ(text("undo"), "Undo");
  EXPECT_TRUE(enabled("redo"));
  EXPECT_EQ(text("redo"), "Redo Move box");
  for (const std::string &line : console_capture::console_texts())
    EXPECT_EQ(line.find("doesn't understand"), std::string::npos) << line;
}

// Arranging steps are named by their interface commands (and the submenu's
// title), so the undo item says what it takes back.
TEST_F(ViewEditOnScreen, ArrangingStepsNameTheUndoItem) {
  // Made before the view opens. Its left edge is at 90 and that of box a at 60, so aligning them
  // has something to move.
  t_object *b = test_json::objectbox(p_, "+ 2", "90,120,60,22", "b");
  ASSERT_TRUE(b);
  open(false);
  // The steps run one after another on the same patcher without being undone, and the undo item
  // must name the latest one each time.
  const struct {
    std::vector<t_object *> selected;
    std::function<void()> step;
    const char *name;
  } cases[] = {{{a_, b}, [&] { s_->menu_align_specific(gensym("align_left")); }, "Undo Align Left"},
               {{a_}, [&] { s_->bringSelectedToFront(); }, "Undo Bring to Front"},
               {{a_, b}, [&] { s_->menu_lineup(); }, "Undo Line Up"}};
  for (const auto &k : cases) {
    // The cases select different boxes, so the selection of the case before must not carry over.
    s_->boxSelection.deselectAll();
    for (t_object *box : k.selected) s_->boxSelection.addToSelection(s_->boxComponentFromBox(box));
    k.step();
    pump(50);
    update_edit_menu();
    EXPECT_EQ(text("undo"), k.name);
  }
}

}  // namespace
