// Object box completion: where the caret stands, name replacement, the
// pattern's escape, which rows are kept, history ordering and the class
// namespace query, reached through the box's own messages where it has them.
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/userhistory.h"
#include "objectbox_fixture.h"
#include "patcher/jnewobj_autocomplete.h"

namespace {

using objectbox_test::ObjectBoxTest;

// Copies the names into strings of their own, so the result stays usable after the caller frees
// the symbol array. With a count of 0 the pointer is not read and may be null.
std::vector<std::string> texts(t_qor_int count, t_symbol **names) {
  std::vector<std::string> out;
  for (t_qor_int i = 0; i < count; i++) out.push_back(names[i]->s_name);
  return out;
}

// In "metro 100" the name fills indices 0 to 4, so caret 3 is in the name and 6 in the arguments.
// The two leading blanks of "  metro  100" shift the name to 2 to 6: caret 4 is in the name, and
// 8, a blank behind it, counts as arguments. Caret 99 lies past the end of "metro" and still
// answers the class name.
TEST(AutocompleteTokenMode, TellsNameArgumentsOrAttributes) {
  struct Case {
    const char *text;
    t_qor_int caret, mode;
  } cases[] = {
      {"metro 100", 3, JNEWOBJ_TOKEN_CLASSNAME},
      {"metro 100", 6, JNEWOBJ_TOKEN_ARGUMENTS},
      {"metro 100", 5, JNEWOBJ_TOKEN_ARGUMENTS},  // the blank's own index is not beyond the caret
      {"metro @active 1", 6, JNEWOBJ_TOKEN_ATTRIBUTES},
      {"metro @active 1", 15, JNEWOBJ_TOKEN_ATTRIBUTES},
      {"metro 1 @active 1", 6, JNEWOBJ_TOKEN_ATTRIBUTES},  // a later "@" word counts, also past the caret
      {"metro @active 1", 2, JNEWOBJ_TOKEN_CLASSNAME},
      {"metro", 0, JNEWOBJ_TOKEN_CLASSNAME},
      {"metro", 99, JNEWOBJ_TOKEN_CLASSNAME},
      {"", 0, JNEWOBJ_TOKEN_CLASSNAME},
      {"  metro  100", 8, JNEWOBJ_TOKEN_ARGUMENTS},
      {"  metro  100", 4, JNEWOBJ_TOKEN_CLASSNAME},
  };
  for (const Case &c : cases) {
    const char *start = nullptr;
    EXPECT_EQ(jnewobj_tokenmode(nullptr, c.text, c.caret, &start), c.mode) << c.text << " @" << c.caret;
    ASSERT_NE(start, nullptr);
    // The empty text has no character to find, and its terminating zero passes here. What this
    // rules out is a start left on one of the leading blanks.
    EXPECT_NE(*start, ' ') << c.text;
  }
}

// Blanks before the old name go with it, while the text from the first blank behind it is kept as
// typed: "p" put into "metro   a  b" gives "p   a  b", with the runs of three and two blanks
// intact.
TEST(AutocompleteReplaceName, KeepsTheArgumentsAndPutsTheCaretBehindTheName) {
  struct Case {
    const char *name, *text, *want;
  } cases[] = {
      {"counter", "  metro 100", "counter 100"},
      {"counter", "met", "counter"},
      {"counter", "", "counter"},
      {"p", "metro   a  b", "p   a  b"},
  };
  for (const Case &c : cases) {
    char *text = nullptr;
    // No row expects -1, so an offset that was not written shows up below.
    t_qor_int start = -1, end = -1;
    jnewobj_replacenametext(nullptr, gensym(c.name), c.text, nullptr, &text, &start, &end);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.want);
    EXPECT_EQ(start, (t_qor_int)strlen(c.name));
    // Equal offsets mean a plain caret with nothing selected; for "counter" both are 7.
    EXPECT_EQ(end, start);
    sysmem_freeptr(text);
  }
}

// '_' and '?' are escaped too: with '%' alone, '_' matched any character and
// a '?' swallowed the character after it.
TEST(AutocompleteEscape, EscapesEveryLikeWildcardAndTheEscapeItself) {
  struct Case {
    const char *pattern, *want;
  } cases[] = {{"a%", "a?%"}, {"a_b", "a?_b"}, {"q?x", "q??x"}, {"it's", "it's"}, {"%_?", "?%?_??"}, {"", ""}};
  for (const Case &c : cases) {
    // In the worst case each character gets an escape in front, which doubles the length, and one
    // byte more holds the terminator: "%_?" needs 7 bytes.
    std::vector<char> out(2 * strlen(c.pattern) + 1);
    jnewobj_escape_pattern(c.pattern, out.data(), out.size());
    EXPECT_STREQ(out.data(), c.want) << c.pattern;
  }
  // Four bytes hold three characters and the terminator. The first '%' takes two; the second needs
  // two where one is left, so the output ends after the first pair.
  char small[4];
  jnewobj_escape_pattern("%%%%", small, sizeof small);
  EXPECT_STREQ(small, "?%");  // never a dangling escape at the end
}

