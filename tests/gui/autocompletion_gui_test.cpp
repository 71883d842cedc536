// Completion while an object box is edited, with a provider that knows a few
// class names, on the virtual screen: auto-fill, the space bar, Backspace,
// the attribute filter, sections that stay closed, the pop-up that goes
// when the window moves, clicks in the text, characters against the
// provider's bytes; and the editor's own cut, paste, undo and redo reaching
// the box.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "gui_fixture.h"
#include "docs/markup.h"
#include "internals/builtin_table.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jnewobj_autocomplete.h"
#include "patcher/jpatcher.h"
#include "patcher_entry_json.h"
#include "patcherview/autocompletion.h"
#include "patcherview/autocompletion_content.h"
#include "patcherview/textfieldcomponent.h"
#include "settings/preferences.h"
#include "ui/hierarchicallistbox.h"
#include "patcher/ui_services.h"
#include "window_view_fixture.h"

namespace {

using qor_view::AutoCompletionComponent;

// ---- A provider that knows a few classes --------------------------------------------

const char *const kClassNames[] = {"metro", "message", "meter", "timer", "numeric", "\xc3\xbc" "berzug"};

// The size plus one covers the terminating zero, which c_str() supplies and memcpy takes along.
// The block comes from sysmem and nothing in this test code frees it, since the pointer goes out
// through the provider's out-parameters.
char *copy_text(const std::string &s) {
  auto *t = (char *)sysmem_newptr((t_qor_size)s.size() + 1);
  memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

// Kind 0: names beginning with the word; 1: names holding it elsewhere (and
// for "q" the 25 names "xq00" to "xq24"); 2: none.
void fake_query(t_object *, t_symbol *word, t_qor_int kind, t_qor_int *count, t_symbol ***names,
                t_symbol ***kinds) {
  std::vector<std::string> found;
  const std::string w = word->s_name;
  // None of the class names holds a "q", so these 25 are the whole answer for kind 1. Kind 0 finds
  // nothing for "q", so no name is there to fill in. The numbers are padded to two digits: 7 gives
  // "xq07" and 12 gives "xq12".
  if (kind == 1 && w == "q")
    for (int i = 0; i < 25; ++i) found.push_back((i < 10 ? "xq0" : "xq") + std::to_string(i));
  // Matches keep the order of kClassNames, and the tests rely on it. "me" gives metro, message,
  // meter for kind 0 and timer, numeric for kind 1, so "metro" is the first candidate.
  for (const char *n : kClassNames) {
    const size_t at = std::string(n).find(w);
    // find() reports the first place alone, so a name that begins with the word cannot turn up
    // under kind 1 as well. An empty word is found at 0 and so matches every name for kind 0. Kind
    // 2 passes neither test and leaves the count at 0.
    if ((kind == 0 && at == 0) || (kind == 1 && at != std::string::npos && at > 0)) found.push_back(n);
  }
  *count = (t_qor_int)found.size();
  // With no match the two array pointers stay unwritten, so a caller has to look at the count
  // before it touches them.
  if (found.empty()) return;
  *names = (t_symbol **)sysmem_newptr((t_qor_size)(found.size() * sizeof(t_symbol *)));
  *kinds = (t_symbol **)sysmem_newptr((t_qor_size)(found.size() * sizeof(t_symbol *)));
  // The two arrays run in parallel: entry i of the kinds belongs to entry i of the names.
  for (size_t i = 0; i < found.size(); ++i) {
    (*names)[i] = gensym(found[i].c_str());
    (*kinds)[i] = gensym("object");
  }
}

// The real token parser decides which mode the caret is in; what is faked is the set of names,
// arguments and attributes. The tests of modes thus exercise the production code.
t_qor_int fake_tokenmode(t_object *, const char *text, t_qor_int caret, const char **start) {
  return jnewobj_tokenmode(nullptr, text, caret, start);
}

// The caret the last "replacenametext" was given.
t_qor_int s_replaceCaret = -1;

// The real replacement code does the work here too, after the caret has been noted for the test
// that compares bytes with characters.
void fake_replacenametext(t_object *, t_symbol *name, const char *text, void *caret, char **newtext,
                          t_qor_int *start, t_qor_int *end) {
  // The caret travels as a number inside a pointer argument, so it is converted back through
  // intptr_t instead of being dereferenced.
  s_replaceCaret = (t_qor_int)(intptr_t)caret;
  jnewobj_replacenametext(nullptr, name, text, caret, newtext, start, end);
}

// "metro" has one argument and four attributes; other classes nothing.
void fake_argumentinfo(t_object *, t_symbol *cls, t_qor_int *count, t_jnewobj_arginfo **info) {
  *count = 0;
  // gensym returns the same pointer for the same text, so comparing pointers compares names. For
  // another class the count stays 0 and the info pointer is not written.
  if (cls != gensym("metro")) return;
  *info = (t_jnewobj_arginfo *)sysmem_newptrclear(sizeof(t_jnewobj_arginfo));
  (*info)->name = gensym("interval");
  (*info)->type = copy_text("float");
  (*info)->optional = 1;
  *count = 1;
}

// The four names are picked for the filter test: "@in" fits "interval" and "Index", which differ
// in case, and neither "active" nor "autostart".
void fake_attributeinfo(t_object *, t_symbol *cls, t_qor_int *count, t_jnewobj_attrinfo **info) {
  *count = 0;
  if (cls != gensym("metro")) return;
  const char *const names[] = {"active", "interval", "Index", "autostart"};
  *info = (t_jnewobj_attrinfo *)sysmem_newptrclear(4 * sizeof(t_jnewobj_attrinfo));
  // Each entry gets its own copies of its strings, so no two entries share a block. The
  // description, such as "what interval does", is what a test later reads in the pane.
  for (int i = 0; i < 4; ++i) {
    (*info)[i].name = gensym(names[i]);
    (*info)[i].type = copy_text("int");
    (*info)[i].description = copy_text(std::string("what ") + names[i] + " does");
  }
  *count = 4;
}

void fake_nametext(t_object *, t_symbol *name, t_symbol *, char **text, t_object **) {
  *text = copy_text(std::string("about ") + name->s_name);
}

// The <o> tags mark the name as an object link. For "message" the text becomes "<o>message</o>
// keeps time", which the click test expects to see laid out without tags and with one link on the
// first token.
t_qor_int fake_description(t_object *, t_symbol *name, t_symbol *, char **text) {
  *text = copy_text(std::string("<o>") + name->s_name + "</o> keeps time");
  return 1;
}

// Creates the provider on the first call and hands out the same object from then on, so the class
// is registered a single time and each acbox shares one provider. It is not freed here.
t_object *fake_provider() {
  static t_object *provider = nullptr;
  if (provider) return provider;
  // The unary plus turns the lambda into a plain function pointer, which rules out captures. The
  // constructor therefore looks its class up by name, and that works because class_register runs
  // before object_new below.
  t_class *c = class_new("acfake", QOR_METHOD(+[](t_symbol *, long, t_atom *) -> void * {
                           return object_alloc(class_findbyname(gensym("nobox"), gensym("acfake")));
                         }),
                         nullptr, sizeof(t_object), nullptr, A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(fake_tokenmode), "tokenmode", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fake_query), "autocompletion_query", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fake_replacenametext), "replacenametext", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fake_argumentinfo), "getargumentinfo", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fake_attributeinfo), "getattributeinfo", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fake_nametext), "getnametextandicon", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(fake_description), "getdescription", A_CANT, 0);
  class_register(gensym("nobox"), c);
  provider = (t_object *)object_new(gensym("nobox"), gensym("acfake"));
  return provider;
}

