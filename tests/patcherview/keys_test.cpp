// Keys typed on the editing surface: navigation, nudging, deleting, typing
// into a box, key commands, the key delegate and the record of keys down.
#include <vector>

#include "core/objects/class.h"
#include "core/objects/msgstack.h"
#include "patcher/accessors.h"
#include "patcher/patcher_geometry.h"
#include "mouse_fixture.h"
#include "key_listener_record.h"
#include "app/receiver/qor_receiver_app.h"

namespace view_test {
namespace {

struct key_recorder {
  t_object ob;
  long keys, keyups;
  t_qor_int lastCode, lastModifiers, lastCharacter;
  long answer;
};

// Counts every press but keeps the values of the latest one. The returned answer decides whether
// the view reports the key as used.
long recorder_key(key_recorder *x, t_object *, t_qor_int code, t_qor_int mods, t_qor_int character) {
  x->keys++;
  x->lastCode = code, x->lastModifiers = mods, x->lastCharacter = character;
  return x->answer;
}

long recorder_keyup(key_recorder *x, t_object *, t_qor_int, t_qor_int, t_qor_int) {
  x->keyups++;
  return 0;
}

key_recorder *make_recorder() {
  // The class is made once per process, while each call allocates a new recorder with its counts
  // at zero and its answer at "not used".
  static t_class *c = [] {
    t_class *k = class_new("view_test_keyrecorder", nullptr, nullptr, sizeof(key_recorder), nullptr, 0);
    class_addmethod(k, QOR_METHOD(recorder_key), "key", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(recorder_keyup), "keyup", A_CANT, 0);
    return k;
  }();
  auto *r = (key_recorder *)object_alloc(c);
  r->keys = r->keyups = 0;
  r->answer = 0;
  return r;
}


// A key command as the view received it.
struct ReceivedCommand {
  t_symbol *selector = nullptr;
  std::vector<t_atom> args;
  double x = 0, y = 0;
};
// Written by the two methods below and shared between tests, so it is emptied before a key is
// tapped.
ReceivedCommand s_received;

// The untyped form gets the point as two separate numbers after the atoms. The fixed selector
// "direct" lets the test tell which of the two forms was called.
void view_direct_command(t_object *, t_qor_int ac, t_atom *av, double x, double y) {
  s_received = {gensym("direct"), std::vector<t_atom>(av, av + ac), x, y};
}
// The typed form has no parameters for the point. It arrives as two more atoms at the end, and x
// and y stay 0 here.
void view_typed_command(t_object *, t_symbol *s, long ac, t_atom *av) {
  s_received = {s, std::vector<t_atom>(av, av + ac), 0, 0};
}

class Keys : public MouseTest {
 protected:
  void SetUp() override {
    MouseTest::SetUp();
    key_record::listen();
  }
  void TearDown() override {
    key_record::stop();
    // The pause flag and the set of held keys are globals. A test that stops early on a failed
    // assertion would otherwise leave them set for the next one.
    g_msg_debug_intraceloop = 0;
    PatcherComponent::s_current_keys_down.clear();
    if (recorder_) {
      // The view is still alive here and would keep a pointer to the freed recorder, so it is
      // detached first. A test may already have freed its view, hence the check.
      if (v_) ((t_patcherview *)v_)->v_keydelegate = nullptr;
      object_free(recorder_);
    }
    MouseTest::TearDown();
  }
  bool press(const juce::KeyPress &k) { return S().getContent()->keyPressed(k); }
  // The toolkit reports no key as down here, so every recorded key is released.
  void release() { S().getContent()->keyStateChanged(false); }
  // A full stroke. Without the release the key would stay recorded as down, and the next press of
  // it would count as a repeat. The answer is that of the press alone.
  bool tap(const juce::KeyPress &k) {
    const bool used = press(k);
    release();
    return used;
  }
  // Installs a new recorder in the current view, so open_view has to come first. The fixture
  // remembers one recorder for TearDown, which makes this a call for once per test.
  key_recorder *delegate() {
    recorder_ = make_recorder();
    ((t_patcherview *)v_)->v_keydelegate = &recorder_->ob;
    return recorder_;
  }
  void select(t_jbox *b) { S().boxSelection.selectOnly(comp(b)); }
  static juce::KeyPress cmd(int code) { return juce::KeyPress(code, juce::ModifierKeys::commandModifier, 0); }
  // Sends the receiver the key, the target "patcher", the message name and then the arguments. For
  // "d" with foo and 7 that makes five atoms.
  static void define_command(const char *key, const char *message, std::vector<t_atom> args = {}) {
    std::vector<t_atom> av(3);
    atom_setsym(&av[0], gensym(key));
    atom_setsym(&av[1], gensym("patcher"));
    atom_setsym(&av[2], gensym(message));
    av.insert(av.end(), args.begin(), args.end());
    // The receiver may not exist yet in a test run; it is created on first need.
    if (!qor_receiver()) m_obj_init();
    typedmess((t_object *)qor_receiver(), gensym("definecommand"), (long)av.size(), av.data());
  }
  key_recorder *recorder_ = nullptr;
};

TEST_F(Keys, ArrowsNudgeTheSelectionByOneOrTheGridAsGridsnapAndShiftSay) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  // The grid differs across and down, so a nudge that used the wrong axis would show up as 15
  // where 10 is expected.
  jpatcher_set_gridsize(&p_->p_ob, 15, 10);
  struct Case {
    int key;
    bool gridsnap, shift;
    double x, y;
  };
  // Shift reverses the gridsnap setting. With both off or both on the step is 1; with just one of
  // them on it is the grid, so right goes from 100 to 115 and up from 100 to 90.
  const Case cases[] = {
      {juce::KeyPress::rightKey, false, false, 101, 100}, {juce::KeyPress::leftKey, false, false, 99, 100},
      {juce::KeyPress::upKey, false, false, 100, 99},     {juce::KeyPress::downKey, false, false, 100, 101},
      {juce::KeyPress::rightKey, false, true, 115, 100},  {juce::KeyPress::downKey, false, true, 100, 110},
      {juce::KeyPress::rightKey, true, true, 101, 100},   {juce::KeyPress::upKey, true, false, 100, 90},
  };
  for (const Case &k : cases) {
    ((t_patcherview *)v_)->v_gridsnap = k.gridsnap;
    select(a);
    const juce::ModifierKeys mods(k.shift ? juce::ModifierKeys::shiftModifier : 0);
    // The modifier is given twice, in the key press and in the global input state, so both sources
    // agree. The state is cleared right after the tap to keep it out of the next case.
    cocoa_utils_setinputstate(k.shift ? QOR_KEYBIT_SHIFT : 0);
    EXPECT_TRUE(tap(juce::KeyPress(k.key, mods, 0))) << k.key;
    cocoa_utils_setinputstate(0);
    EXPECT_EQ(rect(a).x, k.x) << k.key << " gridsnap " << k.gridsnap << " shift " << k.shift;
    EXPECT_EQ(rect(a).y, k.y) << k.key << " gridsnap " << k.gridsnap << " shift " << k.shift;
    // A single undo must bring the box back to 100, 100, which is also the starting point the next
    // case relies on.
    jpatchercontroller_undo(controller());
    EXPECT_EQ(rect(a).x, 100) << "one undo per nudge";
    EXPECT_EQ(rect(a).y, 100);
  }
}

TEST_F(Keys, CommandArrowsPickTheNextBoxOrTheFirstWithNoSelection) {
  open_view();
  EXPECT_FALSE(press(cmd(juce::KeyPress::rightKey))) << "no boxes";
  t_jbox *a = box("@patching_rect 100 100 60 30");
  t_jbox *b = box("@patching_rect 300 100 60 30");
  deliver();
  // With nothing selected the direction does not matter: even the left arrow picks the first box
  // in the patcher's list.
  EXPECT_TRUE(press(cmd(juce::KeyPress::leftKey)));
  ASSERT_EQ(S().boxselectcount(), 1);
  t_object *first = jpatcher_get_firstobject(&p_->p_ob);
  EXPECT_TRUE(comp((t_jbox *)first)->isSelected()) << "the first box, whatever the arrow";
  select(a);
  t_object *next = nullptr;
  // Asks the patcher's own search first, so a failure here points to the layout or the search and
  // not to the key handling tested next.
  jpatcher_findnextbox(&p_->p_ob, v_, &a->b_ob, JPATCHER_DIR_RIGHT, 0, nullptr, &next);
  ASSERT_EQ(next, &b->b_ob);
  EXPECT_TRUE(press(cmd(juce::KeyPress::rightKey)));
  EXPECT_EQ(S().boxselectcount(), 1);
  EXPECT_TRUE(comp(b)->isSelected());
  EXPECT_FALSE(press(cmd('x'))) << "not an arrow";
  EXPECT_EQ(rect(b).x, 300) << "Command+arrow does not nudge";
}

TEST_F(Keys, DeleteRemovesTheSelectionUnlessTheDebuggerIsPaused) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  box("@patching_rect 300 100 60 30");
  open_view();
  auto count = [this] {
    int n = 0;
    for (t_object *o = jpatcher_get_firstobject(&p_->p_ob); o; o = jbox_get_nextobject(o)) n++;
    return n;
  };
  // While the debugger is paused the key is answered as used, yet the box stays.
  g_msg_debug_intraceloop = 1;
  select(a);
  EXPECT_TRUE(tap(juce::KeyPress(juce::KeyPress::backspaceKey))) << "swallowed";
  deliver();
  EXPECT_EQ(count(), 2);
  // A paused release would leave a recorded key in the set, so an empty set shows that the press
  // was never recorded.
  EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty());
  g_msg_debug_intraceloop = 0;
  EXPECT_TRUE(tap(juce::KeyPress(juce::KeyPress::deleteKey)));
  deliver();
  EXPECT_EQ(count(), 1);
  jpatchercontroller_undo(controller());
  deliver();
  EXPECT_EQ(count(), 2);
  // The undo brought the box back without selecting it, so there is nothing to delete and the key
  // is not used.
  EXPECT_FALSE(tap(juce::KeyPress(juce::KeyPress::deleteKey))) << "nothing selected";
}

