// Number objects: storing, accumulating, magnitudes, change detection, the
// random generator, swapping and bangbang's right-to-left bangs.
#include "internals/numbers.h"

#include <stdint.h>

#include "core/console_capture.h"
#include "core/runtime/random.h"
#include "internals/builtin_operators.h"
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
using bench_fixture::make;

// A receiver bound to a name, for "send".
struct Bound {
  // The sink holds a pointer to this vector, so a Bound has to stay where it was made.
  std::vector<bench_fixture::Arrival> log;
  bench_fixture::sink *x;
  t_symbol *name;
  explicit Bound(const char *n) : name(gensym(n)) {
    x = (bench_fixture::sink *)object_alloc(bench_fixture::sink_class());
    x->log = &log;
    x->index = 0;
    name->s_thing = &x->ob;
  }
  ~Bound() {
    // The name is released before the sink is freed, so that no "send" can reach freed memory
    // through it.
    name->s_thing = nullptr;
    object_free(x);
  }
  // Returns what arrived since the last call and empties the log, so each expectation covers only
  // the messages just before it.
  strings take() {
    strings out;
    for (auto &a : log) out.push_back(a.text);
    log.clear();
    return out;
  }
};

TEST(NumbersTest, IntAndFloatStoreAndSend) {
  Wired i(integer_new(7));
  ASSERT_EQ(i.inlets(), 2);
  i.bang();
  i.f(3.9);
  i.f(-3.9);
  i.i(5, 1);  // stored, no output
  i.msg("set", {L(8)});
  // Both signs are cut toward zero: 3.9 gives 3 and -3.9 gives -3. The right inlet's 5 and the
  // "set" produce no output.
  EXPECT_EQ(i.take(), (strings{"0:int 7", "0:int 3", "0:int -3"}));
  i.bang();
  i.f(1e12);
  // 1e12 does not fit an int and is held at the largest 32-bit value.
  EXPECT_EQ(i.take(), (strings{"0:int 8", "0:int 2147483647"}));

  Wired f(real_new(0.5));
  f.bang();
  f.i(2);
  f.f(0.25, 1);  // the right inlet stores
  f.i(3, 1);
  f.bang();
  f.msg("set", {F(1.5)});
  f.bang();
  // 0.25 never appears, because it was only stored and then overwritten by 3 before the next bang.
  // Ints are stored and sent as floats.
  EXPECT_EQ(f.take(), (strings{"0:float 0.5", "0:float 2", "0:float 3", "0:float 1.5"}));
  EXPECT_EQ(assist(f.get(), 1, 0), " bang Outputs Value, int Sets and Outputs Value");
  EXPECT_EQ(assist(i.get(), 1, 1), " Set Value Without Output");
  EXPECT_EQ(assist(i.get(), 2, 0), " Value");
}

TEST(NumbersTest, SendGoesToTheNamedObject) {
  // Reading the console empties it, so messages left by earlier tests do not count in the check
  // below.
  console_texts();
  Bound dest("numbers_test_dest");
  Wired i(integer_new(4));
  i.msg("send", {S("numbers_test_dest")});
  // A value after the name is stored first and then sent, so the object now holds 9.
  i.msg("send", {S("numbers_test_dest"), L(9)});
  EXPECT_EQ(dest.take(), (strings{"int 4", "int 9"}));
  i.msg("send", {S("numbers_test_nobody"), L(1)});  // skipped, value kept
  i.bang();
  // The send to an unbound name did not store its 1; the bang still gives 9.
  EXPECT_EQ(i.take(), (strings{"0:int 9"}));
  i.msg("send", {L(3)});
  i.msg("send");
  EXPECT_EQ(console_texts(), (strings{"missing or incorrect arguments to send", "missing or incorrect arguments to send"}));

  Wired f(real_new(0.0));
  f.msg("send", {S("numbers_test_dest"), L(2)});
  f.msg("send", {S("numbers_test_dest"), F(0.5)});
  f.msg("send", {S("numbers_test_dest"), S("x")});
  // A symbol in place of the value changes nothing, so the 0.5 already held is sent a second time.
  EXPECT_EQ(dest.take(), (strings{"float 2", "float 0.5", "float 0.5"}));
  EXPECT_TRUE(i.take().empty());
}