// A box with a text field whose provider is the fake one and which counts
// what it hears of text changed through the editor's commands.
struct acbox {
  // As the first member it has the same address as the acbox, so a pointer to the one can be used
  // as a pointer to the other.
  t_jbox b;
};
// One counter serves all boxes of this class, so a test has to set it to 0 before the step whose
// messages it wants to count.
int s_heardFromMenu = 0;

// Answers the box's "autocompletion" message by writing the provider into the caller's pointer;
// the first such message also creates the provider.
void hand_out_fake(acbox *, t_object **server) { *server = fake_provider(); }
void record_textchangedfrommenu(acbox *) { s_heardFromMenu++; }

// The order matters: jbox_new sets up the box with its text field, the field's attribute can be
// set after that, and jbox_ready comes last, when the box is fully prepared.
void *acbox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (acbox *)object_alloc(class_findbyname(gensym("box"), s));
  jbox_new(&x->b, QOR_BOX_TEXTFIELD, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  object_attr_setchar(jbox_get_textfield(&x->b.b_ob), gensym("editwhenunlocked"), 1);
  jbox_ready(&x->b);
  return x;
}

void acbox_free(acbox *x) { jbox_free(&x->b); }

void register_acbox() {
  // A second call finds the class and returns, so the set-up may run more than once in a process
  // without registering the name twice.
  if (class_findbyname(gensym("box"), gensym("acbox"))) return;
  t_class *c = class_new("acbox", QOR_METHOD(acbox_new), QOR_METHOD(acbox_free), sizeof(acbox), nullptr, A_GIMME, 0);
  jbox_initclass(c, QOR_BOX_TEXTFIELD);
  class_addmethod(c, QOR_METHOD(hand_out_fake), "autocompletion", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(record_textchangedfrommenu), "textchangedfrommenu", A_CANT, 0);
  // The name registered here is the one the "qorclass" entry in SetUp asks for, so the class has
  // to exist before a patcher entry is read.
  class_register(gensym("box"), c);
}

