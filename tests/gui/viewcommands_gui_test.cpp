// The view's editing commands in a locked window view: they go to the box
// that has the keyboard focus, as box commands with the view, and are enabled
// as that box's methods say; with no focused box they do nothing.
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcherview/patcherview_commands.h"
#include "window_view_fixture.h"

namespace {

using qor_view::PatcherComponent;

// A box that records each box command it gets and whether the view came along.
struct focusbox {
  // The box struct comes first so that a focusbox pointer, a t_jbox pointer and an object pointer
  // all have the same address, which the casts in this file rely on.
  t_jbox b;
  // Borrowed from the fixture, which sets both pointers after the box is made; the box frees
  // neither.
  std::vector<std::string> *got;
  t_object *view;
};

// One instance is made per command, since a method isn't told which message called it; the name
// has to come from the template argument.
template <const char *Name>
void focusbox_record(focusbox *x, t_object *view) {
  // A wrong view changes the recorded text, for instance "bcut without the view", so comparing
  // got_ with plain names checks the view argument as well as the message.
  if (x->got) x->got->push_back(std::string(Name) + (view == x->view ? "" : " without the view"));
}

// Named arrays at namespace scope, because a string literal can't be a template argument.
constexpr char kCut[] = "bcut", kCopy[] = "bcopy", kPaste[] = "bpaste", kClear[] = "bclear", kUndo[] = "bundo",
               kRedo[] = "bredo";

// The symbol is the class name, looked up in the "box" name space where register_focusbox puts the
// class.
void *focusbox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (focusbox *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  // Messages for the first inlet go to the box itself. This is set before jbox_ready, which closes
  // the construction.
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}
void focusbox_free(focusbox *x) { jbox_free(&x->b); }

void register_focusbox() {
  // The static's initialiser runs once per process, so calling this again doesn't register the
  // class twice.
  static bool done = [] {
    t_class *k = class_new("viewcmdgui_focusbox", QOR_METHOD(focusbox_new), QOR_METHOD(focusbox_free),
                           sizeof(focusbox), nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addmethod(k, QOR_METHOD(focusbox_record<kCut>), kCut, A_CANT, 0);
    class_addmethod(k, QOR_METHOD(focusbox_record<kCopy>), kCopy, A_CANT, 0);
    class_addmethod(k, QOR_METHOD(focusbox_record<kPaste>), kPaste, A_CANT, 0);
    class_addmethod(k, QOR_METHOD(focusbox_record<kClear>), kClear, A_CANT, 0);
    class_addmethod(k, QOR_METHOD(focusbox_record<kUndo>), kUndo, A_CANT, 0);
    class_addmethod(k, QOR_METHOD(focusbox_record<kRedo>), kRedo, A_CANT, 0);
    class_register(gensym("box"), k);
    return true;
  }();
  (void)done;
}

class ViewCommandsOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jwind_initclass();
    register_focusbox();
  }
  void SetUp() override {
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    // Locked before the view is opened, because the view takes its own state from the patcher;
    // v_locked is asserted below.
    p_->p_locked = 1;
    t_dictionary *d = dictionary_fromtext("@id f @patching_rect 60 60 60 30");
    t_atom a[2];
    atom_setobj(&a[0], p_);
    atom_setobj(&a[1], d);
    box_ = (focusbox *)object_new_typed(gensym("box"), gensym("viewcmdgui_focusbox"), 2, a);
    // Freed before the assertion on the box, which would leave SetUp early on failure and leak the
    // dictionary.
    object_free(d);
    ASSERT_TRUE(box_);
    box_->got = &got_;
    v_ = gui_test::shown_window_view(p_, &box_->b.b_ob);
    ASSERT_TRUE(v_);
    ASSERT_TRUE(v_->v_locked);
    // The view exists only now; a command recorded earlier would be marked as coming without the
    // view.
    box_->view = (t_object *)v_;
    s_ = patcherview_getsurface((t_object *)v_);
    // A click on the empty canvas makes the window the one that takes keys.
    gui_test::move_to_canvas(s_, 300, 300);
    gui_test::xdotool("click 1");
    ASSERT_TRUE(gui_test::run_until([&] { return s_->getContent()->hasKeyboardFocus(false); }));
  }
  // The tests for null cover a SetUp that stopped at an assertion. The view goes before the
  // patcher it shows, and got_ outlives both because it is a member of the fixture.
  void TearDown() override {
    if (v_) object_free(v_);
    if (p_) object_free(p_);
  }
  // The component must first accept keyboard focus, or grabbing it would not give it to this
  // component. A failed assertion here leaves only this helper, not the test that called it.
  void focus_box() {
    qor_view::BoxComponent *c = s_->boxComponentFromBox(&box_->b.b_ob);
    c->setWantsKeyboardFocus(true);
    c->grabKeyboardFocus();
    ASSERT_TRUE(gui_test::run_until([&] { return s_->getFocusedChildBoxComponent() == c; }));
  }
  // Reduced to 0 or 1 so that it can be compared with a bool.
  t_qor_int enabled(const char *command) { return patcherview_updatecommand(v_, gensym(command)) != 0; }
  // The order here is the order the tests expect in got_. Both forms of menu_copy are called,
  // which gives two "bcopy" entries; eight calls give seven entries, as menu_dup adds none.
  void run_all() {
    s_->menu_cut();
    s_->menu_copy(false);
    s_->menu_copy(true);
    s_->menu_paste(false);
    s_->menu_clear();
    s_->menu_dup();
    s_->menu_undo();
    s_->menu_redo();
  }
  t_jpatcher *p_ = nullptr;
  focusbox *box_ = nullptr;
  t_patcherview *v_ = nullptr;
  PatcherComponent *s_ = nullptr;
  std::vector<std::string> got_;
};