TEST_F(Keys, ReturnStartsEditingASingleSelectedBoxButNotWithCommand) {
  t_jbox *a = objectbox("+ 1", "100,100,60,22");
  open_view();
  // Typing into a selected box is switched off; otherwise the plain 'x' below would open the
  // editor as well.
  set_switch("autoboxedit_patching", 0);
  struct Case {
    juce::KeyPress key;
    bool edits;
  };
  // The case that starts editing comes last, since the earlier ones need the box to be out of
  // editing.
  const Case cases[] = {
      {juce::KeyPress('x'), false},
      {cmd(juce::KeyPress::returnKey), false},
      {juce::KeyPress(juce::KeyPress::returnKey), true},
  };
  for (const Case &k : cases) {
    select(a);
    EXPECT_EQ(tap(k.key), k.edits) << k.key.getTextDescription();
    EXPECT_EQ(comp(a)->isEditing(), k.edits) << k.key.getTextDescription();
    // Opening the editor also clears the selection, so the count falls from 1 to 0.
    EXPECT_EQ(S().boxselectcount(), k.edits ? 0 : 1) << k.key.getTextDescription();
  }
  S().endEditBox();
}

TEST_F(Keys, TheHelpKeyIsUsedByTheSurfaceNotTheDelegate) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  key_recorder *r = delegate();
  select(a);
  // The insert key serves as the help key. It is used up before the delegate is asked and leaves
  // the selection as it was.
  EXPECT_TRUE(tap(juce::KeyPress(juce::KeyPress::insertKey)));
  EXPECT_EQ(r->keys, 0);
  EXPECT_EQ(S().boxselectcount(), 1);
}

