// The markup box: its text changed by "set", "append", "prepend", "prepend2"
// and the text attribute, laid out into its component; "escapedtext";
// "define_element"; clicked links to the listener, the outlet or a named
// receiver; parse errors posted; what re-lays it out; a component its
// view deleted.
#include <algorithm>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/string_object.h"
#include "docs/markup.h"
#include "docs_fixture.h"
#include "internals/lists_fixture.h"

namespace {

using console_capture::console_texts;

// A listener that logs its link messages.
struct Listener {
  // The header sits first, so a Listener pointer can be passed wherever a t_object is expected, as
  // object_attr_setobj and s_thing need.
  t_object ob;
  std::vector<std::string> heard;
};

// The class is built by a lambda that initialises a static, so it is registered once however many
// tests ask for it, and later calls return the same pointer.
t_class *listener_class() {
  static t_class *c = [] {
    t_class *k = class_new("docs_test_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
    // Receives a count and an atom array, the form a listener gets while preservehref is off. The
    // "atoms" prefix tells this entry from those of the other two methods.
    class_addmethod(
        k, QOR_METHOD(+[](Listener *x, t_qor_int ac, t_atom *av) {
          x->heard.push_back("atoms" + lists_test::atoms_text(ac, av));
        }),
        "linkaction", A_CANT, 0);
    // Receives the whole href as one C string, the form used when preservehref is on.
    class_addmethod(
        k, QOR_METHOD(+[](Listener *x, const char *text) { x->heard.push_back(std::string("text ") + text); }),
        "hrefaction", A_CANT, 0);
    // Reached through a symbol's s_thing by links of the form "; name hello ...". Being A_GIMME it
    // also gets its own selector, which is logged so that a test sees the message name as well as
    // the arguments.
    class_addmethod(
        k, QOR_METHOD(+[](Listener *x, t_symbol *s, long ac, t_atom *av) {
          x->heard.push_back(std::string("receiver ") + s->s_name + lists_test::atoms_text(ac, av));
        }),
        "hello", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Holds one markup box and a component made for it. The helpers drive the box by messages,
// attributes or the "action" method, then compare the stored markup, text(), with what was laid
// out, shown().
class MarkupObjectTest : public docs_test::DocsTest {
 protected:
  // The box must exist before its component is made. A failed ASSERT here is fatal, so the test
  // body does not run with a null box_ or pane_.
  void SetUp() override {
    DocsTest::SetUp();
    box_ = make_box("markup", "@patching_rect 0 0 200 100");
    ASSERT_TRUE(box_);
    pane_ = new_component<MarkupComponent>(box_);
    ASSERT_TRUE(pane_);
  }
  // The component is released before the base class tears down, while a box that was not handed to
  // wire() is still there.
  void TearDown() override {
    pane_.reset();
    DocsTest::TearDown();
  }
  // Sends a message the way a patch would, with its arguments parsed from text. The array starts
  // out null, is filled by atom_setparse, and has to be freed here once the box has handled the
  // message.
  void send(const char *message, const char *atoms) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, atoms);
    object_method_typed(box_, gensym(message), ac, av, nullptr);
    sysmem_freeptr(av);
  }
  // Reads the stored markup, tags included. The length starts at -1 and must stay so if no text
  // comes back; otherwise it must equal strlen. A missing text reads as "(none)", which keeps it
  // apart from an empty one.
  std::string text() {
    t_qor_int length = -1;
    char *t = nullptr;
    object_method(box_, gensym("getattrtext"), gensym("text"), nullptr, &length, &t);
    EXPECT_EQ(length, t ? (t_qor_int)strlen(t) : -1);
    return t ? t : "(none)";
  }
  // Markup with spaces: the text attribute takes one symbol as it is.
  void set_text(const char *markup) { object_attr_setsym(box_, gensym("text"), gensym(markup)); }
  // Reads the laid out text, from which the tags are gone, so it shows whether the component
  // followed a change that text() already reports.
  std::string shown() { return pane_->getLayout()->getTokenLayout().getText().toStdString(); }
  // The outlet wired to a recorder (lists_test::take_log); the wiring frees the box.
  std::unique_ptr<lists_test::Wired> wire() {
    // The wiring takes over freeing the box, so the box leaves boxes_ first; otherwise it would be
    // freed twice. Call wire() at most once per test, since the erase needs box_ to be in the
    // list.
    boxes_.erase(std::find(boxes_.begin(), boxes_.end(), box_));
    return std::make_unique<lists_test::Wired>(box_);
  }
  // Calls the box's link handling directly, without a mouse event or any link in the markup.
  void click(const char *action) { object_method(box_, gensym("action"), (void *)action); }

  t_object *box_ = nullptr;
  std::unique_ptr<MarkupComponent> pane_;
};

TEST_F(MarkupObjectTest, MessagesChangeTheTextAndLayItOutAgain) {
  struct Step {
    const char *message, *atoms, *text, *shown;
  };
  // The steps build on each other: every row starts from the text the row before left. "set one",
  // "append two" and "prepend zero" therefore end as "zero one two".
  const Step steps[] = {
      {"append", "two", " two", "two"},  // appending to no text gives a leading space
      {"set", "one", "one", "one"},
      {"append", "two", "one two", "one two"},
      {"prepend", "zero", "zero one two", "zero one two"},
      {"set", "", "", ""},
      {"set", "a \"b c\" <b>d</b>", "a \"b c\" <b>d</b>", "a \"b c\" d"},
      {"append", "", "a \"b c\" <b>d</b>", "a \"b c\" d"},  // nothing to append
  };
  for (const Step &k : steps) {
    send(k.message, k.atoms);
    EXPECT_EQ(text(), k.text) << k.message << " " << k.atoms;
    EXPECT_EQ(shown(), k.shown) << k.message << " " << k.atoms;
  }
}

// These messages take a plain C string instead of atoms. With no text yet the word is stored
// without a separator, unlike "append", which leaves a leading space; with a text present a space
// is put between the two.
TEST_F(MarkupObjectTest, Prepend2GivesTheWordAloneToAnObjectWithoutText) {
  object_method(box_, gensym("prepend2"), (void *)"word");
  EXPECT_EQ(text(), "word");
  object_method(box_, gensym("prepend2"), (void *)"first");
  EXPECT_EQ(text(), "first word");
}

TEST_F(MarkupObjectTest, TheTextAttributeTakesOneSymbolVerbatimAndQuotesSeveralAtoms) {
  struct Case {
    const char *parse, *text;
  };
  // The first value parses to one symbol and is stored without its quotes. The second parses to
  // three atoms that are joined by spaces, and "two three" gets its quotes back because it holds a
  // space.
  const Case cases[] = {
      {"\"<b>a b</b>\"", "<b>a b</b>"},
      {"one \"two three\" 4", "one \"two three\" 4"},
  };
  for (const Case &k : cases) {
    object_attr_setparse(box_, gensym("text"), k.parse);
    EXPECT_EQ(text(), k.text) << k.parse;
  }
  t_atom a;
  // The string object is freed right after the set, so the text read below has to be the box's own
  // copy.
  atom_setobj(&a, string_new("from a string"));
  object_attr_setvalueof(box_, gensym("text"), 1, &a);
  object_free(atom_getobj(&a));
  EXPECT_EQ(text(), "from a string");
  // Reading the attribute returns a new string object inside a new array. The caller frees both,
  // first the string and then the array that points to it.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_attr_getvalueof(box_, gensym("text"), &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 1);
  EXPECT_STREQ(string_getptr((t_string *)atom_getobj(av)), "from a string") << "a copy the caller owns";
  object_free(atom_getobj(av));
  sysmem_freeptr(av);
}

// A text longer than a symbol can hold keeps all of it, as a patcher file's
// box gives it or as a string object.
TEST_F(MarkupObjectTest, AMarkupTextLongerThanASymbolKeepsItsWholeText) {
  // The loop stops at the first size of 40000 or more: 3 characters plus 8000 times 5 give 40003.
  // The closing tag and "end" add 7, so the text is 40010 long, and its last word proves that the
  // tail survived.
  std::string markup = "<b>";
  while (markup.size() < 40000) markup += "word ";
  markup += "</b>end";
  // The first way creates a box the fixture knows nothing of, so it is remembered here and freed
  // at the end. The second way returns box_, which the fixture looks after.
  t_object *filed = nullptr;
  const struct {
    const char *how;
    std::function<t_object *()> give;
  } ways[] = {{"box dictionary",
               [&] {
                 t_dictionary *d = dictionary_fromtext("@patching_rect 0 0 200 100");
                 dictionary_appendstring(d, gensym("text"), markup.c_str());
                 dictionary_appendobject_flags(d, gensym("#P"), patcher_, 1);
                 t_atom a;
                 atom_setobj(&a, d);
                 filed = (t_object *)object_new_typed(gensym("box"), gensym("markup"), 1, &a);
                 object_free(d);
                 return filed;
               }},
              {"attribute string",
               [&] {
                 t_atom a;
                 atom_setobj(&a, string_new(markup.c_str()));
                 object_attr_setvalueof(box_, gensym("text"), 1, &a);
                 object_free(atom_getobj(&a));
                 return box_;
               }}};
  for (const auto &w : ways) {
    t_object *box = w.give();
    ASSERT_TRUE(box) << w.how;
    t_qor_int length = -1;
    char *t = nullptr;
    // Asked directly rather than through text(), since that helper reads box_ and the first way
    // returns another box.
    object_method(box, gensym("getattrtext"), gensym("text"), nullptr, &length, &t);
    const std::string kept = t ? t : "";
    EXPECT_EQ(kept.size(), markup.size()) << w.how;
    // Compared inside EXPECT_TRUE so that a failure prints the last 20 characters instead of two
    // texts of 40010.
    EXPECT_TRUE(kept == markup) << w.how << ": ends with " << kept.substr(kept.size() < 20 ? 0 : kept.size() - 20);
    // pane_ belongs to box_, so the laid out text can be checked for that box alone.
    if (box == box_) {
      const std::string s = shown();
      EXPECT_EQ(s.substr(s.size() < 3 ? 0 : s.size() - 3), "end") << w.how << ": the whole text parsed";
    }
  }
  if (filed) object_free(filed);
}

TEST_F(MarkupObjectTest, TheTextAttributeRefusesAnObjectThatHasNoText) {
  set_text("kept");
  // A dictionary holding a string value must not be read as a string object.
  t_dictionary *d = dictionary_new();
  dictionary_appendstring(d, gensym("text"), "<b>not text</b>");
  t_atom a;
  atom_setobj(&a, d);
  // A refusal has to do two things: return an error, and leave both the stored text and the layout
  // as they were.
  EXPECT_NE(object_attr_setvalueof(box_, gensym("text"), 1, &a), QOR_ERR_NONE);
  object_free(d);
  EXPECT_EQ(text(), "kept");
  EXPECT_EQ(shown(), "kept");
}

// The order matters because the replacements contain ampersands themselves. Were "<" replaced
// first, its "&#0060;" would then turn into "&#0038;#0060;". An entity already in the input is
// escaped too, so "&amp;" becomes "&#0038;amp;".
TEST_F(MarkupObjectTest, EscapedTextReplacesAmpersandsFirst) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"plain", "plain"},
      {"a < b > c", "a &#0060; b &#0062; c"},
      {"&amp; &", "&#0038;amp; &#0038;"},
  };
  for (const auto &k : cases)
    EXPECT_STREQ((const char *)object_method(box_, gensym("escapedtext"), (void *)k.in), k.out) << k.in;
}

