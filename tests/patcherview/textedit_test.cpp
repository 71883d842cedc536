// In-box text editing of object boxes in an unlocked view: starting an edit
// by message or by a second click, keys that end it, the commit through the
// editing controller, and the edit a closing view commits.
#include <cmath>
#include <string>

#include "internals/builtin_table.h"
#include "core/objects/msgstack.h"
#include "core/runtime/jsonreader.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_text.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcher/patcher_read.h"
#include "patcherview/patcherview_commands.h"
#include "patcherview/textfieldcomponent.h"
#include "fake_clipboard.h"
#include "view_fixture.h"
#include "patcher_entry_json.h"

namespace view_test {
namespace {

// Drives in-box editing through the view's messages, the box component's beginEdit and mouse
// handlers, and key presses handed straight to the editor. A test makes a box, opens an unlocked
// view and calls deliver(), so that the patcher's deferred notices have reached the view before a
// component is looked up. Typing is followed by settle() where the box must hear the new text, and
// a commit by deliver(). Since a committed change can leave a different box object in the patcher,
// tests fetch the box again with only_box() instead of trusting the pointer they began with.
class TextEdit : public ViewTest {
 protected:
  // This hides the base's static set-up, so the base's has to be called by hand; the built-in
  // table is bound after it, once for the whole suite.
  static void SetUpTestSuite() {
    ViewTest::SetUpTestSuite();
    builtin_table_bind();
  }

  // An object box with that text, at (10, 10).
  t_object *objectbox(const char *text) { return test_json::objectbox(p_, text, "10,10,60,22"); }
  // Asks the text field for its text by message. A box without a text field, or one that answers
  // null, gives "(none)", because a std::string must not be built from a null pointer.
  static std::string text_of(t_object *box) {
    t_object *tf = jbox_get_textfield(box);
    const char *t = tf ? (const char *)object_method(tf, gensym("getptr")) : nullptr;
    return t ? t : "(none)";
  }
  // Null here means that no edit is open, which is how the tests tell that an edit has ended.
  static t_object *editbox(t_object *view) { return (t_object *)object_attr_getobj(view, gensym("editbox")); }
  static void begin_by_message(t_object *view, t_object *box) {
    t_atom a;
    atom_setobj(&a, box);
    typedmess(view, gensym("begineditbox"), 1, &a);
  }
  // Null when the box has no component or no text component. Tests ask again for each edit instead
  // of keeping the editor from an earlier one.
  static juce::TextEditor *editor_of(PatcherComponent &s, t_object *box) {
    BoxComponent *c = s.boxComponentFromBox(box);
    return c && c->getTextComponent() ? c->getTextComponent()->getEditor() : nullptr;
  }
  // The editor's change notices come through the toolkit's message queue.
  static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }
  // The only box of the patcher.
  t_object *only_box() { return jpatcher_get_firstobject(&p_->p_ob); }
  // Views open locked here; these tests edit in an unlocked one.
  t_object *unlocked_view() { return make_unlocked_view(); }
  // TearDown frees whatever is kept here, so a test that frees its view itself must hold it in a
  // local instead.
  t_object *v_ = nullptr;
  // The view goes before the base's tear-down because it was made on the base's patcher. A test
  // that stops before making a view leaves v_ null, and nothing is freed.
  void TearDown() override {
    if (v_) object_free(v_);
    ViewTest::TearDown();
  }
};

// Two keys are typed, yet a single undo must lead from "+ 5" straight back to "+ 1": the edit
// counts as one step, not one per key.
TEST_F(TextEdit, TypedTextIsCommittedOnReturnAsOneUndoableStepAndTheNewBoxIsSelected) {
  t_object *b = objectbox("+ 1");
  v_ = unlocked_view();
  deliver();
  PatcherComponent &s = surface(v_);
  begin_by_message(v_, b);
  ASSERT_EQ(editbox(v_), b);
  juce::TextEditor *e = editor_of(s, b);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getText(), "+ 1");
  EXPECT_FALSE(s.boxComponentFromBox(b)->canSelect()) << "a box being edited cannot be selected";
  // A new edit selects the whole text by default. Without moving the caret, backspace would delete
  // all of "+ 1" and the result would be "5"; from the end it removes only the 1, which leaves "+
  // " for the 5.
  e->moveCaretToEnd();
  e->keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey));
  e->keyPressed(juce::KeyPress('5', 0, '5'));
  settle();
  EXPECT_EQ(text_of(b), "+ 5") << "the box hears its text while it is typed";
  e->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
  deliver();
  EXPECT_EQ(editbox(v_), nullptr);
  // The commit may have made the box again, so b is not used from here on.
  t_object *now = only_box();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(text_of(now), "+ 5");
  ASSERT_EQ(s.boxselectcount(), 1) << "Return selects the box the edit leaves";
  EXPECT_TRUE(s.boxComponentFromBox(now)->isSelected());
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller(&p_->p_ob);
  ASSERT_TRUE(jpatchercontroller_canundo(c));
  jpatchercontroller_undo(c);
  deliver();
  EXPECT_EQ(text_of(only_box()), "+ 1") << "undo brings the old text back";
}