TEST_F(Keys, AViewInsideAnotherRecordsNoPressesButReleasesRecordedOnes) {
  open_view();
  t_object *inner = make_view();
  PatcherComponent &in = surface(inner);
  // Making one surface a child of the other is what marks the inner view as nested.
  S().addChildComponent(in);
  const juce::KeyPress k('k', 0, 'k');
  in.getContent()->keyPressed(k);
  EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty());
  press(k);
  ASSERT_EQ(PatcherComponent::s_current_keys_down.size(), 1u);
  // The set of held keys is shared by all surfaces, so a release seen by the inner view clears a
  // press recorded by the outer one.
  in.getContent()->keyStateChanged(false);
  EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty()) << "released once, from either view";
  // The inner surface is taken out of its parent before its view is freed, so that the outer one
  // is not left with a child that is gone.
  S().removeChildComponent(&in);
  object_free(inner);
}

TEST_F(Keys, TypingEditsTheSelectedBoxWhereThePreferenceOfTheModeSaysSo) {
  struct Case {
    bool presentation;
    long patching, presentationPref;
    bool edits;
  };
  // Each mode follows its own preference: patching with (1, 0) edits and with (0, 1) does not, and
  // presentation is the reverse.
  const Case cases[] = {{false, 1, 0, true}, {false, 0, 1, false}, {true, 0, 1, true}, {true, 1, 0, false}};
  for (const Case &k : cases) {
    t_jbox *a = objectbox("+ 1", "100,100,60,22");
    // Puts the box in the presentation too, so that it can be selected in both kinds of view.
    object_attr_setchar(&a->b_ob, gensym("presentation"), 1);
    open_view(k.presentation);
    set_switch("autoboxedit_patching", (char)k.patching);
    set_switch("autoboxedit_presentation", (char)k.presentationPref);
    select(a);
    EXPECT_EQ(tap(juce::KeyPress('x', 0, 'x')), k.edits) << k.presentation << k.patching << k.presentationPref;
    EXPECT_EQ(comp(a)->isEditing(), k.edits) << k.presentation << k.patching << k.presentationPref;
    S().endEditBox();
    object_free(v_);
    // Cleared so that neither the next pass nor TearDown touches the freed view.
    v_ = nullptr;
    object_free(&a->b_ob);
  }
  // The switches outlast the test, so they are turned off again for the ones that follow.
  set_switch("autoboxedit_patching", 0);
  set_switch("autoboxedit_presentation", 0);
}