TEST_F(MarkupObjectTest, ClickedLinksReachTheOutletWithoutAListener) {
  auto wired = wire();
  struct Case {
    char preservehref;
    const char *action;
    std::vector<std::string> out;
  };
  // With preservehref off the href is parsed: a leading number makes a list, a leading word
  // becomes the message name, and an empty href sends nothing. With it on the href is not split.
  const Case cases[] = {
      {0, "1 2 3", {"0 list 1 2 3"}},
      {0, "doc", {"0 doc"}},
      {0, "object metro", {"0 object metro"}},
      {0, "", {}},
      {1, "with spaces here", {"0 with spaces here"}},  // one symbol
  };
  for (const Case &k : cases) {
    object_attr_setchar(box_, gensym("preservehref"), k.preservehref);
    click(k.action);
    EXPECT_EQ(lists_test::take_log(), k.out) << k.action;
  }
}

TEST_F(MarkupObjectTest, ALinkToANamedReceiverReachesItOnlyWithoutAListener) {
  auto wired = wire();
  auto *named = (Listener *)object_alloc(listener_class());
  auto *listener = (Listener *)object_alloc(listener_class());
  // Binding an object to a symbol's s_thing is what lets a link find it by name.
  gensym("docs_test_receiver")->s_thing = &named->ob;
  // After the semicolon come the receiver's name, the message and its arguments. The receiver
  // hears "hello 1 two", and the outlet stays silent.
  click("; docs_test_receiver hello 1 two");
  EXPECT_EQ(named->heard, (std::vector<std::string>{"receiver hello 1 two"}));
  EXPECT_TRUE(lists_test::take_log().empty());
  // A name with nothing bound to it must be passed over without trouble.
  click("; nobody_bound_here hello");
  object_attr_setobj(box_, gensym("listener"), listener);
  object_attr_setsym(box_, gensym("listenermessage"), gensym("linkaction"));
  click("; docs_test_receiver hello 1 two");
  EXPECT_EQ(named->heard.size(), 1u) << "a box with a listener names no receiver";
  // The listener gets the whole link, receiver name included. The question mark is how the log
  // prints the atom for the semicolon.
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"atoms ? docs_test_receiver hello 1 two"}));
  // The symbol outlives the test, so it is unbound before the object is freed; otherwise a later
  // link could reach freed memory.
  gensym("docs_test_receiver")->s_thing = nullptr;
  object_free(named);
  object_free(listener);
}