// ---- Fixture ------------------------------------------------------------------------

class CompletionOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    register_acbox();
    if (!preferences_class()) m_obj_init();  // the preferences live on the qor receiver's class
    // Setting fails while the option is not yet defined. In that case it is defined first and then
    // set again, so completion is switched on by either route.
    if (preferences_setchar("autocompletion", 1) != QOR_ERR_NONE) {
      preferences_defineoption("autocompletion", "autocompletion", "Patching", nullptr, nullptr, 0);
      preferences_setchar("autocompletion", 1);
    }
  }
  void SetUp() override {
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    // The tests edit the box in place, so the patcher is unlocked before its view is made.
    p_->p_locked = 0;
    b_ = test_json::patcher_entry(p_, "{\"box\":{\"qorclass\":\"acbox\",\"patching_rect\":[40,40,80,22]}}");
    ASSERT_TRUE(b_);
    v_ = gui_test::shown_window_view(p_, b_);
    ASSERT_TRUE(v_);
    // The surface is borrowed from the view, so TearDown frees the view and leaves s_ alone.
    s_ = patcherview_getsurface((t_object *)v_);
  }
  void TearDown() override {
    // The edit ends while the view and the box still exist, then the view goes before the patcher
    // it shows. The null checks matter because googletest runs TearDown even when an ASSERT
    // stopped SetUp halfway.
    if (v_) typedmess((t_object *)v_, gensym("endeditbox"), 0, nullptr);
    if (v_) object_free(v_);
    if (p_) object_free(p_);
  }

  // Starts editing the box with an empty text; the editor.
  qor_view::TextfieldTextEditor *edit() {
    // b_ must point at the current box. A box remade after an earlier edit has to be fetched again
    // before this is called.
    t_atom a;
    atom_setobj(&a, b_);
    typedmess((t_object *)v_, gensym("begineditbox"), 1, &a);
    qor_view::BoxComponent *c = s_->boxComponentFromBox(b_);
    qor_view::TextfieldTextEditor *e = c ? c->getTextComponent()->getEditor() : nullptr;
    // The false suppresses the change notice, so clearing the text does not itself start a
    // completion.
    if (e) e->setText("", false);
    return e;
  }
  // Looks the component up afresh on each call, because ending an edit can replace the box and its
  // component along with it.
  AutoCompletionComponent *completion() {
    qor_view::BoxComponent *c = s_->boxComponentFromBox(b_);
    return c ? c->getTextComponent()->getAutoCompletion() : nullptr;
  }
  // Change notices come through the toolkit's message queue.
  static void settle() { gui_test::run_until([] { return false; }, 30); }
  // Calls the key handler directly, so the result does not depend on which window has the focus.
  // Settling afterwards delivers the change notice, without which the completion would not have
  // run yet when a test looks.
  static void press(juce::TextEditor *e, const juce::KeyPress &k) {
    e->keyPressed(k);
    settle();
  }
  // Every char becomes one key press, followed by its own settling, so the completion reacts
  // letter by letter as it would to a person typing. The text has to be ASCII: a two-byte
  // character would arrive as two keys.
  static void type(juce::TextEditor *e, const char *text) {
    for (const char *c = text; *c; ++c)
      press(e, *c == ' ' ? juce::KeyPress(juce::KeyPress::spaceKey, 0, ' ') : juce::KeyPress(*c, 0, (juce::juce_wchar)*c));
  }
  // The texts of a section's rows as the list lays them out.
  static std::vector<juce::String> rows_of(AutoCompletionComponent *ac, const char *section) {
    std::vector<juce::String> texts;
    HierarchicalListBox *list = ac->getListBox();
    // Walks the rows as displayed, so a closed section yields nothing and one cut short yields
    // just its visible rows. Without a list the result is empty.
    for (int r = 0; list && r < list->getNumRows(); ++r) {
      void *s = nullptr;
      int row = -1;
      bool header = false;
      list->rowToSectionAndRow(r, s, row, header);
      // Sections are identified by their symbol pointers, so comparing with gensym(section) is
      // enough. Headers and rows of no section are left out.
      if (!s || header || s != gensym(section)) continue;
      juce::Image icon;
      juce::String text, description;
      ac->getSectionItem(s, row, icon, text, description);
      texts.push_back(text);
    }
    return texts;
  }

  t_jpatcher *p_ = nullptr;
  t_object *b_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
};