TEST_F(Keys, EscapeRemovesTheInspectorButton) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  S().showInspectorButtonFor(comp(a));
  ASSERT_NE(S().getInspectorButton(), nullptr);
  EXPECT_TRUE(tap(juce::KeyPress(juce::KeyPress::escapeKey)));
  EXPECT_EQ(S().getInspectorButton(), nullptr);
  // A second Escape finds no button and is reported as not used, so the key stays available to
  // others.
  EXPECT_FALSE(tap(juce::KeyPress(juce::KeyPress::escapeKey))) << "nothing left to remove";
}

TEST_F(Keys, TabClearsTheSelection) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  select(a);
  EXPECT_TRUE(tap(juce::KeyPress(juce::KeyPress::tabKey)));
  EXPECT_EQ(S().boxselectcount(), 0);
}

TEST_F(Keys, EscapeAbandonsAConnectionAndIsNotReported) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  key_recorder *r = delegate();
  S().startConnecting(&a->b_ob, 0, true);
  ASSERT_NE(S().pendingCord, nullptr);
  EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::escapeKey)));
  EXPECT_EQ(S().pendingCord, nullptr);
  // The press is used up before the key is recorded, so no release is owed for it and the delegate
  // hears nothing.
  EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty());
  EXPECT_EQ(r->keys, 0);
}

TEST_F(Keys, HeldKeysAreRecordedOnceAndRepeatsGoOnlyToTheDelegate) {
  open_view();
  key_recorder *r = delegate();
  // The message name is one the view need not know: finding a command for the key is enough for
  // the press to count as used.
  define_command("q", "view_test_nosuchmessage");
  const juce::KeyPress q('q', 0, 'q');
  EXPECT_TRUE(press(q)) << "a key command";
  EXPECT_EQ(r->keys, 0);
  ASSERT_EQ(PatcherComponent::s_current_keys_down.size(), 1u);
  // The key is still in the set, so this press is a repeat. It bypasses the command and reaches
  // the delegate, whose answer of 0 makes the result false.
  EXPECT_FALSE(press(q)) << "a repeat skips the key command";
  EXPECT_EQ(r->keys, 1);
  EXPECT_NE(r->lastModifiers & 0x200, 0) << "the delegate sees the repeat";
  EXPECT_EQ(PatcherComponent::s_current_keys_down.size(), 1u) << "repeats are not recorded again";
  release();
  EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty());
  // The delegate gets the release even though the first press went to the key command.
  EXPECT_EQ(r->keyups, 1) << "the release goes to the delegate";
}

TEST_F(Keys, AnUppercaseKeyRunsTheLowercaseCommandAndUnknownKeysGoToTheDelegate) {
  open_view();
  key_recorder *r = delegate();
  define_command("w", "view_test_nosuchmessage");
  // The command is defined for "w", and a shifted 'W' still finds it, so the delegate is not
  // asked.
  EXPECT_TRUE(tap(juce::KeyPress('W', juce::ModifierKeys::shiftModifier, 'W')));
  EXPECT_EQ(r->keys, 0);
  r->answer = 1;
  EXPECT_TRUE(tap(juce::KeyPress('j', 0, 'j'))) << "the delegate answered nonzero";
  EXPECT_EQ(r->keys, 1);
  EXPECT_EQ(r->lastCharacter, 'j');
  r->answer = 0;
  EXPECT_FALSE(tap(juce::KeyPress('j', 0, 'j')));
  EXPECT_EQ(r->keys, 2);
}