TEST_F(MarkupObjectTest, ALinkGoesToAListenerEvenWithoutAListenerMessage) {
  auto wired = wire();
  auto *named = (Listener *)object_alloc(listener_class());
  auto *listener = (Listener *)object_alloc(listener_class());
  gensym("docs_test_receiver")->s_thing = &named->ob;
  object_attr_setobj(box_, gensym("listener"), listener);
  // Two settings times three kinds of link give six clicks. Having a listener is enough to keep
  // each of them from the outlet and from the named receiver, even though no listenermessage is
  // set.
  for (char preservehref : {0, 1})
    for (const char *action : {"; docs_test_receiver hello 1", "doc 1", "2 3"}) {
      object_attr_setchar(box_, gensym("preservehref"), preservehref);
      click(action);
      EXPECT_TRUE(lists_test::take_log().empty()) << action;
    }
  EXPECT_TRUE(named->heard.empty()) << "a box with a listener names no receiver";
  gensym("docs_test_receiver")->s_thing = nullptr;
  object_free(named);
  object_free(listener);
}

TEST_F(MarkupObjectTest, AListenerGetsItsMessageWithAtomsOrWithTheHref) {
  auto *listener = (Listener *)object_alloc(listener_class());
  object_attr_setobj(box_, gensym("listener"), listener);
  object_attr_setsym(box_, gensym("listenermessage"), gensym("linkaction"));
  click("doc 1");
  // The message and preservehref change together because they decide the argument form:
  // "linkaction" expects a count and atoms, "hrefaction" a C string. A_CANT methods get their
  // arguments unchecked, so a wrong pair would misread them.
  object_attr_setsym(box_, gensym("listenermessage"), gensym("hrefaction"));
  object_attr_setchar(box_, gensym("preservehref"), 1);
  click("doc 1");
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"atoms doc 1", "text doc 1"}));
  object_free(listener);
}