// Checks both signs of a commit: the same box pointer is still in the patcher, and there is
// nothing to undo.
TEST_F(TextEdit, AnUnchangedEditCommitsNothing) {
  t_object *b = objectbox("+ 1");
  v_ = unlocked_view();
  deliver();
  begin_by_message(v_, b);
  typedmess(v_, gensym("endeditbox"), 0, nullptr);
  deliver();
  EXPECT_EQ(editbox(v_), nullptr);
  EXPECT_EQ(only_box(), b) << "the box was not made again";
  EXPECT_FALSE(jpatchercontroller_canundo((t_jpatchercontroller *)jpatcher_get_controller(&p_->p_ob)));
}

TEST_F(TextEdit, TheKeyThatStartsAnEditIsTypedUnlessItIsReturn) {
  t_object *b = objectbox("+ 1");
  v_ = unlocked_view();
  deliver();
  PatcherComponent &s = surface(v_);
  BoxComponent *c = s.boxComponentFromBox(b);
  const juce::KeyPress x('x', 0, 'x'), ret(juce::KeyPress::returnKey);
  // beginEdit takes the key that started the edit. Return opens the editor but is not passed on,
  // so the text stays "+ 1" and is not replaced by a line break.
  ASSERT_EQ(c->beginEdit(&ret), 1);
  EXPECT_EQ(editor_of(s, b)->getText(), "+ 1");
  s.endEditBox();
  // A new edit selects the whole text by default, so the key replaces it;
  // without select-all it is typed at the caret.
  ASSERT_EQ(c->beginEdit(&x), 1);
  EXPECT_EQ(editor_of(s, b)->getText(), "x");
  // Puts the starting text back so that ending the edit leaves the box as it was; b and c are both
  // used again for the next edit.
  editor_of(s, b)->setText("+ 1", false);
  s.endEditBox();
  textfield_set_selectallonedit(jbox_get_textfield(b), 0);
  ASSERT_EQ(c->beginEdit(&x), 1);
  // Where the caret stands is left open: the test asks only that the x is there and that the three
  // characters of "+ 1" have become four.
  EXPECT_TRUE(editor_of(s, b)->getText().containsChar('x'));
  EXPECT_EQ(editor_of(s, b)->getText().length(), 4);
}

// Shift turns the meaning of Return around: Return ends the edit when wantsreturn is 0 and Shift
// is up, or when it is 1 and Shift is down. Tab ends it when wantstab is 0, but unlike Return it
// leaves nothing selected.
TEST_F(TextEdit, ReturnTabAndShiftReturnFollowTheTextFieldsWishes) {
  struct Case {
    const char *what;
    char wantsreturn, wantstab;
    juce::KeyPress key;
    bool ends, selects;  // a Return that ends selects the box the edit leaves
  };
  const juce::KeyPress shiftReturn(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0);
  const Case cases[] = {
      {"Return, not wanted: ends", 0, 0, juce::KeyPress(juce::KeyPress::returnKey), true, true},
      {"Return, wanted: a new line", 1, 0, juce::KeyPress(juce::KeyPress::returnKey), false, false},
      {"Shift-Return, wanted: ends", 1, 0, shiftReturn, true, true},
      {"Shift-Return, not wanted: a new line", 0, 0, shiftReturn, false, false},
      {"Tab, not wanted: ends", 0, 0, juce::KeyPress(juce::KeyPress::tabKey, 0, 9), true, false},
      {"Tab, wanted: typed", 0, 1, juce::KeyPress(juce::KeyPress::tabKey, 0, 9), false, false},
  };
  t_object *b = objectbox("+ 1");
  v_ = unlocked_view();
  deliver();
  PatcherComponent &s = surface(v_);
  for (const Case &k : cases) {
    // Fetched in each round, since the round before may have left another box. Both flags are set
    // before the edit starts.
    t_object *tf = jbox_get_textfield(b);
    textfield_set_wantsreturn(tf, k.wantsreturn);
    textfield_set_wantstab(tf, k.wantstab);
    begin_by_message(v_, b);
    juce::TextEditor *e = editor_of(s, b);
    ASSERT_NE(e, nullptr) << k.what;
    e->moveCaretToEnd();
    e->keyPressed(k.key);
    EXPECT_EQ(editbox(v_) == nullptr, k.ends) << k.what;
    EXPECT_EQ(s.boxselectcount(), k.selects ? 1 : 0) << k.what;
    // A key that does not end the edit adds one character, so "+ 1" grows from 3 to 4. The old
    // text is then put back, so that the next case starts from "+ 1" again.
    if (!k.ends) {
      EXPECT_EQ(e->getText().length(), 4) << k.what << ": one character typed";
      e->setText("+ 1", false);
      s.endEditBox();
    }
    settle();
    deliver();
    b = only_box();
    // A case that ended with Return leaves its box selected, which would spoil the selection count
    // of the next case.
    s.boxSelection.deselectAll();
  }
}

