// The if box: inlets and outlets from its text, the condition over the
// slots, the then- and else-messages with the slots as dollar arguments.
#include "internals/ifthen.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/console_capture.h"
#include "internals/builtin_operators.h"
#include "internals/operators_support.h"
#include "operators_fixture.h"

namespace {

using bench_fixture::Wired;
using console_capture::console_texts;
using strings = std::vector<std::string>;

using atom_build::L;
using atom_build::S;

// An if box from the words of the text; whole numbers become longs, as in
// a box.
void *if_box(const std::string &text) {
  std::vector<t_atom> av;
  for (const std::string &w : bench_fixture::words(text)) {
    char *end = nullptr;
    const long n = strtol(w.c_str(), &end, 10);
    // A word becomes a long only if strtol consumed at least one character and reached its end.
    // "5" does; "$i1" stops at once and "2.5" stops at the point, so both stay symbols.
    av.push_back(end && end != w.c_str() && !*end ? L(n) : S(w.c_str()));
  }
  return ifthen_new(gensym("if"), (long)av.size(), av.data());
}

TEST(IfthenTest, ThenAndElseToTheirOutlets) {
  Wired gt(if_box("$i1 > 5 then bang"));
  ASSERT_TRUE(gt);
  EXPECT_EQ(gt.inlets(), 1);
  EXPECT_EQ(gt.outlets(), 1);
  gt.i(7);
  // The condition is false and there is no else-message, so nothing is sent.
  gt.i(3);
  EXPECT_EQ(gt.take(), (strings{"0:bang"}));

  Wired eq(if_box("$i1 == $i2 then 1 else out2 0"));
  ASSERT_TRUE(eq);
  EXPECT_EQ(eq.inlets(), 2);
  EXPECT_EQ(eq.outlets(), 2);
  // The right inlet only stores its value. The two messages to the left inlet then evaluate 4 == 4
  // and 5 == 4, the second answering at the outlet named by out2.
  eq.i(4, 1);
  eq.i(4);
  eq.i(5);
  EXPECT_EQ(eq.take(), (strings{"0:int 1", "1:int 0"}));
}

TEST(IfthenTest, MessagesTakeTheSlotsAsArguments) {
  Wired w(if_box("$f1 > 0 then set $f1 $i2"));
  ASSERT_TRUE(w);
  ASSERT_EQ(w.inlets(), 2);
  // The second slot has had no input yet, so $i2 gives 0.
  w.f(0.5);
  w.f(2.7, 1);  // the second inlet is an int inlet, typed by the message
  // The integer is taken by the float inlet, and 2.7 was stored as 2, hence "set 2 2". The later
  // -1 fails the condition and sends nothing.
  w.i(2);
  w.f(-1);
  EXPECT_EQ(w.take(), (strings{"0:set 0.5 0", "0:set 2 2"}));

  // A float into an int slot is truncated.
  Wired t(if_box("$i1 then $i1"));
  t.f(2.7);
  EXPECT_EQ(t.take(), (strings{"0:int 2"}));

  // set stores without evaluating; bang evaluates.
  Wired s(if_box("$i1 < $i2 then $i2 $i1"));
  s.msg("set", {L(1), L(9)});
  EXPECT_TRUE(s.take().empty());
  s.bang();
  // A message that begins with a number goes out as a list, in the order of the text and not of
  // the slots.
  EXPECT_EQ(s.take(), (strings{"0:list 9 1"}));
}

TEST(IfthenTest, SendByName) {
  std::vector<bench_fixture::Arrival> log;
  auto *dest = (bench_fixture::sink *)object_alloc(bench_fixture::sink_class());
  dest->log = &log;
  dest->index = 0;
  // Binding the sink to the symbol is what lets send find it; its log then records what arrives.
  gensym("ifthen_test_foo")->s_thing = &dest->ob;

  Wired w(if_box("$i1 then send ifthen_test_foo bar $i1"));
  ASSERT_TRUE(w);
  // The only message goes to a named receiver, so no outlet is made.
  EXPECT_EQ(w.outlets(), 0);
  w.i(3);
  w.i(0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "bar 3");

  // An else-message to an outlet makes the outlet.
  Wired e(if_box("$i1 then send ifthen_test_foo yes else no"));
  EXPECT_EQ(e.outlets(), 1);
  e.i(0);
  EXPECT_EQ(e.take(), (strings{"0:no"}));

  // The name is unbound before the receiver is freed, so the symbol is not left pointing at it.
  gensym("ifthen_test_foo")->s_thing = nullptr;
  object_free(dest);
}

TEST(IfthenTest, TruthOfTheResult) {
  struct Case {
    const char *text;
    double in;
    bool as_float;
    std::string want;
  };
  const Case cases[] = {
      {"$f1 then 1 else 0", 0.0, true, "0:int 0"},
      {"$f1 then 1 else 0", -0.0, true, "0:int 0"},
      {"$f1 then 1 else 0", 0.25, true, "0:int 1"},
      {"$i1 then 1 else 0", -1, false, "0:int 1"},
      {"$i1 * 2.5 then 1 else 0", 0, false, "0:int 0"},
  };
  for (const Case &c : cases) {
    Wired w(if_box(c.text));
    ASSERT_TRUE(w) << c.text;
    // A float result is tested against zero without cutting: 0.25 is true and negative zero false.
    // The integer 0 times 2.5 gives 0.0, which is false too.
    c.as_float ? w.f(c.in) : w.i((t_qor_int)c.in);
    EXPECT_EQ(w.take(), strings{c.want}) << c.text << " " << c.in;
  }
}

TEST(IfthenTest, CreationAndTypeErrors) {
  console_texts();
  EXPECT_EQ(if_box("$i1 > 0 else bang"), nullptr);
  EXPECT_EQ(if_box("then bang"), nullptr);
  // A text without "then" and one without a condition in front of it give the same line.
  EXPECT_EQ(console_texts(), (strings{"if: missing then", "if: missing then"}));
  EXPECT_EQ(if_box("$i1 > then bang"), nullptr);
  strings lines = console_texts();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bad expression $i1 > ");

  Wired w(if_box("$i1 then $s2"));
  ASSERT_TRUE(w);
  // A slot named only in the message still makes an inlet.
  EXPECT_EQ(w.inlets(), 2);
  w.msg("set", {S("x"), L(3)});
  // The lines give the slot counted from 0, the type the box wants and the type that came in. One
  // conflict does not stop the check of the next slot.
  EXPECT_EQ(console_texts(), (strings{"type conflict, 0, if 1, in 3", "type conflict, 1, if 3, in 1"}));
  // The conflicting set left no usable symbol to test with, so the right inlet gets one before the
  // left inlet triggers.
  w.msg("symbol", {S("hello")}, 1);
  w.i(1);
  EXPECT_EQ(w.take(), (strings{"0:hello"}));
}

TEST(IfthenTest, AssistTexts) {
  Wired w(if_box("$i1 then 1 else out2 2"));
  // The first number picks the side, 1 for inlets and 2 for outlets; the second is the index on
  // that side.
  EXPECT_EQ(bench_fixture::assist(w.get(), 1, 0), "int = $i1, float = $f1");
  EXPECT_EQ(bench_fixture::assist(w.get(), 2, 0), " Message Following \"then\" or \"else\"");
  EXPECT_EQ(bench_fixture::assist(w.get(), 2, 1), " Message if \"out2\" Follows then or else");
}

}  // namespace