TEST_F(ViewCommandsOnScreen, ALockedViewsCommandsGoToTheFocusedBoxWithTheView) {
  focus_box();
  run_all();
  EXPECT_EQ(got_, (std::vector<std::string>{"bcut", "bcopy", "bcopy", "bpaste", "bclear", "bundo", "bredo"}))
      << "duplicate does nothing in a locked view";
}

TEST_F(ViewCommandsOnScreen, ALockedViewEnablesWhatTheFocusedBoxCanDoButNeverCompressedCopyOrDuplicate) {
  focus_box();
  // Compressed copy is disabled here even though menu_copy(true) in run_all still sends "bcopy":
  // enabling a command and running it are answered separately.
  const struct {
    const char *command;
    bool on;
  } cases[] = {{"cut", true},  {"copy", true}, {"copycompressed", false},
               {"paste", true}, {"clr", true},  {"dup", false}};
  for (const auto &k : cases) EXPECT_EQ(enabled(k.command), k.on) << k.command;
}

TEST_F(ViewCommandsOnScreen, WithoutAFocusedBoxALockedViewDoesNothingAndEnablesNothing) {
  // The box is selected but doesn't have the focus, so the test shows that a selection alone is
  // not enough in a locked view.
  s_->boxSelection.selectOnly(s_->boxComponentFromBox(&box_->b.b_ob));
  ASSERT_EQ(s_->getFocusedChildBoxComponent(), nullptr);
  run_all();
  EXPECT_TRUE(got_.empty());
  for (const char *command : {"cut", "copy", "copycompressed", "paste", "clr", "dup"})
    EXPECT_FALSE(enabled(command)) << command;
}

TEST_F(ViewCommandsOnScreen, AWindowViewCanEditUnlessThePatcherForbidsIt) {
  // The view is locked by SetUp and still answers 1, so this answer doesn't depend on the lock,
  // only on "noedit" in what follows.
  EXPECT_EQ(patcherview_canedit(v_), 1);
  object_attr_setchar(&p_->p_ob, gensym("noedit"), 1);
  EXPECT_EQ(patcherview_canedit(v_), 0);
  object_attr_setchar(&p_->p_ob, gensym("noedit"), 0);
}

}  // namespace
