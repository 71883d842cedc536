// Operator objects: every operator against a reference written with explicit
// 32-bit wrap-around (64-bit arithmetic cut to uint32) and against C's double
// arithmetic, then creation, inlets, lists and the texts they answer.
#include "internals/operators.h"

#include <math.h>
#include <stdint.h>

#include <functional>

#include "core/console_capture.h"
#include "core/objects/objectfile.h"
#include "internals/builtin_operators.h"
#include "internals/operators_support.h"
#include "operators_fixture.h"

namespace {

using bench_fixture::Arrival;
using bench_fixture::Wired;
using console_capture::console_texts;

using ctor = void *(*)(t_symbol *, long, t_atom *);

using atom_build::F;
using atom_build::L;
using atom_build::S;
using bench_fixture::make;

// The reference: 64-bit arithmetic, cut to 32 bits.
int32_t cut(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

// One integer operator. The reference receives the right operand as the object stores it, not as
// it was sent, so the "/" and "%" references never see a divisor of 0.
struct IntCase {
  const char *name;
  ctor fn;
  std::function<int32_t(int32_t, int32_t)> ref;
  bool divides;  // a right operand of 0 is stored as 1
};

// Widening to 64 bits keeps the references defined where 32-bit arithmetic would overflow:
// INT32_MIN / -1 is 2147483648 in 64 bits, and the cut brings it back to INT32_MIN. Shift counts
// are masked with 31, and the left shift works on unsigned bits so that negative operands are
// defined too.
const std::vector<IntCase> &int_cases() {
  static const std::vector<IntCase> cases = {
      {"+", plus_new, [](int32_t a, int32_t b) { return cut((int64_t)a + b); }, false},
      {"-", minus_new, [](int32_t a, int32_t b) { return cut((int64_t)a - b); }, false},
      {"*", thymes_new, [](int32_t a, int32_t b) { return cut((int64_t)a * b); }, false},
      {"/", div_new, [](int32_t a, int32_t b) { return cut((int64_t)a / b); }, true},
      {"%", pc_new, [](int32_t a, int32_t b) { return cut((int64_t)a % b); }, true},
      {">", gt_new, [](int32_t a, int32_t b) { return (int32_t)(a > b); }, false},
      {">=", ge_new, [](int32_t a, int32_t b) { return (int32_t)(a >= b); }, false},
      {"<", lt_new, [](int32_t a, int32_t b) { return (int32_t)(a < b); }, false},
      {"<=", le_new, [](int32_t a, int32_t b) { return (int32_t)(a <= b); }, false},
      {"==", ee_new, [](int32_t a, int32_t b) { return (int32_t)(a == b); }, false},
      {"!=", ne_new, [](int32_t a, int32_t b) { return (int32_t)(a != b); }, false},
      {"&", ba_new, [](int32_t a, int32_t b) { return a & b; }, false},
      {"|", bo_new, [](int32_t a, int32_t b) { return a | b; }, false},
      {"&&", la_new, [](int32_t a, int32_t b) { return (int32_t)(a != 0 && b != 0); }, false},
      {"||", lo_new, [](int32_t a, int32_t b) { return (int32_t)(a != 0 || b != 0); }, false},
      {"<<", ls_new, [](int32_t a, int32_t b) { return cut((int64_t)((uint64_t)(uint32_t)a << (b & 31))); }, false},
      {">>", rs_new, [](int32_t a, int32_t b) { return cut((int64_t)a >> (b & 31)); }, false},
  };
  return cases;
}

// The values sit on the edges: both ends of the 32-bit range for wrap-around, 31 to 33 and 63 to
// 64 for shift counts around multiples of 32, and both signs for the rounding of division and
// modulo.
const int32_t kInts[] = {0, 1, -1, 2, -2, 3, 7, -7, -8, 31, 32, 33, 63, 64, 65535, -65536,
                         1000003, 0x55555555, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};

// Runs all pairs from kInts through one object per operator. The right operand is sent once and
// must survive the whole inner loop, so an object that lost it after a calculation would fail on
// the second left operand.
TEST(OperatorsTest, IntegerOperatorsMatchWrappedArithmetic) {
  for (const IntCase &c : int_cases()) {
    Wired w(make(c.fn, c.name, {}));
    ASSERT_TRUE(w) << c.name;
    ASSERT_EQ(w.inlets(), 2) << c.name;
    ASSERT_EQ(w.outlets(), 1) << c.name;
    for (int32_t r : kInts) {
      w.i(r, 1);
      EXPECT_TRUE(w.take().empty()) << c.name << ": the right inlet is cold";
      // Mirrors the object's rule for divisors: after a right operand of 0, 7 / 0 is expected to
      // give 7 / 1 = 7 and 7 % 0 to give 7 % 1 = 0.
      const int32_t stored = c.divides && r == 0 ? 1 : r;
      for (int32_t l : kInts) {
        w.i(l);
        // Taking the arrivals also empties the log, which is why exactly one is expected in each
        // round.
        std::vector<Arrival> got = w.take_arrivals();
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].text, "int " + std::to_string(c.ref(l, stored))) << l << " " << c.name << " " << r;
      }
    }
  }
}