TEST(NumbersTest, AccumAddsMultipliesAndRounds) {
  Wired a(make(accumulate_new, "accum", {}));
  ASSERT_EQ(a.inlets(), 3);
  a.msg("set", {L(2)});
  // The multiplier inlet takes fractions even on an int accumulator, and works silently: 2 times
  // 0.5 leaves 1.
  a.f(0.5, 2);  // times 0.5: 1
  a.bang();
  a.f(-2.5);
  a.f(2.5);
  a.f(2.49);
  a.i(10);
  a.i(5, 1);  // plus 5
  a.f(1.5, 1);  // the int inlet truncates: plus 1
  a.bang();
  // Output is rounded with halves away from zero: -2.5 gives -3, 2.5 gives 3 and 2.49 gives 2.
  // After 10, the two additions are 5 and the truncated 1, which makes 16.
  EXPECT_EQ(a.take(), (strings{"0:int 1", "0:int -3", "0:int 3", "0:int 2", "0:int 10", "0:int 16"}));

  Wired fa(make(accumulate_new, "accum", {F(1.5)}));
  fa.bang();
  fa.f(0.25, 1);
  fa.f(2.0, 2);
  fa.bang();
  fa.i(3);
  // A float argument makes the whole accumulator float: 1.5 plus 0.25 is 1.75, and times 2 is 3.5.
  EXPECT_EQ(fa.take(), (strings{"0:float 1.5", "0:float 3.5", "0:float 3"}));

  Wired ia(make(accumulate_new, "accum", {L(4)}));
  ia.bang();
  EXPECT_EQ(ia.take(), (strings{"0:int 4"}));

  console_texts();
  // A symbol argument makes the constructor report an error and return null, so there is no object
  // to wire or free.
  EXPECT_EQ(make(accumulate_new, "accum", {S("foo")}), nullptr);
  EXPECT_EQ(console_texts(), (strings{"accum: bad input arg"}));
  EXPECT_EQ(assist(a.get(), 1, 2), " Multiplies Current Value by Input");
  EXPECT_EQ(assist(a.get(), 2, 0), " Accumulator Output");
}

TEST(NumbersTest, AbsSendsTheMagnitude) {
  struct Case {
    std::vector<t_atom> args;
    bool in_float;
    double in;
    std::string want;
  };
  // The argument's type, not its value, decides between int and float output. Int output cuts the
  // fraction, so -2.7 gives 2 and -0.5 gives 0. The smallest int has no positive counterpart in 32
  // bits and comes back unchanged, still negative.
  const Case cases[] = {
      {{}, false, -5, "0:int 5"},
      {{}, false, 5, "0:int 5"},
      {{}, false, INT32_MIN, "0:int -2147483648"},
      {{}, true, -2.7, "0:int 2"},
      {{L(3)}, true, -0.5, "0:int 0"},
      {{F(0)}, false, -5, "0:float 5"},
      {{F(0)}, true, -2.5, "0:float 2.5"},
      {{F(0)}, true, 1.25, "0:float 1.25"},
  };
  for (const Case &c : cases) {
    Wired w(make(absval_new, "abs", c.args));
    // The double holds any 32-bit int exactly, so the smallest int survives the cast.
    c.in_float ? w.f(c.in) : w.i((t_qor_int)c.in);
    EXPECT_EQ(w.take(), strings{c.want}) << c.in;
  }
}

TEST(NumbersTest, ChangeReportsChangesAndTransitions) {
  Wired c(make(change_new, "change", {}));
  ASSERT_EQ(c.outlets(), 3);
  c.i(1);
  // Outlet 1 reports a step from zero to non-zero and outlet 2 the step back. Either one fires
  // before the value leaves outlet 0.
  EXPECT_EQ(c.take(), (strings{"1:int 1", "0:int 1"}));
  c.i(1);
  EXPECT_EQ(c.take(), strings{});
  c.i(0);
  EXPECT_EQ(c.take(), (strings{"2:int 1", "0:int 0"}));
  c.i(5);
  EXPECT_EQ(c.take(), (strings{"1:int 1", "0:int 5"}));
  c.f(5.9);  // truncated: no change
  c.msg("set", {L(0)});
  EXPECT_EQ(c.take(), strings{});
  c.i(3);
  // "set" stored the 0 without output, so 3 counts as a step up from zero and outlet 1 fires
  // again.
  EXPECT_EQ(c.take(), (strings{"1:int 1", "0:int 3"}));

  Wired down(make(change_new, "change", {S("-")}));
  down.i(5);
  down.i(3);
  down.i(5);
  // In "-" mode outlet 0 sends -1 for a fall and nothing for a rise: 5 to 3 reports, 3 to 5 does
  // not. The zero transitions on outlet 1 work in this mode too.
  EXPECT_EQ(down.take(), (strings{"1:int 1", "0:int -1"}));
  down.msg("mode", {S("+")});
  down.i(7);
  down.i(6);
  down.msg("mode");
  down.i(8);
  // With "+", the rise to 7 sends 1 and the fall to 6 is silent. "mode" without an argument goes
  // back to sending plain values, hence 8.
  EXPECT_EQ(down.take(), (strings{"0:int 1", "0:int 8"}));

  Wired f(make(change_new, "change", {F(0.5), S("+")}));
  f.f(0.5);
  f.f(0.75);
  f.f(0.0);
  // The first 0.5 equals the creation argument and is no change. 0.75 is a rise; the drop to 0 is
  // silent on outlet 0 but fires outlet 2.
  EXPECT_EQ(f.take(), (strings{"0:int 1", "2:int 1"}));
  f.msg("mode", {S("other")});
  f.f(0.25);
  EXPECT_EQ(f.take(), (strings{"1:int 1", "0:float 0.25"}));
  EXPECT_EQ(assist(f.get(), 2, 2), " 1 for Logical Transition from Non-Zero to 0");
}