TEST_F(MarkupObjectTest, AClickOnTheComponentSendsTheLinksAction) {
  auto wired = wire();
  set_text("see <a href='1 2 3'>numbers</a>");
  HypertextComponent *h = pane_->getLayout();
  ASSERT_EQ(h->getNumLinks(), 1);
  // The click point comes from the layout, two pixels inside the corner of the link's last token,
  // so the test does not depend on font widths.
  const TokenLayout::Token &t = h->getTokenLayout().getToken(h->getLink(0).lastToken);
  const juce::Point<float> at((float)t.x + 2, (float)t.y + 2);
  h->mouseDown(docs_test::mouse_event(h, at));
  h->mouseUp(docs_test::mouse_event(h, at));
  EXPECT_EQ(lists_test::take_log(), (std::vector<std::string>{"0 list 1 2 3"}));
}

TEST_F(MarkupObjectTest, DefinedElementsStyleTheTextAndBadTemplatesAreRefused) {
  // The arguments are the name, the action template and then the style numbers. In these cases a
  // first number of 1 makes the element a link, and %s in the template stands for the element's
  // text.
  send("define_element", "o \"object %s\" 1 0 0 1");
  send("define_element", "k keyword 0 1 0");  // five arguments: not underlined
  send("define_element", "c \"c %s\" 1 0 0 0 #FF0000");
  // Both definitions are refused, each with its own console line: the first for a %n in the
  // template, the second because four arguments are too few where the five of "k" were enough.
  send("define_element", "bad \"%s%n\" 1 0 0 0");
  send("define_element", "few x 1 0");
  EXPECT_EQ(console_texts(),
            (std::vector<std::string>{"define_element: the action template may hold one %s and %% only: %s%n",
                                      "not enough arguments for define_element"}));
  set_text("<o>metro</o> <k>key</k> <c>red</c> <bad>plain</bad>");
  HypertextComponent *h = pane_->getLayout();
  // "o" and "c" are links and "k" is not. The refused "bad" is not a link either, yet its text is
  // still shown.
  ASSERT_EQ(h->getNumLinks(), 2);
  EXPECT_EQ(h->getLink(0).actionText, "object metro");
  EXPECT_EQ(h->getLink(1).actionText, "c red");
  const TokenLayout &t = h->getTokenLayout();
  EXPECT_EQ(t.getText(), "metro key red plain");
  // The spaces are tokens as well: "metro" is 0, "key" is 2 and "red" is 4.
  EXPECT_TRUE(t.getToken(2).font.isBold());
  EXPECT_FALSE(t.getToken(2).font.isUnderlined());
  EXPECT_EQ(t.getToken(4).colour, juce::Colours::red);
  send("undefine_element", "o");
  set_text("<o>metro</o>");
  EXPECT_EQ(h->getNumLinks(), 0);
}