TEST_F(TextEdit, ASecondPlainClickOnASelectedBoxStartsEditing) {
  t_object *b = objectbox("+ 1");
  v_ = unlocked_view();
  deliver();
  PatcherComponent &s = surface(v_);
  s.setSize(300, 200);
  BoxComponent *c = s.boxComponentFromBox(b);
  // Calls the component's handlers directly with a press and a release at one point. Both carry a
  // click count of 1 and no drag, so an edit that starts comes from separate clicks and not from a
  // double click.
  auto click = [&](juce::ModifierKeys mods) {
    juce::MouseInputSource src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    const juce::Point<float> body(10.0f, c->getHeight() / 2.0f);  // clear of the inlets and outlets
    juce::MouseEvent down(src, body, mods.withFlags(juce::ModifierKeys::leftButtonModifier), 1.0f, 0, 0, 0, 0, c, c,
                          t, body, t, 1, false);
    juce::MouseEvent up(src, body, mods, 1.0f, 0, 0, 0, 0, c, c, t, body, t, 1, false);
    c->mouseDown(down);
    c->mouseUp(up);
  };
  click({});
  EXPECT_TRUE(c->isSelected()) << "the first click selects";
  EXPECT_EQ(editbox(v_), nullptr);
  click(juce::ModifierKeys::shiftModifier);
  EXPECT_FALSE(c->isSelected()) << "shift takes it out again";
  EXPECT_EQ(editbox(v_), nullptr);
  // The shift click left the box unselected, so the first of these two clicks only selects it
  // again and the second one starts the edit.
  click({});
  click({});
  EXPECT_EQ(editbox(v_), b) << "the second plain click edits";
  EXPECT_EQ(s.boxselectcount(), 0);
  juce::MouseInputSource src = juce::Desktop::getInstance().getMainMouseSource();
  const auto t = juce::Time::getCurrentTime();
  // The box was made 60 by 22 at (10, 10), so this point lies well clear of it but still within
  // the 300 by 200 surface.
  s.mouseDown(juce::MouseEvent(src, {250, 150}, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &s, &s,
                               t, {250, 150}, t, 1, false));
  EXPECT_EQ(editbox(v_), nullptr) << "a press on the canvas ends the edit";
}

TEST_F(TextEdit, NoEditStartsWhileTheDebuggerHoldsItsTraceLoop) {
  t_object *b = objectbox("+ 1");
  v_ = unlocked_view();
  deliver();
  g_msg_debug_intraceloop = 1;
  begin_by_message(v_, b);
  // The flag is global, so it is cleared before anything else runs; left set, it would keep later
  // tests from starting their edits.
  g_msg_debug_intraceloop = 0;
  EXPECT_EQ(editbox(v_), nullptr);
}

TEST_F(TextEdit, AClosingViewCommitsItsOpenEdit) {
  t_object *b = objectbox("+ 1");
  t_object *v = unlocked_view();
  deliver();
  // Opens an edit on b with the given text already in it and answers 1 when it did. No key or
  // message ends this edit, so freeing the view has to.
  t_qor_int ok = (t_qor_int)(intptr_t)object_method(v, gensym("insertboxtext"), b, (void *)"+ 7");
  EXPECT_EQ(ok, 1);
  settle();
  object_free(v);
  deliver();
  EXPECT_EQ(text_of(only_box()), "+ 7");
}

