// The message interpreter: receivers named by semicolons, commas, dollar and
// "#N" arguments, the errors reported, the selector rules, the message stack,
// buffers changed or freed by their own messages, and plain-atom evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/binbuf_fixture.h"
#include "core/objects/atombuf.h"
#include "core/objects/binbuf.h"
#include "core/objects/eval.h"

using namespace binbuf_test;

namespace {

// The bar goes only between entries, so an empty log gives "" and a table row can state "no
// messages" as an empty string.
std::string joined(const std::vector<std::string> &v) {
  std::string s;
  for (size_t i = 0; i < v.size(); i++) s += (i ? "|" : "") + v[i];
  return s;
}

// Arguments from text: atom 0 stands for $0, the rest are the text's atoms.
std::vector<t_atom> arguments(const char *text) {
  t_atombuf *ab = nullptr;
  atombuf_text(&ab, &text, (t_qor_int)strlen(text));
  // The atoms are copied out before the atombuf is freed, since a_argv belongs to it.
  std::vector<t_atom> out(ab->a_argv, ab->a_argv + ab->a_argc);
  atombuf_free(ab);
  return out;
}

// Padded rows go through binbuf_eval, where a missing argument reads as 0; Plain rows go through
// binbuf_make, where a missing one is reported.
enum Mode { Padded, Plain };

// One row of the table. r, s and errors are compared whole and in order, so a row that expects no
// report also fails when something is posted.
struct EvalCase {
  const char *text;
  const char *args;
  Mode mode;
  const char *r;  // messages r got, joined by "|"
  const char *s;  // messages s (also bound as "r-x") got
  std::vector<std::string> errors;
};

// googletest finds this overload by argument type and prints it for a failing row in place of the
// raw bytes of the struct.
void PrintTo(const EvalCase &c, std::ostream *os) { *os << "\"" << c.text << "\" args \"" << c.args << "\""; }

class EvalTable : public BinbufTest, public ::testing::WithParamInterface<EvalCase> {};

TEST_P(EvalTable, SendsAndReports) {
  const EvalCase &c = GetParam();
  std::vector<std::string> rlog, slog;
  // Declared after the logs and so destroyed before them: the receivers are given pointers to the
  // logs.
  Receivers receivers;
  receivers.bind("r", &rlog);
  receivers.bind("s", &slog);
  // Shares the log of s, so a name built from an argument shows up there: "$1-x bang" with the
  // argument r becomes r-x and logs "bang" for s.
  receivers.bind("r-x", &slog);
  t_binbuf *b = from_text(c.text);
  std::vector<t_atom> args = arguments(c.args);
  if (c.mode == Padded) {
    // The first atom is $1 here: "5 x" makes $1 the number 5 and $2 the symbol x.
    binbuf_eval(b, (t_qor_int)args.size(), args.data(), nullptr);
  } else {
    // binbuf_make counts its atoms from $0, so a filler goes in front. "a 2.5" becomes 0, a, 2.5:
    // $2 gives 2.5, and $3 has no atom and stays in the message as "$3".
    args.insert(args.begin(), L(0));
    binbuf_make(b, (t_qor_int)args.size(), args.data(), nullptr);
  }
  EXPECT_EQ(joined(rlog), c.r);
  EXPECT_EQ(joined(slog), c.s);
  EXPECT_EQ(posted().errors, c.errors);
  object_free(b);
}

// A number alone arrives as int or float, several atoms that start with a number as list, and an
// empty stretch between separators sends nothing. A float set into a symbol is written with two
// decimals, "2.50-foo", but stays a float when it replaces a whole atom. After an unknown receiver
// the messages up to the next semicolon are dropped: in "nobody 1, s 2, 3; r 4" only r hears
// anything.
INSTANTIATE_TEST_SUITE_P(
    Messages, EvalTable,
    ::testing::Values(
        // Semicolons name the next receiver; the selector rules.
        EvalCase{"r set 5; r 1 2", "", Padded, "set 5|list 1 2", "", {}},
        EvalCase{"r 0.5; r 0.5 0.25; r 7; r 7 8; r x 1", "", Padded, "float 0.5|list 0.5 0.25|int 7|list 7 8|x 1", "",
                 {}},
        EvalCase{"; r 1;; s 2;", "", Padded, "int 1", "int 2", {}},
        EvalCase{"r;", "", Padded, "", "", {}},
        // Commas keep the receiver.
        EvalCase{"r a 1, b 2; s c", "", Padded, "a 1|b 2", "c", {}},
        EvalCase{"r , 1 ,, 2", "", Padded, "int 1|int 2", "", {}},
        // Dollar arguments, padded to nine.
        EvalCase{"r set $1 $2", "5 x", Padded, "set 5 x", "", {}},
        EvalCase{"r $1 $9", "", Padded, "list 0 0", "", {}},
        EvalCase{"r set $1-foo", "5", Padded, "set 5-foo", "", {}},
        EvalCase{"r set $1-foo", "2.5", Padded, "set 2.50-foo", "", {}},
        // Unpadded: out of range.
        EvalCase{"r set $2 $3", "a 2.5", Plain, "set 2.5 $3", "", {"\"$\" variable out of range"}},
        EvalCase{"r set $2-y", "a", Plain, "set 2-y", "", {"\"$\" variable out of range"}},
        EvalCase{"r $1", "x", Plain, "x", "", {}},
        // Receivers from arguments.
        EvalCase{"$1 bang; $2 bang", "r s", Padded, "bang", "bang", {}},
        EvalCase{"$1-x bang", "r", Padded, "", "bang", {}},
        EvalCase{"$5 bang; r 1", "r", Plain, "int 1", "", {"$5: argument out of range"}},
        EvalCase{"$3-x bang; r 1", "r", Plain, "int 1", "", {"$3-x: argument out of range"}},
        EvalCase{"$1 bang; r 1", "7", Padded, "int 1", "", {"7: not a symbol"}},
        EvalCase{"$1-y bang; r 1", "r", Padded, "int 1", "", {"r-y: no such object"}},
        // Missing receivers: one report, and none of their messages goes elsewhere.
        EvalCase{"nobody 1; r 2", "", Padded, "int 2", "", {"nobody: no such object"}},
        EvalCase{"nobody 1, s 2, 3; r 4", "", Padded, "int 4", "", {"nobody: no such object"}},
        EvalCase{"5 bang; 0.5; r 1", "", Padded, "int 1", "", {"5: not a symbol", "0.50: not a symbol"}}));

class Eval : public BinbufTest {};

TEST_F(Eval, DollarZeroIsUniquePerEvaluation) {
  std::vector<std::string> rlog;
  Receivers receivers;
  receivers.bind("r", &rlog);
  t_binbuf *b = from_text("r set $0-x #0-y");
  binbuf_eval(b, 0, nullptr, nullptr);
  binbuf_eval(b, 0, nullptr, nullptr);
  ASSERT_EQ(rlog.size(), 2u);
  EXPECT_NE(rlog[0], rlog[1]);
  for (auto &line : rlog) {
    int n = 0;
    char rest[64] = {};
    // "set 1000-x #0-y" would give n 1000 and rest "#0-y". The width 63 leaves room for the ending
    // zero in rest.
    ASSERT_EQ(sscanf(line.c_str(), "set %d-x %63s", &n, rest), 2) << line;
    EXPECT_GE(n, 1000);
    EXPECT_STREQ(rest, "#0-y");  // a "#" symbol of text is no argument
  }
  object_free(b);
}

TEST_F(Eval, StartsWithTheGivenReceiverAndAnswersTheLastResult) {
  std::vector<std::string> rlog, slog, xlog;
  Receivers receivers;
  receivers.bind("r", &rlog);
  recorder *s = receivers.bind("s", &slog);
  // x is reached through the pointer passed to binbuf_eval, not through a name in the text.
  recorder *x = receivers.make(&xlog);
  t_binbuf *b = from_text("set 1, 2; s 3");
  // With a receiver given, the text opens with a message: "set" is a selector and not a name to
  // look up. The comma keeps x, the semicolon makes s the next receiver, and the result of that
  // last message, s itself, is returned.
  EXPECT_EQ(binbuf_eval(b, 0, nullptr, x), s);
  EXPECT_EQ(joined(xlog), "set 1|int 2");
  EXPECT_EQ(joined(slog), "int 3");
  t_binbuf *empty = binbuf_new();
  // With no message sent there is no result, so the answer is null and not the receiver passed in.
  EXPECT_EQ(binbuf_eval(empty, 0, nullptr, x), nullptr);
  EXPECT_EQ(binbuf_eval(nullptr, 0, nullptr, x), nullptr);
  object_free(empty);
  object_free(b);
}

TEST_F(Eval, ObjectsInMessagesAreBadArgumentsAndTheRestStaysInStep) {
  std::vector<std::string> rlog;
  Receivers receivers;
  recorder *r = receivers.bind("r", &rlog);
  t_binbuf *b = binbuf_new();
  // The object sits among the arguments of the first message. That message is dropped whole, and
  // reading resumes after the semicolon, so "7 end" still reaches r as a list.
  t_atom atoms[] = {S("r"), O(r), L(1), T(A_SEMI), S("r"), L(7), S("end")};
  binbuf_append(b, nullptr, 7, atoms);
  binbuf_eval(b, 0, nullptr, nullptr);
  EXPECT_EQ(joined(rlog), "list 7 end");
  EXPECT_EQ(posted().errors, std::vector<std::string>{"binbuf_test_recorder: bad argument"});

  // An object given as the first atom by an argument.
  t_binbuf *c = from_text("r $1 2");
  // $1 puts the object where the selector or first number should be, which is reported differently
  // from an object further along.
  t_atom args[] = {O(r)};
  binbuf_eval(c, 1, args, nullptr);
  // posted() gives only what came since its last call, so the error of the first half does not
  // appear again.
  EXPECT_EQ(posted().errors, std::vector<std::string>{"badly formed message"});
  object_free(c);
  object_free(b);
}

TEST_F(Eval, MessageStack) {
  std::vector<std::string> rlog;
  std::vector<t_atom> last;
  Receivers receivers;
  // last receives the atoms of the latest message, so their number can be checked without parsing
  // the log.
  receivers.bind("r", &rlog)->last = &last;
  // 4096 atoms fit the stack of binbuf_eval; one more does not.
  for (int n : {4096, 4097}) {
    t_binbuf *b = binbuf_new();
    binbuf_addsym(b, gensym("r"));
    // The receiver's name does not count towards the limit: n is the number of atoms in the
    // message alone.
    std::vector<t_atom> many(n, L(3));
    binbuf_append(b, nullptr, n, many.data());
    rlog.clear();
    binbuf_eval(b, 0, nullptr, nullptr);
    if (n == 4096) {
      ASSERT_EQ(rlog.size(), 1u);
      EXPECT_EQ(last.size(), 4096u);
    } else {
      // A message that is too long is dropped, not cut to fit.
      EXPECT_TRUE(rlog.empty());
    }
    // Takes the overflow report off the console; otherwise the check for no errors at the end of
    // this test would find it.
    console_lines();
    object_free(b);
  }
  // A small dynamic stack skips only the message that does not fit.
  t_binbuf *b = from_text("r 1 2 3; r 4");
  rlog.clear();
  // With room for 2 atoms, "1 2 3" is skipped and "4" fits.
  binbuf_eval_dynamic(b, 0, nullptr, nullptr, 2);
  EXPECT_EQ(joined(rlog), "int 4");
  console_lines();
  // The default dynamic stack holds the longest message, allocated past 256.
  t_binbuf *big = binbuf_new();
  binbuf_addsym(big, gensym("r"));
  std::vector<t_atom> many(600, F(0.5));
  binbuf_append(big, nullptr, 600, many.data());
  rlog.clear();
  // A size of 0 asks for the default.
  binbuf_eval_dynamic(big, 0, nullptr, nullptr, 0);
  ASSERT_EQ(rlog.size(), 1u);
  EXPECT_EQ(last.size(), 600u);
  EXPECT_TRUE(posted().errors.empty());
  object_free(big);
  object_free(b);
}

TEST_F(Eval, ABufferMayChangeOrFreeItselfWhileEvaluated) {
  std::vector<std::string> rlog;
  Receivers receivers;
  recorder *r = receivers.bind("r", &rlog);
  t_binbuf *b = from_text("r first; r 1 2 3 4 5 6 7 8; r last");
  std::function<void(recorder *, t_symbol *, t_qor_int, t_atom *)> hook = [&](recorder *, t_symbol *s,
                                                                                t_qor_int, t_atom *) {
    // gensym gives the same pointer for the same name, so comparing pointers is enough.
    if (s == gensym("first")) {
      binbuf_clear(b);
      t_atom other[] = {S("other"), S("words")};
      binbuf_set(b, nullptr, 2, other);
    }
  };
  r->hook = &hook;
  binbuf_eval(b, 0, nullptr, nullptr);
  // The evaluation goes on with the contents it started with; the new words are only seen in the
  // buffer afterwards.
  EXPECT_EQ(joined(rlog), "first|list 1 2 3 4 5 6 7 8|last");
  EXPECT_EQ(contents_text(b), "other words");

  // Freed by its first message.
  rlog.clear();
  t_binbuf *doomed = from_text("r first; r last");
  hook = [&](recorder *, t_symbol *s, t_qor_int, t_atom *) {
    // Only "first" matches, so the buffer is freed once. The test must not use or free doomed
    // after the evaluation.
    if (s == gensym("first")) object_free(doomed);
  };
  binbuf_eval(doomed, 0, nullptr, nullptr);
  EXPECT_EQ(joined(rlog), "first|last");
  // hook is declared after receivers and is destroyed before them, so the recorder must not keep
  // pointing at it.
  r->hook = nullptr;
  object_free(b);
}

TEST_F(Eval, NestedEvaluations) {
  std::vector<std::string> rlog;
  Receivers receivers;
  recorder *r = receivers.bind("r", &rlog);
  t_binbuf *b = from_text("r $1");
  std::function<void(recorder *, t_symbol *, t_qor_int, t_atom *)> hook = [&](recorder *, t_symbol *,
                                                                                t_qor_int ac, t_atom *av) {
    if (ac == 0 && av == nullptr) return;
    t_qor_int depth = av[0].a_w.w_long;
    // Each message evaluates the same buffer again, one level deeper, from inside the delivery of
    // the one before. Depth 200 starts no further call, which gives exactly 200 messages.
    if (depth < 200) {
      t_atom next = L(depth + 1);
      binbuf_eval(b, 1, &next, nullptr);
    }
  };
  r->hook = &hook;
  t_atom first = L(1);
  binbuf_eval(b, 1, &first, nullptr);
  r->hook = nullptr;
  ASSERT_EQ(rlog.size(), 200u);
  // The recorder logs a message before it runs the hook, so the outermost evaluation comes first
  // in the log.
  EXPECT_EQ(rlog.front(), "int 1");
  EXPECT_EQ(rlog.back(), "int 200");
  object_free(b);
}

TEST_F(Eval, ThreadsEvaluateTheirOwnBuffers) {
  constexpr int kThreads = 4;
  std::vector<std::string> logs[kThreads];
  Receivers receivers;
  // All names are bound before a thread starts, and each thread writes only to its own log, so the
  // logs need no lock.
  for (int t = 0; t < kThreads; t++) receivers.bind(("rt" + std::to_string(t)).c_str(), &logs[t]);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([t] {
      std::string name = "rt" + std::to_string(t);
      for (int i = 0; i < 100; i++) {
        // For thread 2 and i 17 the text is "rt2 set $0-x $1; rt2 17": two messages a round, 200
        // in each log.
        t_binbuf *b = from_text(name + " set $0-x $1; " + name + " " + std::to_string(i));
        t_atom arg = L(t);
        binbuf_eval(b, 1, &arg, nullptr);
        object_free(b);
      }
    });
  // The logs may be read only after the threads that fill them have ended.
  for (auto &th : threads) th.join();
  std::set<std::string> unique;
  for (int t = 0; t < kThreads; t++) {
    ASSERT_EQ(logs[t].size(), 200u);
    EXPECT_EQ(logs[t][199], "int 99");
    // Even entries are the "set" lines that carry $0; odd ones are the plain counters.
    for (int i = 0; i < 200; i += 2) unique.insert(logs[t][i]);
  }
  // Every evaluation drew its own $0.
  EXPECT_EQ(unique.size(), 400u);
}

TEST_F(Eval, DamagedStorageEndsTheWalk) {
  std::vector<std::string> rlog;
  Receivers receivers;
  receivers.bind("r", &rlog);
  t_binbuf *b = from_text("r 1; r 2");
  // Values said to lie beyond the block.
  EXPECT_EQ(eval(b->b_storage, 1000, 0, nullptr, nullptr), nullptr);
  // The offset is refused before anything is sent, so not even the first message gets out.
  EXPECT_TRUE(rlog.empty());
  EXPECT_EQ(posted().errors, std::vector<std::string>{"eval: damaged message buffer"});
  EXPECT_EQ(eval(nullptr, 4, 0, nullptr, nullptr), nullptr);
  // The real offset works.
  eval(b->b_storage, b->b_valueoffset, 0, nullptr, nullptr);
  // The refused call left the storage as it was: the same block still gives both messages.
  EXPECT_EQ(joined(rlog), "int 1|int 2");
  object_free(b);
}

TEST_F(Eval, TheCallsWithFixedArguments) {
  std::vector<std::string> rlog;
  Receivers receivers;
  receivers.bind("r", &rlog);
  t_binbuf *b = from_text("r $1 $2");
  binbuf_bang(b);
  binbuf_int(b, 4);
  binbuf_float(b, 0.5);
  binbuf_fixfix(b, 1, 2);
  // These calls do not pad. bang supplies no argument, int and float supply $1 only, and fixfix
  // supplies both; a dollar without an argument stays as written.
  EXPECT_EQ(joined(rlog), "$1 $2|list 4 $2|list 0.5 $2|list 1 2");
  console_lines();
  object_free(b);
}

TEST_F(Eval, LoadEvaluatesAndFreesTheBuffer) {
  std::vector<std::string> rlog;
  Receivers receivers;
  recorder *r = receivers.bind("r", &rlog);
  t_binbuf *b = from_text("r made $1");
  // The atoms count from $0 here: 1000 stands for $0 and "arg" is $1.
  t_atom args[] = {L(1000), S("arg")};
  // The result is that of the last message, r. The buffer is gone after this call, so there is no
  // object_free for it.
  EXPECT_EQ(binbuf_binload(b, "patch.txt", 2, args), r);
  EXPECT_EQ(joined(rlog), "made arg");
}

// ---- Plain atoms ------------------------------------------------------------------

class Aeval : public BinbufTest {};

TEST_F(Aeval, BoxTextPlaceholdersAndErrors) {
  std::vector<std::string> rlog;
  std::vector<t_atom> last;
  Receivers receivers;
  recorder *r = receivers.bind("r", &rlog);
  r->last = &last;
  t_atom atoms[] = {S("r"), S("set"), S("#i3"), S("#f2x"), S("#i0"), S("#x1"), T(A_SEMI),
                    S("r"), S("a"),   T(A_DOLLAR, 3), T(A_SEMI),
                    S("r"), S("b"),   T(A_DOLLSYM), T(A_SEMI),
                    S("r"), O(r),     T(A_SEMI),
                    S("r"), S("c"),   T(A_DOLLAR, 1)};
  // T(A_DOLLSYM) leaves the symbol unset, so it is filled in by position; the index must follow if
  // atoms are added before it.
  atoms[13].a_w.w_sym = gensym("4-x");
  t_atom args[] = {L(0), S("one")};
  aeval(21, atoms, 1, args, nullptr);
  // The count of 1 leaves out $0, so $1 is "one" while $3 and 4-x are out of range and stay as
  // written. The message with the object is dropped, and those after it still go out.
  EXPECT_EQ(joined(rlog), "set 0 0 #i0 #x1|a $3|b 4-x|c one");
  EXPECT_EQ(posted().errors, (std::vector<std::string>{"\"$\" variable out of range (3)",
                                                      "\"$\" symbol variable out of range", "bad argument (4)"}));
  // The long and float of the placeholders.
  aeval(7, atoms, 1, args, nullptr);
  // Only the first seven atoms were run again, because last holds just the latest message. Both
  // zeros print as "0" in the log, so their types are checked here.
  ASSERT_EQ(last.size(), 4u);
  EXPECT_EQ(last[0].a_type, A_INT);
  EXPECT_EQ(last[1].a_type, A_FLOAT);
}

TEST_F(Aeval, LongMessagesAreAllocated) {
  std::vector<std::string> rlog;
  std::vector<t_atom> last;
  Receivers receivers;
  receivers.bind("r", &rlog)->last = &last;
  std::vector<t_atom> atoms(1, S("r"));
  for (int i = 0; i < 1000; i++) atoms.push_back(L(i));
  aeval((t_qor_int)atoms.size(), atoms.data(), 0, nullptr, nullptr);
  // The atoms number 1001 with the receiver's name, of which 1000 reach r.
  ASSERT_EQ(last.size(), 1000u);
  EXPECT_EQ(last[999].a_w.w_long, 999);
  EXPECT_TRUE(posted().errors.empty());
}

// ---- Helpers --------------------------------------------------------------------------

TEST(EvalHelpers, Getdollsym) {
  // The counts in the rows leave out atom 0. With n 3, "1-foo" takes the 5, "2" the 2.5 and "4"
  // nothing; a name without a leading number gives null.
  t_atom args[] = {L(1234), L(5), F(2.5), S("abc")};
  struct Case {
    const char *name;
    t_qor_int n;
    const char *out;  // null: none
  } cases[] = {{"1-foo", 3, "5-foo"}, {"1-foo", 0, nullptr}, {"x", 3, nullptr},  {"4", 3, nullptr},
               {"0-x", 3, "1234-x"},  {"2", 3, "2.50"},      {"3-", 3, "abc-"},  {"", 3, nullptr}};
  for (auto &c : cases) {
    t_symbol *s = getdollsym(gensym(c.name), c.n, args);
    if (!c.out) EXPECT_EQ(s, nullptr) << c.name;
    else EXPECT_EQ(s, gensym(c.out)) << c.name;
  }
  EXPECT_EQ(getdollsym(nullptr, 3, args), nullptr);
  // The name is bounded.
  std::string longname(2000, 'z');
  t_atom big[] = {L(0), S(longname.c_str())};
  t_symbol *s = getdollsym(gensym("1-tail"), 1, big);
  ASSERT_NE(s, nullptr);
  // The 2000 letters and "-tail" are cut to 1023 characters, still ending in a zero.
  EXPECT_EQ(strlen(s->s_name), 1023u);
}

// Only "#" followed by exactly one digit counts; "#12", a bare "#" and atoms that are not symbols
// give 0.
TEST(EvalHelpers, Ispound) {
  struct Case {
    t_atom a;
    t_qor_int pound;
  } cases[] = {{S("#1"), 1}, {S("#0"), 1}, {S("#"), 0}, {S("#12"), 0}, {S("#a"), 0}, {S("1"), 0}, {L(1), 0}};
  for (auto &c : cases) EXPECT_EQ(ispound(&c.a), c.pound) << atom_text(c.a);
  EXPECT_EQ(ispound(nullptr), 0);
}

// vfun_target returns nothing, so it leaves what it was called with here for the test to read.
std::string s_vfun_seen;
void vfun_target(void *obj, void *x, t_qor_int n, t_atom *atoms) {
  s_vfun_seen = std::string((const char *)obj) + "/" + (const char *)x + ": " + atoms_text(n, atoms);
}

TEST(EvalHelpers, Vfun) {
  // The letters take the arguments in turn: l the 3, f the 0.25, s the symbol q. The "?" adds no
  // atom, so the target gets three.
  vfun((void *)"obj", dispatch_test::M(vfun_target), (void *)"x", "lfs?", 3, 0.25, gensym("q"));
  EXPECT_EQ(s_vfun_seen, "obj/x: 3 0.25 q");
}

}  // namespace