TEST_F(CompletionOnScreen, TwoLettersFillInTheClassNameAndTheSpaceBarAcceptsIt) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  type(e, "me");
  AutoCompletionComponent *ac = completion();
  ASSERT_TRUE(ac);
  EXPECT_TRUE(ac->listBoxVisible() && ac->isOnDesktop());
  EXPECT_EQ(e->getText(), "metro");
  // The range is half open: "me" takes positions 0 and 1, and the added "tro" runs from 2 up to 5.
  EXPECT_EQ(e->getHighlightedRegion(), juce::Range<int>(2, 5)) << "the filled-in letters are selected";
  const std::vector<juce::String> listed = rows_of(ac, "text_completion");
  // This has to stop the test when the list is empty, since the next line reads its first element.
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0], "metro");
  EXPECT_EQ(rows_of(ac, "name_matches"), (std::vector<juce::String>{"timer", "numeric"}));
  type(e, " ");
  EXPECT_EQ(e->getText(), "metro ");
  EXPECT_EQ(e->getCaretPosition(), 6);
  EXPECT_EQ(ac->getMode(), AutoCompletionComponent::argumentsMode);
}

TEST_F(CompletionOnScreen, ASpaceFromTextInputAcceptsTheFilledInNameToo) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  type(e, "me");
  ASSERT_EQ(e->getText(), "metro");
  // Inserting text normally replaces the selection, which would turn "me" plus the selected "tro"
  // into "me ". The editor has to recognise the space on this path as well and keep the whole
  // name.
  e->insertTextAtCaret(" ");  // as an input method inserts it, not through a key
  settle();
  EXPECT_EQ(e->getText(), "metro ");
  EXPECT_EQ(e->getCaretPosition(), 6);
}

TEST_F(CompletionOnScreen, BackspaceTakesTheFilledInLettersAwayForGood) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  type(e, "me");
  ASSERT_EQ(e->getText(), "metro");
  // One Backspace removes the selected "tro" in a single step. The remaining "me" still matches
  // "metro", so this also checks that the deletion does not fill the name in again.
  press(e, juce::KeyPress(juce::KeyPress::backspaceKey));
  EXPECT_EQ(e->getText(), "me");
  EXPECT_TRUE(e->getHighlightedRegion().isEmpty());
  EXPECT_TRUE(completion()->listBoxVisible()) << "the list still offers the names";
}