// The draws of a generator seeded with n, mapped to the range.
std::vector<t_qor_int> reference_draws(t_qor_int seed, t_qor_int range, int n) {
  // The generator starts from the negated seed, and its table and last value must carry over from
  // draw to draw.
  t_qor_int state = -seed, table[RAND_TABLE_SIZE] = {}, last = 0;
  std::vector<t_qor_int> out;
  for (int i = 0; i < n; i++) {
    t_qor_int v = ran1s(&state, table, &last);
    // Small ranges scale a value below 32767: with range 10, 16384 gives 163840 >> 15 = 5, and the
    // top value 32766 gives 9, so the range itself is never reached. Larger ranges take the
    // remainder.
    out.push_back(range >= 32767 ? v % range : (range * (v % 32767)) >> 15);
  }
  return out;
}

std::vector<t_qor_int> draws(Wired &w, int n) {
  for (int i = 0; i < n; i++) w.bang();
  std::vector<t_qor_int> out;
  for (auto &a : w.take_arrivals()) out.push_back((t_qor_int)a.value);
  return out;
}

TEST(NumbersTest, RandomIsSeededAndBounded) {
  Wired zero(random_new(0, 3));
  EXPECT_EQ(draws(zero, 20), std::vector<t_qor_int>(20, 0));

  // 32766 and 32767 lie on either side of the switch between the two mappings.
  for (t_qor_int range : {10, 32766, 32767, 100000, INT32_MAX}) {
    Wired a(random_new(range, 7)), b(random_new(range, -7));
    std::vector<t_qor_int> got = draws(a, 50);
    EXPECT_EQ(got, reference_draws(7, range, 50)) << range;
    // The sign of the seed does not matter: 7 and -7 give the same draws.
    EXPECT_EQ(draws(b, 50), got) << range;
    for (t_qor_int v : got) {
      EXPECT_GE(v, 0);
      EXPECT_LT(v, range);
    }
  }
  // A seed message restarts the sequence; the range follows the right inlet.
  Wired r(random_new(100000, 11));
  std::vector<t_qor_int> first = draws(r, 5);
  r.msg("seed", {L(11)});
  EXPECT_EQ(draws(r, 5), first);
  r.i(-4, 1);
  // A negative range acts like range 0, and each draw is 0.
  EXPECT_EQ(draws(r, 5), std::vector<t_qor_int>(5, 0));

  // Seeds from the clock differ from one box to the next.
  Wired c1(random_new(1000000, 0)), c2(random_new(1000000, 0));
  // With a million possible values, eight equal draws in a row by chance are practically ruled
  // out.
  EXPECT_NE(draws(c1, 8), draws(c2, 8));
  EXPECT_EQ(assist(r.get(), 1, 1), " Set the Random Number Range");
}

TEST(NumbersTest, SwapSendsCrosswise) {
  Wired s(make(swap_new, "swap", {}));
  s.i(3, 1);
  s.i(5);
  s.f(2.7);
  // The left value goes to the right outlet first, then the stored right value to the left one.
  // 2.7 is cut to 2.
  EXPECT_EQ(s.take(), (strings{"1:int 5", "0:int 3", "1:int 2", "0:int 3"}));

  Wired fs(make(fswap_new, "fswap", {F(1.5)}));
  fs.f(2.7);
  fs.i(4, 1);
  fs.bang();
  // 2.7 is kept in single precision, which is why it prints as 2.70000005. The bang sends it again
  // with the new right value 4.
  EXPECT_EQ(fs.take(), (strings{"1:float 2.70000005", "0:float 1.5", "1:float 2.70000005", "0:float 4"}));

  console_texts();
  Wired many(make(swap_new, "swap", {L(1), L(2)}));
  EXPECT_EQ(console_texts(), (strings{"swap: too many arguments"}));
  many.bang();
  // The extra argument is reported but the object is still made, with the first argument as its
  // right value.
  EXPECT_EQ(many.take(), (strings{"1:int 0", "0:int 1"}));
  EXPECT_EQ(assist(s.get(), 2, 0), " Value From Right Inlet");
}

TEST(NumbersTest, BangbangBangsRightToLeft) {
  Wired b(bangbang_new(0));
  ASSERT_EQ(b.outlets(), 2);
  Wired big(bangbang_new(50));
  // 0 outlets asked for gives two, and 50 is cut to the maximum.
  EXPECT_EQ(big.outlets(), BANGBANG_MAXOUTLETS);
  Wired three(bangbang_new(3));
  three.i(1);
  EXPECT_EQ(three.take(), (strings{"2:bang", "1:bang", "0:bang"}));
  three.f(1.5);
  three.msg("foo", {L(1)});
  three.list({S("a"), S("b")});
  // Three messages times three outlets: the content is ignored and each outlet sends one bang per
  // message.
  EXPECT_EQ(three.take().size(), 9u);
  EXPECT_EQ(assist(three.get(), 2, 2), "First bang Output");
  EXPECT_EQ(assist(three.get(), 2, 1), "bang Output After Right Outlet");
  EXPECT_EQ(assist(three.get(), 2, 0), "Last bang Output");
}

}  // namespace