TEST_F(Keys, ALockedViewGivesKeysOnlyToTheDelegate) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  key_recorder *r = delegate();
  select(a);
  ((t_patcherview *)v_)->v_locked = 1;
  // The box is selected, so in an unlocked view this arrow would move it to 101. Here it stays at
  // 100, and the delegate gets both the press and the release.
  EXPECT_FALSE(tap(juce::KeyPress(juce::KeyPress::rightKey)));
  EXPECT_EQ(rect(a).x, 100);
  EXPECT_EQ(r->keys, 1);
  EXPECT_EQ(r->keyups, 1);
}

TEST_F(Keys, AMissedReleaseIsReportedWithTheNewPressBeforeItGoesDown) {
  open_view();
  const juce::KeyPress plain('a', 0, 'a'), shifted('a', juce::ModifierKeys::shiftModifier, 'A');
  // Goes past the content component so that the repeat flag can be given as false. Both presses
  // then count as new ones, although no release comes between them.
  S().keyPressedOnSurface(SurfaceKeyPress::from(plain, false));
  ASSERT_EQ(key_record::downs.size(), 1u);
  S().keyPressedOnSurface(SurfaceKeyPress::from(shifted, false));  // no release seen in between
  ASSERT_EQ(key_record::ups.size(), 1u);
  EXPECT_EQ(key_record::ups[0].character, 'A') << "the release carries this press's values";
  EXPECT_EQ(key_record::ups[0].modifiers, key_record::downs.back().modifiers);
  EXPECT_NE(key_record::ups[0].modifiers, key_record::downs.front().modifiers);
  EXPECT_EQ(key_record::ups[0].code, key_record::downs[0].code);
  ASSERT_EQ(key_record::downs.size(), 2u);
  // The second press replaces the first one's entry. Two entries for one key would report two
  // releases at the end.
  EXPECT_EQ(PatcherComponent::s_current_keys_down.size(), 1u);
  release();
  EXPECT_EQ(key_record::ups.size(), 2u);
}

TEST_F(Keys, WhileTheDebuggerIsPausedNoReleaseIsReported) {
  open_view();
  key_recorder *r = delegate();
  press(juce::KeyPress('k', 0, 'k'));
  ASSERT_EQ(key_record::downs.size(), 1u);
  g_msg_debug_intraceloop = 1;
  release();
  // A release during the pause is neither reported nor forgotten: the key stays in the set, and
  // the next release after the pause reports it once.
  EXPECT_TRUE(key_record::ups.empty());
  EXPECT_EQ(r->keyups, 0);
  EXPECT_EQ(PatcherComponent::s_current_keys_down.size(), 1u) << "kept for later";
  g_msg_debug_intraceloop = 0;
  release();
  EXPECT_EQ(key_record::ups.size(), 1u);
  EXPECT_EQ(r->keyups, 1);
  EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty());
}

TEST_F(Keys, AKeyCommandReachesTheViewWithItsArgumentsAndThePoint) {
  t_class *c = class_findbyname(gensym("nobox"), gensym("patcherview"));
  ASSERT_NE(c, nullptr);
  // The methods go onto the real view class, before the view is opened. The A_CANT or A_GIMME type
  // decides which way the command is called.
  class_addmethod(c, QOR_METHOD(view_direct_command), "view_test_directcommand", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(view_typed_command), "view_test_typedcommand", A_GIMME, 0);
  open_view();
  t_atom args[2];
  atom_setsym(args, gensym("foo"));
  atom_setlong(args + 1, 7);
  struct Case {
    const char *key, *message, *received;
    size_t count;
  };
  // The untyped method gets the two arguments, foo and 7. The typed one gets four atoms, because
  // the x and y of the point follow them.
  const Case cases[] = {{"d", "view_test_directcommand", "direct", 2},
                        {"t", "view_test_typedcommand", "view_test_typedcommand", 4}};
  for (const Case &k : cases) {
    define_command(k.key, k.message, {args[0], args[1]});
    // Emptied so that the record left by the previous case cannot pass for this one.
    s_received = {};
    EXPECT_TRUE(tap(juce::KeyPress(k.key[0], 0, k.key[0]))) << k.message;
    ASSERT_EQ(s_received.selector, gensym(k.received)) << k.message;
    ASSERT_EQ(s_received.args.size(), k.count) << "the arguments, then the point as atoms for a typed method";
    EXPECT_EQ(atom_getsym(&s_received.args[0]), gensym("foo"));
    EXPECT_EQ(atom_getlong(&s_received.args[1]), 7);
  }
}

}  // namespace
}  // namespace view_test