TEST_F(CompletionOnScreen, AClickOnANameCompletesWithItAndShowsItsDescription) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  type(e, "me");
  AutoCompletionComponent *ac = completion();
  ASSERT_TRUE(ac && ac->listBoxVisible());
  HierarchicalListBox *list = ac->getListBox();
  const int row = 2;  // header, metro, message
  // The click below uses real screen coordinates, so the list has to be showing before its
  // position means anything.
  ASSERT_TRUE(gui_test::run_until([&] { return list->isShowing(); }));
  // Whether the editor has the focus at this point depends on the window manager, so the state is
  // remembered and compared afterwards instead of being demanded.
  const bool focused = e->hasKeyboardFocus(true);
  // The row's rectangle is relative to the list component, while the pointer moves in screen
  // coordinates, hence the conversion.
  gui_test::move_to(list->localPointToGlobal(list->getRowPosition(row, true).getCentre()));
  gui_test::xdotool("click 1");
  ASSERT_TRUE(gui_test::run_until([&] { return e->getText() == "message"; })) << e->getText();
  EXPECT_TRUE(ac->listBoxVisible()) << "the pop-up stays";
  EXPECT_TRUE(gui_test::run_until([&] { return e->hasKeyboardFocus(true) == focused; })) << "the pop-up keeps no focus";
  EXPECT_EQ(e->getCaretPosition(), 7) << "the caret after the name";
  auto *pane = dynamic_cast<MarkupComponent *>(ac->getContent()->getMarkupComponent());
  ASSERT_TRUE(pane) << "the application's markup component";
  HypertextComponent *h = pane->getLayout();
  EXPECT_EQ(h->getTokenLayout().getText(), "message keeps time");
  ASSERT_EQ(h->getNumLinks(), 1);
  EXPECT_EQ(h->getLink(0).actionText, "object message");
  EXPECT_EQ(h->getLink(0).firstToken, 0);
  EXPECT_EQ(h->getLink(0).lastToken, 0);
}

TEST_F(CompletionOnScreen, ThePopUpShowsWhileThereIsSomethingToOffer) {
  struct Case {
    const char *typed, *text;
    bool shown;
  };
  const Case cases[] = {
      {"me", "metro", true},
      {"mez", "mez", false},          // no name matches: hidden, the last names kept
      {"message ", "message ", false},  // a class without arguments or attributes
      {"metro ", "metro ", true},       // its arguments and attributes
  };
  for (const Case &k : cases) {
    juce::TextEditor *e = edit();
    ASSERT_TRUE(e) << k.typed;
    type(e, k.typed);
    AutoCompletionComponent *ac = completion();
    ASSERT_TRUE(ac) << k.typed;
    EXPECT_EQ(e->getText(), k.text) << k.typed;
    EXPECT_EQ(ac->listBoxVisible(), k.shown) << k.typed;
    EXPECT_EQ(ac->isOnDesktop(), k.shown) << k.typed;
    // The three rows are metro, message and meter, left from the query for "me". The "z" replaced
    // the selected "tro", and the empty answer for "mez" hid the list without clearing it.
    if (!strcmp(k.typed, "mez")) EXPECT_EQ(ac->getNumRowsForSection(gensym("text_completion")), 3);
    typedmess((t_object *)v_, gensym("endeditbox"), 0, nullptr);
    qor_tick();
    settle();
    // Ending the edit can make the box again from its text, which leaves the old pointer stale.
    // The patcher holds a single box, so its first object is the current one.
    b_ = jpatcher_get_firstobject(&p_->p_ob);
  }
}