TEST_F(MarkupObjectTest, AParseErrorIsPostedAndWhatCameBeforeStaysShown) {
  set_text("one <b>two</b>\nthree <i>four</b>");
  EXPECT_EQ(text(), "one <b>two</b>\nthree <i>four</b>");
  const std::vector<std::string> posted = console_texts();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], "parsing error at line 2: mismatched tag");
  EXPECT_EQ(shown(), "one two three four");
}

TEST_F(MarkupObjectTest, PaintedAttributesLayTheTextOutAgainTheListenerDoesNot) {
  set_text("<a href='x'>link</a>");
  struct Case {
    const char *attribute, *value;
    bool relaid;
  };
  const Case cases[] = {
      {"linkcolor", "1. 0. 0. 1.", true},
      {"linkbold", "1", true},
      {"textcolor", "0. 1. 0. 1.", true},
      {"listenermessage", "linkaction", false},
  };
  for (const Case &k : cases) {
    // Emptying the layout first makes a new layout visible: "link" can be shown again only if the
    // notice caused one.
    pane_->getLayout()->clear();
    object_attr_setparse(box_, gensym(k.attribute), k.value);
    // What the patcher view's box notices carry to the box.
    object_method(box_, gensym("notify"), gensym("box"), gensym("attr_modified"), box_,
                  object_attr_get(box_, gensym(k.attribute)));
    EXPECT_EQ(shown() == "link", k.relaid) << k.attribute;
  }
  EXPECT_EQ(pane_->getLayout()->getTokenLayout().getToken(0).colour, juce::Colours::red);
  pane_->getLayout()->clear();
  // Set apart from the table because its value is an object, not text to parse. The patcher merely
  // serves as an object at hand.
  object_attr_setobj(box_, gensym("listener"), patcher_);
  object_method(box_, gensym("notify"), gensym("box"), gensym("attr_modified"), box_,
                object_attr_get(box_, gensym("listener")));
  EXPECT_EQ(shown(), "") << "listener";
}

TEST_F(MarkupObjectTest, WithoutAComponentMessagesOnlyStoreTheText) {
  pane_.reset();  // as the view deletes it
  send("set", "stored");
  EXPECT_EQ(text(), "stored");
  // Without a component this must leave the text alone, as the "stored" below shows; with one, the
  // same message puts its own words on display.
  object_method(box_, gensym("__test"));
  pane_ = new_component<MarkupComponent>(box_);
  ASSERT_TRUE(pane_);
  EXPECT_EQ(shown(), "stored") << "laid out when a view arrives";
  object_method(box_, gensym("__test"));
  EXPECT_EQ(shown(), "foo bar bas");
}

TEST_F(MarkupObjectTest, AssistAndBorder) {
  char s[512];
  // The third argument picks the side, 1 for the inlet and 2 for the outlet, and the text is
  // written into the caller's buffer.
  object_method(box_, gensym("assist"), box_, (void *)1, (void *)0, s);
  EXPECT_STREQ(s, "Messages to Set or Modify Text");
  object_method(box_, gensym("assist"), box_, (void *)2, (void *)0, s);
  EXPECT_STREQ(s, "Output When Link Clicked");
  object_attr_setlong(box_, gensym("border"), 7);
  EXPECT_EQ(object_attr_getlong(box_, gensym("border")), 7);
}

}  // namespace