// One operator with a float twin. When float_result is false the twin compares doubles but sends
// the 0 or 1 as an int message.
struct FloatCase {
  const char *name;
  ctor fn;
  std::function<double(double, double)> ref;
  bool float_result;
};

// Bitwise, logical and shift operators are absent because they refuse a float argument. The
// division reference rounds twice, once for 1.0 / b and once for the product, because a plain a /
// b can differ from that in the last bit and the results are compared exactly.
const std::vector<FloatCase> &float_cases() {
  static const std::vector<FloatCase> cases = {
      {"+", plus_new, [](double a, double b) { return a + b; }, true},
      {"-", minus_new, [](double a, double b) { return a - b; }, true},
      {"*", thymes_new, [](double a, double b) { return a * b; }, true},
      // The twin keeps the divisor's reciprocal and multiplies by it.
      {"/", div_new, [](double a, double b) { return a * (1.0 / b); }, true},
      {"%", pc_new, [](double a, double b) { return fmod(a, b); }, true},
      {">", gt_new, [](double a, double b) { return (double)(a > b); }, false},
      {">=", ge_new, [](double a, double b) { return (double)(a >= b); }, false},
      {"<", lt_new, [](double a, double b) { return (double)(a < b); }, false},
      {"<=", le_new, [](double a, double b) { return (double)(a <= b); }, false},
      {"==", ee_new, [](double a, double b) { return (double)(a == b); }, false},
      {"!=", ne_new, [](double a, double b) { return (double)(a != b); }, false},
  };
  return cases;
}

// Includes both zeros for infinite reciprocals and not-a-number, 0.1 for inexact fractions, and
// 1e308, whose product with 1e10 overflows to infinity.
const double kFloats[] = {0.0, -0.0, 1.5, -2.25, 3.0, 0.1, 7.0, -7.0, 1e10, -3e-5, 2.5, 1e308};

TEST(OperatorsTest, FloatTwinsMatchDoubleArithmetic) {
  for (const FloatCase &c : float_cases()) {
    // The float argument selects the twin; its value doesn't matter, since the right inlet
    // replaces it before the first calculation.
    Wired w(make(c.fn, c.name, {F(1.0)}));
    ASSERT_TRUE(w) << c.name;
    for (double r : kFloats) {
      w.f(r, 1);
      for (double l : kFloats) {
        w.f(l);
        std::vector<Arrival> got = w.take_arrivals();
        ASSERT_EQ(got.size(), 1u) << c.name;
        const double want = c.ref(l, r);
        // A result of 0 for rfind from position 0 means the text starts with the prefix, so this
        // checks the message type apart from the value.
        EXPECT_EQ(got[0].text.rfind(c.float_result ? "float " : "int ", 0), 0u) << c.name << " " << got[0].text;
        // Not-a-number is unequal to itself and needs its own check, for example for 0.0 / 0.0,
        // where 0 is multiplied by an infinite reciprocal.
        if (isnan(want))
          EXPECT_TRUE(isnan(got[0].value)) << l << " " << c.name << " " << r;
        else
          EXPECT_EQ(got[0].value, want) << l << " " << c.name << " " << r;
      }
    }
  }
}

// Integers into a float twin are converted; floats into an integer class
// are truncated toward zero before they are stored.
TEST(OperatorsTest, NumbersOfTheOtherTypeAreConverted) {
  Wired fplus(make(plus_new, "+", {F(1.5)}));
  fplus.i(2);
  EXPECT_EQ(fplus.take(), (std::vector<std::string>{"0:float 3.5"}));
  fplus.i(1, 1);
  fplus.f(0.25);
  EXPECT_EQ(fplus.take(), (std::vector<std::string>{"0:float 1.25"}));

  // 2.7 becomes 2 and gives 2 + 1 = 3; -2.7 becomes -2 and gives -1. The cold 3.9 is stored as 3,
  // so the bang computes the remembered -2 + 3 = 1.
  Wired plus(make(plus_new, "+", {L(1)}));
  plus.f(2.7);
  plus.f(-2.7);
  plus.f(3.9, 1);  // right operand 3
  plus.bang();
  EXPECT_EQ(plus.take(), (std::vector<std::string>{"0:int 3", "0:int -1", "0:int 1"}));
  // Out of range values saturate before the sum wraps: 1e30 becomes INT32_MAX, and adding 3 gives
  // -2147483646. Not-a-number becomes 0, giving 3.
  plus.f(1e30);
  plus.f(NAN);
  EXPECT_EQ(plus.take(), (std::vector<std::string>{"0:int -2147483646", "0:int 3"}));
}