TEST_F(CompletionOnScreen, AnAtSignFiltersTheAttributesAndAChoiceReplacesOnlyItsWord) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  type(e, "metro 1 @in");
  AutoCompletionComponent *ac = completion();
  ASSERT_TRUE(ac && ac->listBoxVisible());
  EXPECT_EQ(ac->getMode(), AutoCompletionComponent::attributesMode);
  EXPECT_EQ(rows_of(ac, "attributes"), (std::vector<juce::String>{"@interval", "@Index"})) << "case is ignored";
  EXPECT_TRUE(rows_of(ac, "arguments").empty()) << "the arguments section closes for attributes";
  // The header counts all the attributes of the class, so it says 4 although the filter leaves two
  // rows.
  EXPECT_EQ(ac->getSectionHeaderName(gensym("attributes")), "metro Attributes (4)");
  press(e, juce::KeyPress(juce::KeyPress::downKey));
  EXPECT_EQ(e->getText(), "metro 1 @interval");

  e->setText("metro 1 @in 5", false);
  // Position 11 is directly behind "@in": eight characters for "metro 1 " and three for the word.
  // The " 5" after it must survive the choice.
  e->setCaretPosition(11);
  // setText sent no change notice, so the completion has to be refreshed by hand before a key can
  // choose from it.
  ac->tryToComplete(false);
  press(e, juce::KeyPress(juce::KeyPress::downKey));
  EXPECT_EQ(e->getText(), "metro 1 @Index 5") << "the next row; what follows the word stays";
  // "metro 1 " has 8 characters and "@Index" has 6, which makes 14.
  EXPECT_EQ(e->getCaretPosition(), 14) << "after the choice";
}

TEST_F(CompletionOnScreen, AClosedSectionStaysClosedInTheNextPopUp) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  type(e, "me");
  ASSERT_TRUE(completion() && completion()->listBoxVisible());
  completion()->getListBox()->setHeaderOpen(gensym("name_matches"), false);
  typedmess((t_object *)v_, gensym("endeditbox"), 0, nullptr);
  qor_tick();  // a box made again from its text
  settle();
  b_ = jpatcher_get_firstobject(&p_->p_ob);
  e = edit();
  ASSERT_TRUE(e);
  type(e, "me");
  AutoCompletionComponent *ac = completion();
  ASSERT_TRUE(ac && ac->listBoxVisible());
  EXPECT_FALSE(ac->isSectionOpen(gensym("name_matches")));
  EXPECT_TRUE(rows_of(ac, "name_matches").empty());
  EXPECT_FALSE(rows_of(ac, "text_completion").empty());
  // The closed state outlives the box and the edit, so it is undone here; otherwise later tests
  // that read this section would find it empty.
  ac->getListBox()->setHeaderOpen(gensym("name_matches"), true);
}

TEST_F(CompletionOnScreen, TwentyFiveNameMatchesShowFiveAndOfferTheRest) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  type(e, "q");
  AutoCompletionComponent *ac = completion();
  ASSERT_TRUE(ac && ac->listBoxVisible());
  void *matches = gensym("name_matches");
  EXPECT_EQ(rows_of(ac, "name_matches").size(), 5u);
  // 25 matches less the 5 on view leave 20.
  EXPECT_EQ(ac->getNumExtraRowsForSection(matches), 20);
  EXPECT_TRUE(ac->sectionShowsMoreOrLess(matches));
  EXPECT_EQ(ac->getSectionHeaderShowMoreText(matches), "Show More");
}

TEST_F(CompletionOnScreen, EachMoveOfTheWindowHidesThePopUp) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  type(e, "me");
  AutoCompletionComponent *ac = completion();
  juce::Component *window = s_->getTopLevelComponent();
  // The second round checks that hiding the pop-up once does not stop it from following the
  // window. tryToComplete brings it back after the first move.
  for (const char *move : {"the first move", "a second move in the same edit"}) {
    ac->tryToComplete(false);
    ASSERT_TRUE(ac && ac->isOnDesktop()) << move;
    // The new position is relative to the present one, so the window really moves in both rounds.
    window->setTopLeftPosition(window->getX() + 30, window->getY() + 20);
    EXPECT_TRUE(gui_test::run_until([&] { return !ac->listBoxVisible() && !ac->isOnDesktop(); })) << move;
    EXPECT_EQ(e->getText(), "metro") << "the edit goes on";
  }
}