TEST(AutocompleteAcceptable, KeepsRowsByKindCaseSensitively) {
  // Kind 0 keeps a name that begins with the pattern in the same case. Kind 1 keeps "Metro" for
  // "met", which kind 0 refuses, and leaves "metro" to kind 0. Kind 2 keeps "tempo", which lacks
  // the pattern, but not "ametro", which has it inside. Kind 3 refuses even the plain prefix
  // match.
  struct Case {
    const char *name, *pattern;
    t_qor_int kind, want;
  } cases[] = {
      {"metro", "met", 0, 1}, {"Metro", "met", 0, 0}, {"metro", "met", 1, 0}, {"Metro", "met", 1, 1},
      {"tempo", "met", 2, 1}, {"metro", "met", 2, 0}, {"ametro", "met", 2, 0}, {"metro", "met", 3, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(jnewobj_acceptableresult(c.name, c.pattern, c.kind), c.want) << c.name << " " << c.kind;
}

TEST(AutocompleteHistory, MovesTypedNamesToTheFrontInHistoryOrder) {
  userhistory_add(gensym("newobj"), gensym("tempo"), gensym("object"), nullptr);
  userhistory_add(gensym("newobj"), gensym("timer"), gensym("object"), nullptr);  // newest
  // The sort takes the addresses of both array pointers, so what is freed at the end is whatever
  // arrays it leaves there.
  t_symbol **names = (t_symbol **)sysmem_newptr(3 * sizeof(t_symbol *));
  t_symbol **roles = (t_symbol **)sysmem_newptr(3 * sizeof(t_symbol *));
  const char *rows[] = {"tempo", "toggle", "timer"};
  for (int i = 0; i < 3; i++) {
    names[i] = gensym(rows[i]);
    // Only "toggle", at index 1, gets the odd role, which makes a role left behind at its old
    // index visible.
    roles[i] = gensym(i == 1 ? "patcher" : "object");
  }
  jnewobj_sort_results_with_history("t", 3, &names, &roles);
  EXPECT_EQ(texts(3, names), (std::vector<std::string>{"timer", "tempo", "toggle"}));
  EXPECT_EQ(roles[2], gensym("patcher"));  // each role travels with its name
  sysmem_freeptr(names);
  sysmem_freeptr(roles);
}

class AutocompleteDomain : public ObjectBoxTest {
 protected:
  // This static hides the base's function of the same name, so the base setup has to be called by
  // hand, and before the first class is made.
  static void SetUpTestSuite() {
    ObjectBoxTest::SetUpTestSuite();
    // "tone", "toner" and "tapout" begin with "t"; "atone" and "stop" have "to" inside but not in
    // front.
    for (const char *name : {"tone", "toner", "atone", "stop", "tapout"}) {
      t_class *c = class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, 0);
      class_register(gensym("autons"), c);
    }
  }
  // Runs one query through the box's message, as a client would. The strings are copied before the
  // two arrays are freed, and both arrays belong to the caller even when nothing was found.
  std::vector<std::string> query(const char *pattern, t_qor_int kind) {
    t_qor_int count = 0;
    t_symbol **names = nullptr, **roles = nullptr;
    object_method(box("obj-1"), gensym("autocompletion_query"), gensym(pattern), kind, &count, &names, &roles);
    std::vector<std::string> out = texts(count, names);
    for (t_qor_int i = 0; i < count; i++) EXPECT_EQ(roles[i], gensym("object"));
    sysmem_freeptr(names);
    sysmem_freeptr(roles);
    return out;
  }
};

TEST_F(AutocompleteDomain, AnswersFromThePatchersClassNamespace) {
  ASSERT_NE(load(objectbox_test::patcher_json({objectbox_test::newobj("obj-1", "t")})), nullptr);
  t_jbox *b = box("obj-1");
  ASSERT_NE(b, nullptr);
  t_object *server = nullptr;
  object_method(b, gensym("autocompletion"), &server);
  EXPECT_EQ(server, (t_object *)b);
  EXPECT_EQ(jnewobj_classnamespace((t_jnewobj *)b), gensym("box"));

  // The namespace is changed in the open patcher without a reload; the next line shows that the
  // box looks it up at each request.
  p_->p_classnamespace = gensym("autons");
  EXPECT_EQ(jnewobj_classnamespace((t_jnewobj *)b), gensym("autons"));
  // The names come back in alphabetical order, not in the order of registration, which began with
  // "tone".
  EXPECT_EQ(query("t", 0), (std::vector<std::string>{"tapout", "tone", "toner"}));
  EXPECT_EQ(query("t", 1), std::vector<std::string>{});  // one character: prefix matches only
  EXPECT_EQ(query("t", 2), std::vector<std::string>{});
  // "to" stands at index 1 in both names. "tone" and "toner" begin with it and are answered by
  // kind 0 instead.
  EXPECT_EQ(query("to", 1), (std::vector<std::string>{"atone", "stop"}));
  EXPECT_EQ(query("to", 2), std::vector<std::string>{});  // no reference information
  EXPECT_EQ(query("zz", 0), std::vector<std::string>{});
}

TEST_F(AutocompleteDomain, InformationQueriesAnswerNothingWithoutReferencePages) {
  ASSERT_NE(load(objectbox_test::patcher_json({objectbox_test::newobj("obj-1", "metro 100")})), nullptr);
  t_jbox *b = box("obj-1");
  // Starting at -1 tells a count that was written as 0 from one that was never written.
  t_qor_int count = -1;
  t_jnewobj_arginfo *args = nullptr;
  object_method(b, gensym("getargumentinfo"), gensym("metro"), &count, &args);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(args, nullptr);
  count = -1;
  t_jnewobj_attrinfo *attrs = nullptr;
  object_method(b, gensym("getattributeinfo"), gensym("metro"), &count, &attrs);
  EXPECT_EQ(count, 0);
  // The marker has to survive the call: without a page the output is left as it was, not cleared.
  char *digest = (char *)"untouched";
  object_method(b, gensym("getnametextandicon"), gensym("metro"), gensym("object"), &digest, nullptr);
  EXPECT_STREQ(digest, "untouched");
  char *text = nullptr;
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(b, gensym("getdescription"), gensym("metro"), nullptr, &text), 0);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