TEST(OperatorsTest, DivisionAndModuloByZero) {
  struct Case {
    const char *name;
    ctor fn;
    std::vector<t_atom> args;
    double right;  // sent to the right inlet first when not NAN
    double left;
    std::string want;
  };
  // Integer division truncates toward zero, so -7 / 2 is -3 and -7 % 3 is -1. A float divisor of 0
  // is kept: 5 times its infinite reciprocal is infinite, while 0 times it is not-a-number.
  const Case cases[] = {
      {"/", div_new, {L(0)}, NAN, 7, "0:int 7"},
      {"/", div_new, {L(5)}, 0, 7, "0:int 7"},
      {"%", pc_new, {L(0)}, NAN, 7, "0:int 0"},
      {"%", pc_new, {L(5)}, 0, -7, "0:int 0"},
      {"%", pc_new, {L(3)}, NAN, -7, "0:int -1"},
      {"/", div_new, {L(2)}, NAN, -7, "0:int -3"},
      {"/", div_new, {L(-1)}, NAN, INT32_MIN, "0:int -2147483648"},
      {"%", pc_new, {L(-1)}, NAN, INT32_MIN, "0:int 0"},
      {"/", div_new, {F(0.0)}, NAN, 5, "0:float inf"},
      {"/", div_new, {F(0.0)}, NAN, -5, "0:float -inf"},
      {"/", div_new, {F(0.0)}, NAN, 0, "0:float nan"},
      {"/", div_new, {F(2.0)}, 0, 5, "0:float inf"},
      {"%", pc_new, {F(0.0)}, NAN, 5, "0:float nan"},
  };
  for (const Case &c : cases) {
    std::vector<t_atom> args = c.args;
    Wired w(make(c.fn, c.name, args));
    ASSERT_TRUE(w);
    // The type of the creation argument decides the class, so it also decides whether the operands
    // are sent as floats or ints.
    const bool twin = args[0].a_type == A_FLOAT;
    if (!isnan(c.right)) twin ? w.f(c.right, 1) : w.i((t_qor_int)c.right, 1);
    twin ? w.f(c.left) : w.i((t_qor_int)c.left);
    std::vector<Arrival> got = w.take_arrivals();
    ASSERT_EQ(got.size(), 1u);
    // Not-a-number may carry either sign.
    const std::string text = isnan(got[0].value) ? "0:float nan" : "0:" + got[0].text;
    EXPECT_EQ(text, c.want) << c.left << " " << c.name << " " << c.right;
  }
}

// Only the low five bits of the count matter: 33 shifts by 1, 32 and 64 by 0, 35 by 3 (64 >> 3 =
// 8), and -1 by 31. Right shifts copy the sign bit, so -8 >> 1 is -4.
TEST(OperatorsTest, ShiftsCountModulo32) {
  struct Case {
    ctor fn;
    const char *name;
    t_qor_int arg, in;
    t_qor_int want;
  };
  const Case cases[] = {
      {rs_new, ">>", 1, -8, -4},          {ls_new, "<<", 33, 1, 2},     {ls_new, "<<", 32, 5, 5},
      {ls_new, "<<", 31, 1, INT32_MIN},   {rs_new, ">>", 31, INT32_MIN, -1}, {rs_new, ">>", 64, -9, -9},
      {ls_new, "<<", -1, 1, INT32_MIN},   {rs_new, ">>", 35, 64, 8},
  };
  for (const Case &c : cases) {
    Wired w(make(c.fn, c.name, {L(c.arg)}));
    w.i(c.in);
    EXPECT_EQ(w.take(), std::vector<std::string>{"0:int " + std::to_string(c.want)}) << c.in << c.name << c.arg;
  }
}

