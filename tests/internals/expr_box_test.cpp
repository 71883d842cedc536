// The expr box: inlets made from the slots, storing and evaluating, the
// default list handling and the messages of mismatched slots.
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "internals/builtin_operators.h"
#include "internals/expr.h"
#include "internals/operators_support.h"
#include "operators_fixture.h"

namespace {

using bench_fixture::Wired;
using console_capture::console_texts;
using strings = std::vector<std::string>;

using atom_build::F;
using atom_build::L;
using atom_build::S;
using bench_fixture::assist;
using bench_fixture::symbol_atoms;

// An expr box from the words of the text.
void *expr_box(const std::string &text) {
  // Kept in a local so that the atoms outlive the constructor call. The result is null when the
  // expression cannot be compiled, as CreationErrors checks.
  std::vector<t_atom> av = symbol_atoms(text);
  return c_expr_new(gensym("expr"), (long)av.size(), av.data());
}

TEST(ExprBoxTest, InletsStoreTheLeftEvaluates) {
  Wired add(expr_box("$i1 + $i2"));
  ASSERT_EQ(add.inlets(), 2);
  ASSERT_EQ(add.outlets(), 1);
  // The right inlet only stores, so nothing comes out. The 4 on the left then gives 3 + 4 = 7, and
  // the bang repeats it from the stored values. At the end 2.9 is stored as 2 and 1.5 becomes 1,
  // giving 3.
  add.i(3, 1);
  EXPECT_TRUE(add.take().empty());
  add.i(4);
  add.bang();
  add.f(2.9, 1);  // truncated into the int slot
  add.f(1.5);
  EXPECT_EQ(add.take(), (strings{"0:int 7", "0:int 7", "0:int 3"}));

  // The slot's type decides the result's type, not the incoming number's. With $f1 the int 2 gives
  // float 4; with $i1 the float 1.5 is cut to 1 and gives int 2.
  Wired twice_f(expr_box("$f1 * 2"));
  twice_f.f(1.5);
  twice_f.i(2);
  Wired twice_i(expr_box("$i1 * 2"));
  twice_i.f(1.5);
  EXPECT_EQ(twice_f.take(), (strings{"0:float 3", "0:float 4"}));
  EXPECT_EQ(twice_i.take(), (strings{"0:int 2"}));

  // The list's second element goes to the second inlet first.
  Wired sub(expr_box("$i1 - $i2"));
  // The left element comes last and triggers the evaluation, so it sees both values: 1 - 2 = -1.
  sub.list({L(1), L(2)});
  EXPECT_EQ(sub.take(), (strings{"0:int -1"}));

  // A float slot makes a float inlet, which converts ints.
  Wired mixed(expr_box("$i1 + $f2"));
  mixed.i(2, 1);
  mixed.i(1);
  EXPECT_EQ(mixed.take(), (strings{"0:float 3"}));
}

TEST(ExprBoxTest, UnreferencedSlotsGetInletsThatIgnoreNumbers) {
  Wired w(expr_box("$i1 + $i3"));
  // The highest slot number sets the inlet count, so $i3 makes three even though slot 2 is unused.
  // The 100 sent there has no effect: 1 + 5 = 6.
  ASSERT_EQ(w.inlets(), 3);
  w.i(100, 1);
  w.i(5, 2);
  w.i(1);
  EXPECT_EQ(w.take(), (strings{"0:int 6"}));
  console_texts();
  w.msg("ft1", {F(2.0)});
  w.msg("sm1", {S("x")});
  EXPECT_TRUE(console_texts().empty());
}

TEST(ExprBoxTest, SymbolSlots) {
  Wired w(expr_box("$i1 + size(\"$s2\")"));
  ASSERT_EQ(w.inlets(), 2);
  // A table that does not exist has size 0, so the sum is 5 + 0.
  w.msg("symbol", {S("no_such_table")}, 1);
  w.i(5);
  EXPECT_EQ(w.take(), (strings{"0:int 5"}));
  console_texts();
  // The number in these messages counts from 0 and the one in the console texts from 1, so sm1 is
  // reported as inlet 2.
  w.msg("sm1", {L(3)});
  w.msg("in1", {L(3)});
  w.msg("ft1", {F(3)});
  w.msg("sm2", {S("x")});  // no such slot: ignored
  EXPECT_EQ(console_texts(), (strings{"list: inlet 2 expects a symbol", "expr_integer: bad type for inlet 2",
                                      "expr_flt: bad type for inlet 2"}));

  Wired plain(expr_box("$i1 + $i2"));
  plain.msg("sm1", {S("x")});
  EXPECT_EQ(console_texts(), (strings{"expr: list: bad type for inlet 2"}));

  // A table slot that holds no symbol yet.
  Wired table(expr_box("$s1[0]"));
  ASSERT_TRUE(table);
  // Evaluating without a table name reports an error and sends nothing.
  table.bang();
  EXPECT_EQ(console_texts(), (strings{"no string for inlet 1"}));
  EXPECT_TRUE(table.take().empty());
}

TEST(ExprBoxTest, MessagesNumberedNineReachNoSlot) {
  Wired w(expr_box("$i1"));
  console_texts();
  // Before the left inlet has had a number, these three pass silently. After the 4 has been
  // evaluated the same messages are reported, for inlet 10 because the texts count from 1. Neither
  // round produces output, so the 4 stays the only result.
  w.msg("in9", {L(1)});
  w.msg("ft9", {F(1)});
  w.msg("sm9", {S("a")});
  EXPECT_TRUE(console_texts().empty());
  w.i(4);
  w.msg("in9", {L(1)});
  w.msg("ft9", {F(1)});
  w.msg("sm9", {S("a")});
  EXPECT_EQ(console_texts(), (strings{"expr_integer: bad type for inlet 10", "expr_flt: bad type for inlet 10",
                                      "expr: list: bad type for inlet 10"}));
  EXPECT_EQ(w.take(), (strings{"0:int 4"}));
}

TEST(ExprBoxTest, CreationErrors) {
  console_texts();
  EXPECT_EQ(c_expr_new(gensym("expr"), 0, nullptr), nullptr);
  EXPECT_EQ(console_texts(), (strings{"missing an expression"}));
  // A broken expression gives no object and two console lines, the error and then the part of the
  // expression concerned.
  EXPECT_EQ(expr_box("1 +"), nullptr);
  EXPECT_EQ(console_texts(), (strings{"missing operand", "+ "}));
  // A signal slot gets no inlet.
  Wired sig(expr_box("$i1 + $~2"));
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig.inlets(), 1);
  EXPECT_EQ(console_texts(), (strings{"bad type (14) inlet = 1"}));
}

TEST(ExprBoxTest, AssistTexts) {
  Wired w(expr_box("$i1 + $i2"));
  EXPECT_EQ(assist(w.get(), 1, 0), " Evaluate Expression, int $i1, float $f1, table $s1");
  EXPECT_EQ(assist(w.get(), 1, 1), "int $i2, float $f2, table $s2");
  EXPECT_EQ(assist(w.get(), 2, 0), " Expression Result");
  // Starts at a value the reply does not use, so the 1 must come from inletinfo. It marks the
  // second inlet as one that stores without triggering output.
  char cold = -1;
  object_method(w.get(), gensym("inletinfo"), nullptr, (long)1, &cold);
  EXPECT_EQ(cold, 1);
}

}  // namespace