// The editor covers the text area, already inside the margins, and writes in
// the idle text's character height, so the edited text is whole and as large.
TEST_F(TextEdit, EditorCoversTheTextAreaInTheIdleTextsSizeAtTheZoom) {
  t_object *b = objectbox("+ 1");
  v_ = unlocked_view();
  deliver();
  PatcherComponent &s = surface(v_);
  s.ZoomTo(2);
  deliver();
  begin_by_message(v_, b);
  BoxComponent *c = s.boxComponentFromBox(b);
  TextfieldComponent *t = c->getTextComponent();
  // The margins are in unzoomed units, so the expected left edge is scaled after adding: with m[0]
  // at 2 it would be (3 + 2) * 2 = 10 pixels.
  double m[4] = {0, 0, 0, 0};
  object_attr_getdouble_array(jbox_get_textfield(b), gensym("textmargins"), 4, m);
  // The text area starts inside the 3-unit margin and the text margins.
  EXPECT_EQ(t->getX(), (int)std::lround((3 + m[0]) * 2));
  EXPECT_EQ(t->getEditor()->getBounds(), t->getLocalBounds());
  // Made at twice the box's font size to match the zoom of 2, and destroyed below because this
  // test created it.
  t_jfont *idle = jfont_create(jbox_get_fontname(b)->s_name, 0, 0, jbox_get_fontsize(b) * 2);
  EXPECT_NEAR(t->getEditor()->getFont().getHeight(), juce_font_from_jfont(idle).getHeight(), 0.01);
  jfont_destroy(idle);
  EXPECT_LE(t->getEditor()->getTextWidth(), t->getEditor()->getWidth());
}

}  // namespace
}  // namespace view_test

namespace view_test {
namespace {

// The font command reaches the object box itself, whose text takes the new
// size; its class, not its object's, answers "bfixwidth".
TEST_F(TextEdit, TheFontCommandResizesSelectedObjectBoxesThatCountAsFixWidth) {
  t_object *b = objectbox("+ 1");
  v_ = unlocked_view();
  deliver();
  PatcherComponent &s = surface(v_);
  s.boxSelection.addToSelection(s.boxComponentFromBox(b));
  t_pvselinfo info;
  patcherview_selectioninfo((t_patcherview *)v_, &info);
  EXPECT_EQ(info.fixwidthboxes, 1);
  t_rect before{}, after{};
  // Measured before the command, since the new height depends on the font; the test asks only that
  // the box grew.
  jbox_get_patching_rect(b, &before);
  s.menu_font(24, 0);
  deliver();
  jbox_get_patching_rect(b, &after);
  EXPECT_EQ(jbox_get_fontsize(b), 24);
  EXPECT_GT(after.height, before.height);
}

TEST_F(TextEdit, WhileABoxIsEditedTheEditDecidesWhichCommandsAreEnabled) {
  t_object *b = objectbox("+ 1");
  v_ = unlocked_view();
  deliver();
  // The view answers "updatecommand" with a number carried in the returned pointer; nonzero means
  // enabled.
  auto enabled = [&](const char *cmd) {
    return (t_qor_int)(intptr_t)object_method(v_, gensym("updatecommand"), gensym(cmd)) != 0;
  };
  EXPECT_FALSE(enabled("clr")) << "nothing selected, nothing edited";
  begin_by_message(v_, b);
  juce::TextEditor *e = editor_of(surface(v_), b);
  ASSERT_NE(e, nullptr);
  // Starting an edit selects the whole text by default, which would enable "copy" at once, so the
  // selection is emptied first.
  e->setHighlightedRegion({0, 0});
  EXPECT_TRUE(enabled("clr"));
  EXPECT_TRUE(enabled("dup"));
  EXPECT_FALSE(enabled("copy")) << "no text selected in the editor";
  e->selectAll();
  EXPECT_TRUE(enabled("copy"));
  EXPECT_TRUE(enabled("cut"));
  clipboard_settext("plain words");
  EXPECT_TRUE(enabled("paste")) << "plain text pastes into the edit";
  typedmess(v_, gensym("endeditbox"), 0, nullptr);
  deliver();
  // The clipboard still holds the same words as above; only the end of the edit has changed the
  // answer.
  EXPECT_FALSE(enabled("paste")) << "plain text does not paste as boxes";
}

}  // namespace
}  // namespace view_test