TEST(OperatorsTest, CreationFromTheFirstArgument) {
  // Drains texts left by earlier work, so that the exact comparisons below see this test's
  // messages alone.
  console_texts();
  // Operators without a float twin refuse a float argument.
  for (ctor fn : {ba_new, bo_new, la_new, lo_new, ls_new, rs_new}) {
    // The constructors are called directly, so the shared name "&" doesn't choose the operator.
    // Each refusal must return null and print exactly one line.
    EXPECT_EQ(make(fn, "&", {F(1.5)}), nullptr);
    EXPECT_EQ(console_texts(), std::vector<std::string>{"int only"});
  }
  // A symbol argument gives a right operand of 0; further arguments are ignored.
  Wired bo(make(bo_new, "|", {S("foo")}));
  bo.i(5);
  // 3 & 6 is 2; had the second argument been used, 3 & 3 would give 3.
  Wired ba(make(ba_new, "&", {L(6), L(3)}));
  ba.i(3);
  EXPECT_EQ(bo.take(), std::vector<std::string>{"0:int 5"});
  EXPECT_EQ(ba.take(), std::vector<std::string>{"0:int 2"});
  // A float argument makes a twin, whose comparisons still send ints.
  Wired ee(make(ee_new, "==", {F(1.5)}));
  ee.f(1.5);
  ee.i(1);
  EXPECT_EQ(ee.take(), (std::vector<std::string>{"0:int 1", "0:int 0"}));
  EXPECT_TRUE(console_texts().empty());
}

TEST(OperatorsTest, SetBangAndLists) {
  Wired plus(make(plus_new, "+", {L(1)}));
  plus.bang();  // a new box computes from a left operand of 0
  // "set" stores the left operand silently: the single result so far is the bang's 0 + 1, and the
  // next bang gives 5 + 1 = 6.
  plus.msg("set", {L(5)});
  EXPECT_EQ(plus.take(), std::vector<std::string>{"0:int 1"});
  plus.bang();
  EXPECT_EQ(plus.take(), std::vector<std::string>{"0:int 6"});

  Wired fpc(make(pc_new, "%", {F(2.5)}));
  fpc.bang();
  fpc.msg("set", {F(6.0)});
  fpc.bang();
  EXPECT_EQ(fpc.take(), (std::vector<std::string>{"0:float 0", "0:float 1"}));

  // The second element goes into the right inlet, the first computes.
  Wired minus(make(minus_new, "-", {}));
  // The right element must be stored before the left one triggers: 3 - 4 = -1. It also stays
  // stored, so the following 10 gives 10 - 4 = 6.
  minus.list({L(3), L(4)});
  minus.i(10);
  EXPECT_EQ(minus.take(), (std::vector<std::string>{"0:int -1", "0:int 6"}));
  Wired fminus(make(minus_new, "-", {F(0.0)}));
  fminus.list({F(3.5), L(1)});
  EXPECT_EQ(fminus.take(), std::vector<std::string>{"0:float 2.5"});
}

TEST(OperatorsTest, ClassesAssistAndInletInfo) {
  obj2_init();
  const char *names[] = {"+", "-", "*", "/", "%", ">", ">=", "<", "<=", "==", "!=",
                         "&", "|", "&&", "||", "<<", ">>"};
  const char *files[] = {"plus", "minus", "times", "div", "modulo", "greaterthan", "greaterthaneq",
                         "lessthan", "lessthaneq", "equals", "notequals", "bitand", "bitor",
                         "logand", "logor", "shiftleft", "shiftright"};
  // The two arrays are paired by index and the bound comes from names, so an operator must be
  // added to both at the same position.
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
    t_class *c = class_findbyname(gensym("box"), gensym(names[i]));
    ASSERT_NE(c, nullptr) << names[i];
    EXPECT_STREQ(c->c_filename->s_name, files[i]);
    char file[NAMETAB_NAME_CHARS];
    EXPECT_EQ(nametab_filename(file, gensym(names[i])), 1) << names[i];
    EXPECT_STREQ(file, files[i]);
  }

  Wired w(make(gt_new, ">", {L(1)}));
  EXPECT_EQ(bench_fixture::assist(w.get(), 1, 0), "Set Left Operand, Trigger the Calculation");
  EXPECT_EQ(bench_fixture::assist(w.get(), 1, 1), "Set Right Operand");
  EXPECT_EQ(bench_fixture::assist(w.get(), 2, 0), "Result");  // no box, so no name
  char name[BINOP_OPNAME_MAX];
  // The name lookup must report an error, rather than an empty name, for an object without a box.
  EXPECT_EQ(binop_opname(w.get(), name), QOR_ERR_GENERIC);

  // Starts at neither 0 nor 1, so a method that wrote nothing would fail the first check.
  char cold = -1;
  object_method(w.get(), gensym("inletinfo"), nullptr, (long)0, &cold);
  EXPECT_EQ(cold, 0);
  object_method(w.get(), gensym("inletinfo"), nullptr, (long)1, &cold);
  EXPECT_EQ(cold, 1);
}

}  // namespace