TEST_F(CompletionOnScreen, AClickInTheTextRefreshesThePopUpForTheWordClicked) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  e->setText("metro 5", false);
  e->setCaretPosition(2);
  AutoCompletionComponent *ac = completion();
  ac->tryToComplete(false);
  ASSERT_EQ(ac->getMode(), AutoCompletionComponent::classNameMode);
  ASSERT_TRUE(gui_test::run_until([&] { return e->isShowing(); }));
  // A point two pixels inside the right edge lies past the end of the short text, so the click
  // puts the caret at the end, position 7 in "metro 5".
  gui_test::move_to(e->localPointToGlobal(juce::Point<int>(e->getWidth() - 2, e->getHeight() / 2)));
  gui_test::xdotool("click 1");
  ASSERT_TRUE(gui_test::run_until([&] { return e->getCaretPosition() == 7; })) << e->getCaretPosition();
  // The refresh may come after the caret has moved, so the mode is waited for and not read at
  // once.
  EXPECT_TRUE(gui_test::run_until([&] { return ac->getMode() == AutoCompletionComponent::argumentsMode; }));
  EXPECT_FALSE(rows_of(ac, "arguments").empty()) << "the list offers the arguments";
}

TEST_F(CompletionOnScreen, ChoosingTheAttributeTypedLeavesTheNextChangeToRefresh) {
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  type(e, "metro 1 @interval");
  AutoCompletionComponent *ac = completion();
  ASSERT_TRUE(ac && ac->listBoxVisible());
  // The chosen row is "@interval", which is already in the text, so the replacement changes
  // nothing. The Backspace that follows must still count as a change of its own and refresh the
  // list.
  press(e, juce::KeyPress(juce::KeyPress::downKey));
  ASSERT_EQ(e->getText(), "metro 1 @interval") << "the choice is the text there already";
  auto *pane = dynamic_cast<MarkupComponent *>(ac->getContent()->getMarkupComponent());
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->getLayout()->getTokenLayout().getText(), "what interval does");
  press(e, juce::KeyPress(juce::KeyPress::backspaceKey));
  EXPECT_EQ(e->getText(), "metro 1 @interva");
  EXPECT_TRUE(pane->getLayout()->getTokenLayout().getText().isEmpty()) << "the change refreshed the list";
  // A negative row means that nothing is selected, so the earlier choice is gone.
  EXPECT_LT(ac->getListBox()->getSelectedRow(), 0);
}

TEST_F(CompletionOnScreen, TheProviderCountsBytesAndTheEditorCharacters) {
  // The literal is split because a hex escape takes in every hex digit that follows, and the "b"
  // and "e" would become part of it.
  const juce::String name = juce::String::fromUTF8("\xc3\xbc" "berzug");
  juce::TextEditor *e = edit();
  ASSERT_TRUE(e);
  e->setText(juce::String::fromUTF8("\xc3\xbc" "b 5"), false);
  e->setCaretPosition(1);
  AutoCompletionComponent *ac = completion();
  ac->tryToComplete(false);
  ASSERT_EQ(ac->getMode(), AutoCompletionComponent::classNameMode) << "the caret is in the first word";
  ASSERT_EQ(rows_of(ac, "text_completion"), (std::vector<juce::String>{name}));
  // Reset to a value no caret can have, so the check below fails if the provider is not asked at
  // all.
  s_replaceCaret = -1;
  press(e, juce::KeyPress(juce::KeyPress::downKey));
  EXPECT_EQ(s_replaceCaret, 2) << "the caret after one two-byte character";
  EXPECT_EQ(e->getText(), name + " 5");
  // The name has 7 characters but 8 bytes, so a caret left in bytes would land behind the space.
  EXPECT_EQ(e->getCaretPosition(), name.length()) << "after the name, not after as many bytes";
}

