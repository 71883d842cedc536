// Atom buffers: making from atoms and long texts, changing with conversion,
// reading, the table test, text in caller-sized buffers, saving and
// evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/binbuf_fixture.h"
#include "core/objects/atombuf.h"
#include "core/objects/binbuf.h"

using namespace binbuf_test;

namespace {

class Atombuf : public BinbufTest {};

// Passing a null ab makes a new buffer, which the calling test owns and must free.
t_atombuf *from(const std::string &text, t_qor_int flags = 0) {
  t_atombuf *ab = nullptr;
  const char *p = text.c_str();
  EXPECT_EQ(atombuf_text_flags(&ab, &p, (t_qor_int)text.size(), flags), 0);
  return ab;
}

// Each atom is written as its type number and its value, so a wrong type fails as well as a wrong
// value. In the expected texts 1 is an integer, 2 a float, 3 a symbol, 10 a semicolon, 11 a comma,
// 12 a dollar number and 13 a dollar symbol.
std::string text_of(const t_atombuf *ab) { return typed_text(ab->a_argc, ab->a_argv); }

TEST_F(Atombuf, MakingAndFreeing) {
  // A negative count is taken as zero and still gives a usable, empty buffer.
  t_atombuf *ab = atombuf_new(-4, nullptr);
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(atombuf_count(ab), 0);
  t_atom a;
  // Here 1 means there is no atom to give; finding one answers 0, as with atombuf_next below.
  EXPECT_EQ(atombuf_firstatom(ab, &a), 1);
  atombuf_free(ab);
  t_atom atoms[] = {L(1), S("b")};
  ab = atombuf_new(2, atoms);
  EXPECT_EQ(text_of(ab), "1:1 3:b");
  atombuf_free(ab);
  atombuf_free(nullptr);
}

TEST_F(Atombuf, TextLongerThanOneChunkKeepsEveryAtom) {
  std::string text;
  // Every hundredth number is followed by a semicolon, which adds 100 atoms to the 10000 numbers.
  // The first semicolon is therefore at index 100, after 0 to 99, and the last number, 9999, sits
  // just before the final one.
  for (int i = 0; i < 10000; i++) text += std::to_string(i) + (i % 100 == 99 ? ";\n" : " ");
  t_atombuf *ab = from(text);
  ASSERT_EQ(ab->a_argc, 10000 + 100);
  EXPECT_TRUE(posted().errors.empty());
  EXPECT_EQ(ab->a_argv[0].a_w.w_long, 0);
  EXPECT_EQ(ab->a_argv[100].a_type, A_SEMI);
  EXPECT_EQ(ab->a_argv[ab->a_argc - 2].a_w.w_long, 9999);
  // Replacing frees the old buffer and reads the new text.
  const char *p = "a";
  atombuf_text(&ab, &p, 1);
  EXPECT_EQ(text_of(ab), "3:a");
  p = "";
  // Empty text leaves an empty buffer rather than a null pointer, so ab can still be read and
  // freed.
  atombuf_text(&ab, &p, 0);
  EXPECT_EQ(ab->a_argc, 0);
  atombuf_free(ab);
}

TEST_F(Atombuf, ObjectBoxFlagsKeepSeparatorsInSymbols) {
  // With flags 3 the comma stays at the end of "a," and the semicolon inside "b;c". With flags 0
  // they become atoms of their own.
  t_atombuf *ab = from("a, b;c", 3);
  EXPECT_EQ(text_of(ab), "3:a, 3:b;c");
  atombuf_free(ab);
}

TEST_F(Atombuf, TextToCallerArray) {
  t_atom atoms[3];
  t_qor_int count = 0;
  EXPECT_EQ(text_converttoatoms("a 1 2 3 4", &count, atoms, 3), 0);
  // The count is that of the whole text, 5, although just 3 atoms fit. A caller must limit its
  // reading to its own array size.
  EXPECT_EQ(count, 5);
  EXPECT_EQ(typed_text(3, atoms), "3:a 1:1 1:2");
  EXPECT_EQ(text_converttoatoms(nullptr, &count, atoms, 3), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(Atombuf, ChangingConvertsOnlyTheNewAtoms) {
  // Making a buffer from atoms converts nothing: "$2" stays a plain symbol.
  t_atom old[] = {S("$2"), S("a\\b")};
  t_atombuf *ab = atombuf_new(2, old);
  t_atom add[] = {S("$1"), S(";")};
  // Conversion applies to the added atoms, so "$1" becomes a dollar atom and ";" a separator,
  // while the older "$2" keeps its symbol type.
  ASSERT_EQ(atombuf_append(&ab, nullptr, 2, add), 0);
  EXPECT_EQ(text_of(ab), "3:$2 3:a\\b 12:$1 10:;");
  // The caller's atoms stay as they were.
  EXPECT_EQ(add[0].a_type, A_SYM);

  t_atom front[] = {S("$3x"), S(",")};
  ASSERT_EQ(atombuf_prepend(&ab, nullptr, 2, front), 0);
  EXPECT_EQ(text_of(ab), "13:$sym:3x 11:, 3:$2 3:a\\b 12:$1 10:;");

  // This converts the atom at index 2 and leaves the backslash in the atom after it.
  atombuf_set(ab, 2, 1);
  EXPECT_EQ(text_of(ab), "13:$sym:3x 11:, 12:$2 3:a\\b 12:$1 10:;");
  // With 0 and 0 the conversion reaches the atom at index 3 as well, and "a\b" loses its
  // backslash.
  atombuf_set(ab, 0, 0);
  EXPECT_EQ(text_of(ab), "13:$sym:3x 11:, 12:$2 3:ab 12:$1 10:;");
  atombuf_set(ab, 99, 1);

  t_atom x = L(9);
  // The index counts from 0, so 1 replaces the comma. The buffer has 6 atoms, which puts index 6
  // one past the end, and that call changes nothing.
  atombuf_subst(ab, &x, 1);
  atombuf_subst(ab, &x, 6);
  EXPECT_EQ(text_of(ab), "13:$sym:3x 1:9 12:$2 3:ab 12:$1 10:;");

  t_atom repl[] = {S("z")};
  ASSERT_EQ(atombuf_replace(&ab, nullptr, 1, repl), 0);
  EXPECT_EQ(text_of(ab), "3:z");
  EXPECT_NE(atombuf_append(nullptr, nullptr, 1, repl), 0);
  atombuf_free(ab);
}

TEST_F(Atombuf, PoundArguments) {
  t_atombuf *ab = from("#1 #2-x #3 plain");
  t_atom args[] = {L(0), L(5), S("two")};
  // "#1" and "#2" take args[1] and args[2]. "#3" has no argument among the three given and becomes
  // the integer 0.
  EXPECT_EQ(atombuf_replacepoundargs(ab, 3, args), 1);
  EXPECT_EQ(text_of(ab), "1:5 3:two-x 1:0 3:plain");
  EXPECT_EQ(atombuf_replacepoundargs(ab, 3, args), 0);
  atombuf_free(ab);
}

TEST_F(Atombuf, Reading) {
  t_atombuf *ab = from("a b ; c");
  t_qor_int i = 0;
  // Counts the atoms up to the separator and moves the index past it: "a b" gives 2 and the index
  // lands on 3.
  EXPECT_EQ(atombuf_moveargc(ab, &i), 2);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(atombuf_moveargc(ab, &i), 1);
  // No separator follows "c", so the index stays at 3. A loop over messages cannot rely on the
  // index moving at the last one.
  EXPECT_EQ(i, 3);
  i = 4;
  EXPECT_EQ(atombuf_moveargc(ab, &i), 0);

  i = 0;
  t_symbol *s = nullptr;
  t_qor_int v = 0;
  EXPECT_EQ(atombuf_nextsymbol(ab, &i, &s), 0);
  EXPECT_EQ(s, gensym("a"));
  // "b" is not an integer, so the call answers 1, but the index moves past it all the same.
  EXPECT_EQ(atombuf_nextint(ab, &i, &v), 1);
  EXPECT_EQ(i, 2);
  // Unlike atombuf_moveargc this counts to the end of the buffer, separators included: "b ; c"
  // gives 3.
  EXPECT_EQ(atombuf_nextargc(ab, 1), 3);
  EXPECT_EQ(atombuf_nextargc(ab, 4), 0);
  EXPECT_EQ(atombuf_nextargv(ab, 3), ab->a_argv + 3);
  EXPECT_EQ(atombuf_nextargv(ab, 4), nullptr);
  t_atom a;
  i = 3;
  EXPECT_EQ(atombuf_next(ab, &i, &a), 0);
  EXPECT_EQ(atombuf_next(ab, &i, &a), 1);
  EXPECT_EQ(atombuf_issym(ab, gensym("a")), 1);
  // The test looks at the first atom, so "b" in second place does not count.
  EXPECT_EQ(atombuf_issym(ab, gensym("b")), 0);
  atombuf_free(ab);
}

TEST_F(Atombuf, MiscMatchAndSubset) {
  struct MiscCase {
    const char *text;
    // A semicolon at the very end gives 0, like an empty buffer, while one between atoms gives 2
    // and a comma between atoms gives 3.
    t_qor_int misc;
  } misc[] = {{"set 1 ;", 0}, {"p 1 , 2", 3}, {"patcher", 1}, {"a ; b", 2}, {"", 0}};
  for (auto &c : misc) {
    t_atombuf *ab = from(c.text);
    EXPECT_EQ(atombuf_misc(ab), c.misc) << c.text;
    atombuf_free(ab);
  }

  t_atombuf *ab = from("set 1 2.5 x");
  t_atom same[] = {S("set"), L(1), F(2.5), S("x")};
  t_atom other[] = {S("set"), L(1), F(2.5), S("y")};
  EXPECT_EQ(atombuf_match(ab, 4, same), 1);
  EXPECT_EQ(atombuf_match(ab, 4, other), 0);
  // The first three atoms agree, but the lengths differ, so this is no match.
  EXPECT_EQ(atombuf_match(ab, 3, same), 0);

  struct SubsetCase {
    const char *pattern;
    // The pattern's atoms must appear in the same order, but others may lie between them: "set
    // 2.5" skips the 1, while "x set" fails on order. An empty pattern is found in any text, a
    // longer one than the text is not.
    t_qor_int found;
  } subsets[] = {{"set x", 1}, {"1 2.5", 1}, {"set 2.5", 1}, {"x set", 0}, {"1 y", 0}, {"", 1}, {"set 1 2.5 x y", 0}};
  for (auto &c : subsets) {
    t_atombuf *p = from(c.pattern);
    EXPECT_EQ(atombuf_subset(ab, p), c.found) << c.pattern;
    atombuf_free(p);
  }
  atombuf_free(ab);
}

TEST_F(Atombuf, Tables) {
  t_atombuf *ab = from("table 4 5 6 x");
  t_handle h = nullptr;
  t_qor_int count = 0;
  // The first atom must be the given name; the integers after it go into a new handle that the
  // caller frees. Reading stops at "x", which causes the warning checked below.
  EXPECT_EQ(atombuf_gethandle(ab->a_argc, ab->a_argv, &h, &count, gensym("table")), 0);
  ASSERT_EQ(count, 3);
  t_qor_int v[3];
  memcpy(v, *h, sizeof v);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(v[2], 6);
  EXPECT_EQ(posted().warnings, std::vector<std::string>{"extra baggage after table"});
  sysmem_freehandle(h);
  EXPECT_EQ(atombuf_gethandle(ab->a_argc, ab->a_argv, &h, &count, gensym("coll")), 1);
  EXPECT_EQ(atombuf_gethandle(0, ab->a_argv, &h, &count, gensym("table")), 1);
  atombuf_free(ab);
}

TEST_F(Atombuf, TextInCallerBuffers) {
  t_atombuf *ab = from("set \"a b\" 0.5 \\;, x;");
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  EXPECT_EQ(atombuf_totext(ab, h, &size), 0);
  // The string is built from the reported size, so the test does not depend on a terminator in the
  // handle. The text ends with a carriage return.
  EXPECT_EQ(std::string(*h, (size_t)size), "set \"a b\" 0.5 \\;, x;\r");
  sysmem_freehandle(h);

  struct Case {
    t_qor_int size;
    const char *text;
    // The size given includes the terminator and the returned length does not: size 5 leaves 4
    // characters, "set ", and size 1 leaves an empty string.
    t_qor_int length;
  } cases[] = {{100, "set \"a b\" 0.5 \\;, x;\r", 21}, {5, "set ", 4}, {1, "", 0}};
  for (auto &c : cases) {
    char buf[128];
    // The filler makes a write beyond the given size visible at buf[c.size].
    memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(atoms_converttotext(buf, ab->a_argc, ab->a_argv, c.size), c.length);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(buf[c.size], 'Z');  // nothing past the given size
  }
  // A cut never splits a UTF-8 sequence.
  t_atombuf *u = from("caf\xc3\xa9");
  char buf[5];
  // Five bytes leave room for four characters, but the fourth would be the first half of the
  // two-byte letter, so the text is cut back to 3.
  EXPECT_EQ(atoms_converttotext(buf, u->a_argc, u->a_argv, 5), 3);
  EXPECT_STREQ(buf, "caf");
  EXPECT_EQ(atoms_converttotext(nullptr, 1, u->a_argv, 5), 0);
  atombuf_free(u);
  atombuf_free(ab);
}

TEST_F(Atombuf, SavedForm) {
  t_atom atoms[] = {T(A_SEMI), T(A_COMMA), T(A_DOLLAR, 2), T(A_DOLLSYM), S("x;y"), L(3), F(0.5)};
  atoms[3].a_w.w_sym = gensym("1-fo\"o");
  t_atombuf *ab = atombuf_new(7, atoms);
  t_atom out[7];
  EXPECT_EQ(atombuf_save(ab, out, 7), 7);
  // Separators and dollar atoms come out as symbols, with ";" and the quote inside other symbols
  // escaped by a backslash, so that reading the text again tells them from real separators. The
  // two numbers keep their types.
  EXPECT_EQ(typed_text(7, out), "3:; 3:, 3:$2 3:$1-fo\\\"o 3:x\\;y 1:3 2:0.5");
  // The answer is the number of atoms written, so a smaller output array cuts the result short.
  EXPECT_EQ(atombuf_save(ab, out, 2), 2);

  t_binbuf *patch = binbuf_new();
  atombuf_savebox(ab, patch, gensym("message"), 1, 2, 3, 4, 0, 1);
  // The four coordinates follow the class name, then the saved atoms and a closing semicolon. The
  // last two arguments, 0 and 1, leave no trace in this text.
  EXPECT_EQ(contents_text(patch), "#P user message 1 2 3 4 ; , $2 $1-fo\\\"o x\\;y 3 0.5 ;");
  object_free(patch);
  atombuf_free(ab);
}

TEST_F(Atombuf, Evaluation) {
  std::vector<std::string> rlog;
  Receivers receivers;
  recorder *r = receivers.bind("r", &rlog);
  t_atom atoms[] = {S("set"), T(A_DOLLAR, 1)};
  t_atombuf *ab = atombuf_new(2, atoms);
  t_atom seven = L(7);
  EXPECT_EQ(atombuf_eval(ab, 1, &seven, r), r);
  EXPECT_EQ(rlog, std::vector<std::string>{"set 7"});
  // Without arguments the dollar is out of range.
  rlog.clear();
  // The message is still sent, with "$1" kept as text, and the error is posted beside it.
  atombuf_eval(ab, 0, nullptr, r);
  EXPECT_EQ(rlog, std::vector<std::string>{"set $1"});
  EXPECT_EQ(posted().errors, std::vector<std::string>{"\"$\" variable out of range (1)"});
  atombuf_free(ab);

  // At most 19 arguments.
  std::vector<t_atom> many;
  for (int i = 1; i <= 25; i++) many.push_back(L(i));
  // The ninth of 25 arguments lies within the limit, so the surplus ones must not disturb it. A
  // result of one integer reaches the receiver as an int message.
  t_atom take[] = {T(A_DOLLAR, 9)};
  ab = atombuf_new(1, take);
  rlog.clear();
  atombuf_eval(ab, 25, many.data(), r);
  EXPECT_EQ(rlog, std::vector<std::string>{"int 9"});
  EXPECT_EQ(atombuf_eval(nullptr, 0, nullptr, r), nullptr);
  atombuf_free(ab);
}

}  // namespace