TEST_F(CompletionOnScreen, TheBoxShowsTheCompletionInAnUnlockedViewOnly) {
  for (const bool locked : {true, false}) {
    juce::TextEditor *e = edit();
    ASSERT_TRUE(e);
    e->setText("me", false);  // no change notice: nothing shown yet
    AutoCompletionComponent *ac = completion();
    ASSERT_TRUE(ac && !ac->listBoxVisible());
    v_->v_locked = locked;  // the field alone, so the edit stays open
    s_->boxComponentFromBox(b_)->showAutocompletion();
    // Unlocked again before the checks, so the rest of the round, including the end of the edit,
    // runs under the usual state.
    v_->v_locked = 0;
    EXPECT_EQ(ac->listBoxVisible(), !locked) << (locked ? "locked" : "unlocked");
    EXPECT_EQ(e->getText(), "me") << "nothing filled in";
    typedmess((t_object *)v_, gensym("endeditbox"), 0, nullptr);
    qor_tick();
    settle();
    b_ = jpatcher_get_firstobject(&p_->p_ob);
  }
}

TEST_F(CompletionOnScreen, TheEditorsCutPasteUndoAndRedoEachReachTheBoxOnce) {
  using juce::KeyPress;
  const int command = juce::ModifierKeys::commandModifier;
  struct Case {
    const char *what;
    // Takes both the editor and the box component, because the key cases go through the first and
    // the menu commands through the second.
    std::function<void(qor_view::TextfieldTextEditor *, qor_view::BoxComponent *)> run;
    const char *text;
    const char *inserted;  // what the box is told the change inserted
  };
  // The key is captured by value, since the returned function outlives the parameter.
  auto key = [](KeyPress k) { return [k](qor_view::TextfieldTextEditor *e, qor_view::BoxComponent *) { e->keyPressed(k); }; };
  // The cases form a chain and cannot be reordered: each starts from the text, undo history and
  // clipboard its predecessor left. The text goes from "+ 2" to empty and back with each pair, and
  // the pastes insert what the cuts before them took.
  const Case cases[] = {
      {"Ctrl-X cuts", key(KeyPress('x', command, 0)), "", ""},
      {"Ctrl-V pastes", key(KeyPress('v', command, 0)), "+ 2", "+ 2"},
      {"Ctrl-Z undoes", key(KeyPress('z', command, 0)), "", ""},
      {"Ctrl-Y redoes", key(KeyPress('y', command, 0)), "+ 2", ""},
      {"Shift-Delete cuts", key(KeyPress(KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0)), "", ""},
      {"the paste command", [](auto *, qor_view::BoxComponent *b) { b->menu_paste(); }, "+ 2", "+ 2"},
      {"the undo command", [](auto *, qor_view::BoxComponent *b) { b->menu_undo(); }, "", ""},
      {"the redo command", [](auto *, qor_view::BoxComponent *b) { b->menu_redo(); }, "+ 2", ""},
  };
  qor_view::TextfieldTextEditor *e = edit();
  ASSERT_TRUE(e);
  e->setText("+ 2", false);
  // Tracking starts once the text is in place, so "+ 2" is the state the first cut is measured
  // against.
  e->startTracking();
  qor_view::BoxComponent *c = s_->boxComponentFromBox(b_);
  for (const Case &k : cases) {
    // A cut needs a selection to take the whole text; on an empty text this selects nothing.
    e->selectAll();
    s_heardFromMenu = 0;
    k.run(e, c);
    settle();
    EXPECT_EQ(s_heardFromMenu, 1) << k.what;
    EXPECT_EQ(e->getText(), k.text) << k.what;
    // Undo and redo report no inserted text, even when a redo brings "+ 2" back, whereas a paste
    // reports what it put in.
    EXPECT_EQ(qor_view::TextfieldComponent::insertedText(), k.inserted) << k.what;
  }
  s_heardFromMenu = 0;
  // The last redo left "+ 2" in the editor, so there is text to cut but an empty selection, and
  // the box must not hear of it.
  e->setHighlightedRegion({0, 0});
  c->menu_cut();
  EXPECT_EQ(s_heardFromMenu, 0) << "a cut of nothing changes nothing";
}

}  // namespace
