// The expression language through expr_new and expr_eval: results against
// C arithmetic, random expressions against the same expressions composed of
// C operations, compile and run-time errors, functions and named tables.
#include "internals/expr.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <random>

#include "core/console_capture.h"
#include "core/objects/lexer.h"
#include "core/runtime/random.h"
#include "internals/operators_arith.h"
#include "operators_fixture.h"

namespace {

using console_capture::console_texts;
using strings = std::vector<std::string>;
using atom_build::F;
using atom_build::L;
using atom_build::S;
using bench_fixture::symbol_atoms;

// The value is meaningful only when ok is true; a failed compile leaves it zeroed.
struct Result {
  bool ok;
  t_atom value;
};

// Compiles the text (one symbol atom per word) and evaluates it once with
// the given slot atoms.
Result eval_text(const std::string &text, std::vector<t_atom> slots = {}) {
  std::vector<t_atom> av = symbol_atoms(text);
  t_atom types[EX_MAX_SLOTS];
  // expr_new also reports the slot types, which this helper has no use for.
  void *x = expr_new((long)av.size(), av.data(), types);
  if (!x) return {false, {}};
  Result r{false, {}};
  r.ok = expr_eval(x, (long)slots.size(), slots.data(), &r.value) == 1;
  // The result was written to an atom outside the object, so it can be read after the free.
  object_free(x);
  return r;
}

// Compile and run-time failures both read "fails" here; tests that need to tell them apart look at
// the console.
std::string shown(const Result &r) {
  return r.ok ? bench_fixture::typed_text(r.value) : "fails";
}


TEST(ExprTest, OperatorsPrecedenceAndTypes) {
  struct Case {
    const char *text;
    std::string want;
    std::vector<t_atom> slots;
  };
  // Logical, bitwise and % operators cut floats to integers first, so 0.5 && 1 is 0 and 7.5 % 2 is
  // 7 % 2 = 1. Comparisons with a float operand answer a float. Shift counts keep five bits: 1 <<
  // 33 shifts by 1. Integers wrap at 32 bits, so 4294967297 reads as 1. Precedence follows C: 1 |
  // 2 ^ 3 is 1 | (2 ^ 3) = 1.
  const Case cases[] = {
      {"$i1 - $i2 - $i3", "int -11", {L(1), L(5), L(7)}},
      {"2 + 3 * 4", "int 14"},
      {"(2 + 3) * 4", "int 20"},
      {"-2 * 3", "int -6"},
      {"2 * -3", "int -6"},
      {"2 - -3", "int 5"},
      {"-(2 + 3)", "int -5"},
      {"7 / 2", "int 3"},
      {"-7 / 2", "int -3"},
      {"7 / 2.5", "float 2.79999995"},
      {"7.5 % 2", "int 1"},
      {"-7 % 3", "int -1"},
      {"1 < 2", "int 1"},
      {"1 < 2.5", "float 1"},
      {"2.5 <= 1", "float 0"},
      {"3 == 3", "int 1"},
      {"3 != 3", "int 0"},
      {"0.5 && 1", "int 0"},
      {"1.5 && 1", "int 1"},
      {"0 || 0.5", "int 0"},
      {"6 & 3", "int 2"},
      {"6 | 3", "int 7"},
      {"6 ^ 3", "int 5"},
      {"1 << 33", "int 2"},
      {"-8 >> 1", "int -4"},
      {"2.9 << 1", "int 4"},
      {"~0", "int -1"},
      {"~2.7", "int -3"},
      {"!0", "int 1"},
      {"!0.0", "int 1"},
      {"!3", "int 0"},
      {"-2.5", "float -2.5"},
      {"0x1F", "int 31"},
      {"0Xff + 1", "int 256"},
      {"2147483647 + 1", "int -2147483648"},
      {"65536 * 65536", "int 0"},
      {"4294967297", "int 1"},
      {".5 + 1", "float 1.5"},
      {"$f1 * 2", "float 3", {F(1.5)}},
      {"$i1 * 2", "int 2", {L(1)}},
      {"$i1 + $f2", "float 3.5", {L(1), F(2.5)}},
      {"3 > 2 == 1", "int 1"},
      {"1 + 2 << 1", "int 6"},
      {"1 | 2 ^ 3", "int 1"},
      {"1 || 0 && 0", "int 1"},
  };
  console_texts();
  for (const Case &c : cases) EXPECT_EQ(shown(eval_text(c.text, c.slots)), c.want) << c.text;
  EXPECT_TRUE(console_texts().empty());
}

TEST(ExprTest, DivisionByZero) {
  struct Case {
    const char *text;
    std::string want;
    strings lines;
  };
  // A zero divisor is replaced by 1, so 7 / 0 is 7 and 7 % 0 is 7 % 1 = 0. For % the divisor is
  // cut first, which makes 0.5 count as zero. In these cases the line appears when the left
  // operand is an integer and stays away when it is a float. The lowest integer divided by -1
  // wraps back to itself.
  const Case cases[] = {
      {"7 / 0", "int 7", {"divide by zero detected"}},
      {"7 % 0", "int 0", {"divide by zero detected"}},
      {"7.5 / 0", "float 7.5", {}},
      {"7.5 / 0.0", "float 7.5", {}},
      {"7 / 0.0", "float 7", {"divide by zero detected"}},
      {"7 % 0.5", "int 0", {"divide by zero detected"}},
      {"-2147483648 / -1", "int -2147483648", {}},
      {"-2147483648 % -1", "int 0", {}},
  };
  console_texts();
  for (const Case &c : cases) {
    EXPECT_EQ(shown(eval_text(c.text)), c.want) << c.text;
    // Reading the console inside the loop ties the lines to one case and clears them for the next.
    EXPECT_EQ(console_texts(), c.lines) << c.text;
  }
}

TEST(ExprTest, Functions) {
  struct Case {
    const char *text;
    std::string want;
  };
  // On a tie min and max return the second argument with its type, so min(2, 2.0) is a float and
  // max(2.0, 2) an integer. Overflow differs by function: pow(2, 40) stops at 2147483647, while
  // fact(13) = 6227020800 loses 4294967296 and becomes 1932053504.
  const Case cases[] = {
      {"fact(5)", "int 120"},
      {"fact(0)", "int 1"},
      {"fact(-3)", "int 0"},
      {"fact(13)", "int 1932053504"},  // wraps in 32 bits
      {"fact(5.9)", "int 120"},
      {"bitfill(3)", "int 127"},
      {"bitfill(4)", "int 0"},
      {"log(100)", "float 4.60517025"},
      {"ln(100)", "float 4.60517025"},
      {"log10(100)", "float 2"},
      {"sqrt(16)", "float 4"},
      {"sqrt(2.25)", "float 1.5"},
      {"exp(0)", "float 1"},
      {"min(3, 2)", "int 2"},
      {"min(3, 2.5)", "float 2.5"},
      {"min(2, 2.0)", "float 2"},
      {"max(2.0, 2)", "int 2"},
      {"max(1, 4)", "int 4"},
      {"int(-2.7)", "int -2"},
      {"float(3)", "float 3"},
      {"pow(2, 10)", "int 1024"},
      {"pow(2, 0.5)", "float 1.41421354"},
      {"pow(2, 40)", "int 2147483647"},
      {"abs(-3)", "int 3"},
      {"abs(-2.5)", "float 2.5"},
      {"abs(-2147483648)", "int -2147483648"},
      {"atan2(1, 1)", "float 0.785398185"},
      {"sin(0)", "float 0"},
      {"cos(0.0)", "float 1"},
      {"max(min(5, 9), 2 * 3)", "int 6"},
      {"checksum(1, 2, 3)", "int 0"},
  };
  console_texts();
  for (const Case &c : cases) EXPECT_EQ(shown(eval_text(c.text)), c.want) << c.text;
  // Outside an object checksum still answers 0, and its complaint is the only line the whole table
  // of cases may print.
  EXPECT_EQ(console_texts(), strings{"checksum: no current object"});
}

TEST(ExprTest, RandomFunctionDrawsFromTheSharedGenerator) {
  // The values are random, so only the range is checked: the lower bound can occur, the upper one
  // cannot.
  for (int i = 0; i < 200; i++) {
    Result r = eval_text("random(10, 20)");
    ASSERT_TRUE(r.ok);
    EXPECT_GE(r.value.a_w.w_long, 10);
    EXPECT_LT(r.value.a_w.w_long, 20);
  }
  // The bounds are cut to 16 bits: 65546 is 10.
  Result r = eval_text("random(65546, 65547)");
  // Cut to 16 bits the range is 10 up to but not including 11, which leaves a single possible
  // value and makes the draw testable.
  EXPECT_EQ(shown(r), "int 10");
}

TEST(ExprTest, CompileErrors) {
  struct Case {
    const char *text;
    std::string first_line;
  };
  // A failing compile may print several lines. The specific cause comes first and "bad expression"
  // with the whole text last; lines between them are not compared.
  const Case cases[] = {
      {"1.2.3", "expr: syntax error 1.2.3 "},
      {"1e3", "expr: syntax error 1e3 "},
      {"0x1.5", "expr: syntax error 0x1.5 "},
      {"a + 1", "bad string \"a\""},
      {"foo(1)", "function foo not found"},
      {"max(1)", "function \"max\" needs 2 arguments"},
      {"max(1, 2, 3)", "function \"max\" needs 2 arguments"},
      {"$i1 + $f1", "inlets can only have one type: $f1 "},
      {"$i0", "inlet out of range: $i0 "},
      {"$i10", "inlet out of range: $i10 "},
      {"$x1", "syntax error $x1 "},
      {"$i1.5", "syntax error $i1.5 "},
      {"(1 + 2", "open parenthesis not matched"},
      {"[1", "open bracket not matched"},
      {"(1 + 2]", "parenthesis or brackets not matched"},
      {"1 + 2)", "parenthesis or brackets not matched"},
      {"1 +", "missing operand"},
      {"* 2", "not a uniary operator"},
      {"2 3", "missing operation"},
      {"- - 3", "ex_parse: unary operator should be first"},
      {"1 , 2", "illegal comma"},
      {"max(1, )", "illegal comma"},
      {"max(, 1)", "illegal comma"},
      {"max()", "missing argument"},
      {"()", "empty \"()\""},
      {"1 = 2", " ="},
      {"1 ; 2", "expr: ';' not implemented"},  // the line end ends the console line
      {"\"\"", "empty symbol: \"\" "},
      {"\"foo\"", "symbols allowed for functions only"},
      {"\"1\"", "bad symbol name: \"1\" "},
      {"\"foo", "missing '\"'"},
      {"1 @ 2", "syntax error @ 2 "},
      {"$s1 + 1", "tables need left bracket"},
      {"t[]", "empty \"[]\""},
  };
  console_texts();
  for (const Case &c : cases) {
    EXPECT_FALSE(eval_text(c.text).ok) << c.text;
    // The console is read once into a variable because a second read would find it empty. The
    // emptiness check has to stop the test, since front() and back() need at least one line.
    strings lines = console_texts();
    ASSERT_FALSE(lines.empty()) << c.text;
    EXPECT_EQ(lines.front(), c.first_line) << c.text;
    EXPECT_EQ(lines.back(), "bad expression " + std::string(c.text) + " ") << c.text;
  }
}

// A parse error also shows the tokens from where parsing stopped.
TEST(ExprTest, ParseErrorsShowTheRemainingTokens) {
  console_texts();
  EXPECT_FALSE(eval_text("1 + 2 3").ok);
  // Parsing stops at the 2, where an operator was expected, so the middle line starts with that
  // token rather than with the 3.
  EXPECT_EQ(console_texts(), (strings{"missing operation", "2 3 ", "bad expression 1 + 2 3 "}));
}

TEST(ExprTest, SlotsAndTypes) {
  std::vector<t_atom> av = symbol_atoms("$i1 + $f3 + $i9");
  t_atom types[EX_MAX_SLOTS];
  void *x = expr_new((long)av.size(), av.data(), types);
  ASSERT_NE(x, nullptr);
  // Entry n - 1 describes slot n: 1 for an int slot, 2 for a float slot and 0 for a slot the text
  // does not mention. The array is filled for all EX_MAX_SLOTS entries, not just up to the highest
  // slot used.
  const short want[EX_MAX_SLOTS] = {1, 0, 2, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < EX_MAX_SLOTS; i++) EXPECT_EQ(types[i].a_type, want[i]) << i;
  t_atom r;
  // Atoms of another type than the slot leave it; slots beyond the count
  // become the integer 0.
  std::vector<t_atom> in = {L(1), L(2), F(0.5), L(4), L(5), L(6), L(7), L(8), L(9)};
  ASSERT_EQ(expr_eval(x, (long)in.size(), in.data(), &r), 1);
  EXPECT_EQ(r.a_type, A_FLOAT);
  // Only positions 1, 3 and 9 count: 1 + 0.5 + 9 = 10.5. The float at position 2 meets a slot the
  // expression does not use.
  EXPECT_FLOAT_EQ(r.a_w.w_float, 10.5f);
  in = {L(3), F(1.0), L(7)};  // slot 3 keeps 0.5, slot 9 becomes 0
  ASSERT_EQ(expr_eval(x, (long)in.size(), in.data(), &r), 1);
  // The object keeps slot values between calls: 3 + 0.5 + 0 = 3.5, where 0.5 is left from the
  // previous evaluation because an integer does not fit the float slot.
  EXPECT_FLOAT_EQ(r.a_w.w_float, 3.5f);
  ASSERT_EQ(expr_eval(x, 1, in.data(), &r), 1);  // slot 3 becomes the integer 0
  EXPECT_EQ(shown({true, r}), "float 3");
  object_free(x);

  console_texts();
  // A live object of another class and a null pointer are both turned down with 0 and a console
  // line, before anything is evaluated.
  t_object *not_expr = (t_object *)object_alloc(bench_fixture::sink_class());
  EXPECT_EQ(expr_eval(not_expr, 0, nullptr, &r), 0);
  EXPECT_EQ(expr_eval(nullptr, 0, nullptr, &r), 0);
  EXPECT_EQ(console_texts(), (strings{"invalid object for expr_eval", "invalid object for expr_eval"}));
  object_free(not_expr);
}

TEST(ExprTest, TextFromAtoms) {
  auto text = [](std::vector<t_atom> av, long size) {
    // The buffer is filled beforehand, so a call that writes nothing can be told from one that
    // writes an empty string.
    char buf[EX_TEXT_MAX] = "unchanged";
    argstostr((long)av.size(), av.data(), buf, size);
    return std::string(buf);
  };
  // These types are set by hand. The expected text shows that A_NOTHING adds neither characters
  // nor a space, while a dollar atom gives the bare sign without its number.
  t_atom semi, comma, dollar, none, obj;
  semi.a_type = A_SEMI;
  comma.a_type = A_COMMA;
  dollar.a_type = A_DOLLAR;
  dollar.a_w.w_long = 1;
  none.a_type = A_NOTHING;
  obj.a_type = A_OBJ;
  obj.a_w.w_obj = nullptr;
  console_texts();
  EXPECT_EQ(text({L(3), F(1.5), S("+"), semi, comma, dollar, none, S("$i1")}, EX_TEXT_MAX),
            "3 1.500000 + ; , $ $i1 ");
  // An atom type that has no text is reported and skipped; the atoms after it are still written.
  EXPECT_EQ(text({L(1), obj, L(2)}, EX_TEXT_MAX), "1 2 ");
  // The size includes the terminator, so 8 leaves room for seven characters: "12345 " and the
  // first digit of 678.
  EXPECT_EQ(text({L(12345), L(678)}, 8), "12345 6");
  // With size 0 there is no room even for a terminator, so the buffer must stay untouched.
  EXPECT_EQ(text({L(1)}, 0), "unchanged");
  EXPECT_EQ(console_texts(), (strings{"argstostr: wrong type 4", "expr: args truncated", "argstostr: bad size"}));

  // A long expression is cut to 255 characters and then fails to compile
  // or evaluates what remains.
  std::vector<t_atom> many;
  // One round adds "1 + ", four characters. After 63 rounds 252 are used, and the cut at 255
  // leaves "1 +" at the end, an operator without its operand, which is why no object comes back.
  for (int i = 0; i < 100; i++) {
    many.push_back(L(1));
    many.push_back(S("+"));
  }
  many.push_back(L(1));
  t_atom types[EX_MAX_SLOTS];
  EXPECT_EQ(expr_new((long)many.size(), many.data(), types), nullptr);
  strings lines = console_texts();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "expr: args truncated");
}

// ---- Random expressions against C -------------------------------------------

// A value of the language computed by C operations.
struct CValue {
  // Selects which of the two fields below holds the value; the other one is 0 and is not read.
  bool is_float;
  int32_t i;
  float f;
};

// Operations are done in 64 bits and reduced here modulo 2^32, as the language wraps: 2147483648
// becomes -2147483648. Going through unsigned types keeps signed overflow out of the reference
// side.
CValue cint(int64_t v) { return {false, (int32_t)(uint32_t)(uint64_t)v, 0}; }
CValue cflt(float v) { return {true, 0, v}; }
// Truncation toward zero, the 32-bit range's ends beyond it, 0 for NaN.
int32_t sat(double f) {
  // NaN must be tested first: both comparisons below are false for it, and the cast would then be
  // undefined.
  if (std::isnan(f)) return 0;
  // The limit is written as a double because 2147483647 has no exact float form; a float of that
  // size is already 2147483648.
  if (f >= 2147483648.0) return INT32_MAX;
  if (f <= -2147483648.0) return INT32_MIN;
  return (int32_t)f;
}
// Gives the integer view that %, shifts, bitwise and logical operators use, so -2.7 counts as -2.
int32_t ci(CValue v) { return v.is_float ? sat(v.f) : v.i; }
float cf(CValue v) { return v.is_float ? v.f : (float)v.i; }

// Text and eval are always built together from the same random choices. The text goes to the
// language and eval to C, so an operator changed in one must be changed in the other.
struct Node {
  std::string text;
  // Nothing is computed while the tree is built. Closures for slots read the generator's members
  // when called, so the generator must outlive the node and its slots must not be picked anew
  // before eval runs.
  std::function<CValue()> eval;
  int prec;     // of its top operator; 100 for a single operand
  bool single;  // a constant, slot, call or parenthesised group
};

// Grows a random expression by recursion. The methods that combine operands get them from
// expression() with a smaller depth, down to the leaves.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::vector<t_atom> slots;  // $i1, $i2, $f3, $f4

  void pick_slots() {
    // The members serve the C side and the atoms the language side, so both have to be set from
    // the same values in the same call.
    i1_ = (int32_t)pick(-50, 50);
    i2_ = (int32_t)pick(-1000000, 1000000);
    // Eighths and sixteenths are exact in binary, such as 37 / 8 = 4.625, so the slot values bring
    // in no rounding of their own.
    f3_ = (float)pick(-100, 100) / 8.0f;
    f4_ = (float)pick(-4000, 4000) / 16.0f;
    t_atom a[4];
    atom_setlong(&a[0], i1_);
    atom_setlong(&a[1], i2_);
    atom_setfloat(&a[2], f3_);
    atom_setfloat(&a[3], f4_);
    slots.assign(a, a + 4);
  }

  // Of 100 draws about 25 end in a leaf, 50 make a binary operator, 12 a unary one and 13 a call.
  // The depth test guarantees an end whatever is drawn.
  Node expression(int depth) {
    const long r = pick(0, 99);
    if (depth <= 0 || r < 25) return leaf();
    if (r < 75) return binary(depth);
    if (r < 87) return unary(depth);
    return call(depth);
  }

 private:
  // Both ends are included. The standard does not fix how the distribution maps generator output,
  // so one seed can give other expressions with another standard library.
  long pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng_); }

  // A group counts as a single operand with the top precedence, so no further parentheses are
  // needed around it. The spaces matter because the text is later split into words.
  static Node paren(const Node &n) { return {"( " + n.text + " )", n.eval, 100, true}; }

  Node leaf() {
    switch (pick(0, 5)) {
      case 0: {
        const int32_t v = (int32_t)pick(0, 40);
        return {std::to_string(v), [=] { return cint(v); }, 100, true};
      }
      case 1: {
        // Large constants make sums and products leave the 32-bit range, which exercises the
        // wrapping. Constants are never negative; a minus sign comes only from unary() or a slot
        // value.
        const int32_t v = (int32_t)pick(0, 2147483647);
        return {std::to_string(v), [=] { return cint(v); }, 100, true};
      }
      case 2: {
        // Whole part and one decimal, as the language reads them.
        const int32_t whole = (int32_t)pick(0, 99), tenth = (int32_t)pick(0, 9);
        // The float steps have to stay as they are, 7.3 being 7.0f + 3.0f / 10.0f. Converting the
        // decimal text in one go could round to a neighbouring float, and results are compared
        // exactly.
        const float v = (float)whole + (float)tenth / 10.0f;
        return {std::to_string(whole) + "." + std::to_string(tenth), [=] { return cflt(v); }, 100, true};
      }
      case 3: return {"$i1", [this] { return cint(i1_); }, 100, true};
      case 4: return {"$i2", [this] { return cint(i2_); }, 100, true};
      default:
        if (pick(0, 1)) return {"$f3", [this] { return cflt(f3_); }, 100, true};
        return {"$f4", [this] { return cflt(f4_); }, 100, true};
    }
  }

  struct BinOp {
    const char *text;
    // Higher binds tighter. The numbers serve only for comparison, but their order must match the
    // language's, or binary() would leave out parentheses that are needed.
    int prec;
    std::function<CValue(CValue, CValue)> fn;
  };

  static const std::vector<BinOp> &binops() {
    static const std::vector<BinOp> ops = {
        {"+", 11, [](CValue a, CValue b) { return a.is_float || b.is_float ? cflt(cf(a) + cf(b)) : cint((int64_t)a.i + b.i); }},
        {"-", 11, [](CValue a, CValue b) { return a.is_float || b.is_float ? cflt(cf(a) - cf(b)) : cint((int64_t)a.i - b.i); }},
        {"*", 12, [](CValue a, CValue b) { return a.is_float || b.is_float ? cflt(cf(a) * cf(b)) : cint((int64_t)a.i * b.i); }},
        {"/", 12, [](CValue a, CValue b) {
           if (a.is_float || b.is_float) {
             // Negative zero also compares equal to 0.0f, so it is replaced by 1 as well.
             const float d = cf(b) == 0.0f ? 1.0f : cf(b);
             return cflt(cf(a) / d);
           }
           // The 64-bit division keeps the lowest integer over -1 defined: it gives 2147483648,
           // which cint wraps back.
           return cint((int64_t)a.i / (b.i == 0 ? 1 : b.i));
         }},
        {"%", 12, [](CValue a, CValue b) {
           // The divisor is cut before the zero test, so 0.5 counts as 0 and becomes 1.
           const int32_t d = ci(b) == 0 ? 1 : ci(b);
           return cint((int64_t)ci(a) % d);
         }},
        {"<", 9, [](CValue a, CValue b) { return a.is_float || b.is_float ? cflt(cf(a) < cf(b) ? 1.0f : 0.0f) : cint(a.i < b.i); }},
        {"<=", 9, [](CValue a, CValue b) { return a.is_float || b.is_float ? cflt(cf(a) <= cf(b) ? 1.0f : 0.0f) : cint(a.i <= b.i); }},
        {">", 9, [](CValue a, CValue b) { return a.is_float || b.is_float ? cflt(cf(a) > cf(b) ? 1.0f : 0.0f) : cint(a.i > b.i); }},
        {">=", 9, [](CValue a, CValue b) { return a.is_float || b.is_float ? cflt(cf(a) >= cf(b) ? 1.0f : 0.0f) : cint(a.i >= b.i); }},
        {"==", 8, [](CValue a, CValue b) { return a.is_float || b.is_float ? cflt(cf(a) == cf(b) ? 1.0f : 0.0f) : cint(a.i == b.i); }},
        {"!=", 8, [](CValue a, CValue b) { return a.is_float || b.is_float ? cflt(cf(a) != cf(b) ? 1.0f : 0.0f) : cint(a.i != b.i); }},
        {"&", 7, [](CValue a, CValue b) { return cint(ci(a) & ci(b)); }},
        {"^", 6, [](CValue a, CValue b) { return cint(ci(a) ^ ci(b)); }},
        {"|", 5, [](CValue a, CValue b) { return cint(ci(a) | ci(b)); }},
        {"&&", 4, [](CValue a, CValue b) { return cint(ci(a) != 0 && ci(b) != 0); }},
        {"||", 3, [](CValue a, CValue b) { return cint(ci(a) != 0 || ci(b) != 0); }},
        {"<<", 10, [](CValue a, CValue b) { return cint((int64_t)((uint64_t)(uint32_t)ci(a) << (ci(b) & 31))); }},
        {">>", 10, [](CValue a, CValue b) { return cint((int64_t)ci(a) >> (ci(b) & 31)); }},
    };
    return ops;
  }

  Node binary(int depth) {
    const BinOp &op = binops()[(size_t)pick(0, (long)binops().size() - 1)];
    // The left operand is drawn completely before the right one, which keeps the sequence of draws
    // fixed for a seed.
    Node l = expression(depth - 1), r = expression(depth - 1);
    // Parentheses where precedence needs them, and now and then anyway.
    if (l.prec < op.prec || pick(0, 3) == 0) l = paren(l);
    // Equal precedence needs parentheses on the right only, because operators group from the left:
    // 8 - ( 5 - 2 ) is 5, but without them it would be 8 - 5 - 2 = 1.
    if (r.prec <= op.prec || pick(0, 3) == 0) r = paren(r);
    auto fn = op.fn;
    // The closures are copied out because the nodes l and r end with this call, while the returned
    // eval is run later.
    auto le = l.eval, re = r.eval;
    return {l.text + " " + op.text + " " + r.text, [=] { return fn(le(), re()); }, op.prec, false};
  }

  Node unary(int depth) {
    Node a = expression(depth - 1);
    // The language refuses two unary operators in a row, as in "- - 3", so an operand that is
    // itself unary or binary gets parentheses.
    if (!a.single) a = paren(a);
    auto ae = a.eval;
    switch (pick(0, 2)) {
      // Negation is done in 64 bits because the lowest integer has no positive counterpart in 32;
      // cint then wraps it back to itself.
      case 0: return {"-" + a.text, [=] { CValue v = ae(); return v.is_float ? cflt(-v.f) : cint(-(int64_t)v.i); }, 50, false};
      case 1: return {"~" + a.text, [=] { return cint(~ci(ae())); }, 50, false};
      // A float is compared with zero uncut here, so !0.5 is 0, although && would treat 0.5 as
      // false.
      default: return {"!" + a.text, [=] { CValue v = ae(); return cint(v.is_float ? v.f == 0.0f : v.i == 0); }, 50, false};
    }
  }

  Node call(int depth) {
    Node a = expression(depth - 1);
    auto ae = a.eval;
    // The helper refers to locals, which is fine while call() runs, but the closure it returns
    // copies the operand and the function, since it outlives this call.
    auto one = [&](const char *name, std::function<CValue(CValue)> fn) {
      return Node{std::string(name) + "( " + a.text + " )", [=] { return fn(ae()); }, 100, true};
    };
    // A float argument goes through the float function, an integer through the double one and is
    // then narrowed. The two ways may differ in the last bit, which the exact comparison would
    // notice.
    auto math = [&](const char *name, float (*f)(float), double (*d)(double)) {
      return one(name, [=](CValue v) { return v.is_float ? cflt(f(v.f)) : cflt((float)d((double)v.i)); });
    };
    // Values 7 to 9 all reach the default, so min and max together take three draws in ten.
    switch (pick(0, 9)) {
      case 0: return one("abs", [](CValue v) { return v.is_float ? cflt(fabsf(v.f)) : cint(v.i < 0 ? -(int64_t)v.i : v.i); });
      case 1: return one("int", [](CValue v) { return cint(ci(v)); });
      case 2: return one("float", [](CValue v) { return cflt(cf(v)); });
      case 3: return math("sin", sinf, sin);
      case 4: return math("cos", cosf, cos);
      case 5: return math("sqrt", sqrtf, sqrt);
      case 6: {
        const int32_t n = (int32_t)pick(0, 13);
        return {"fact( " + std::to_string(n) + " )", [=] {
                  int64_t p = 1;
                  // The product is wrapped after each factor, so the next multiplication fits 64
                  // bits. The first factorial to overflow is 13!, the largest drawn here.
                  for (int32_t k = 2; k <= n; k++) p = (int32_t)(uint32_t)(uint64_t)(p * k);
                  return cint(p);
                },
                100, true};
      }
      default: {
        Node b = expression(depth - 1);
        auto be = b.eval;
        const bool is_min = pick(0, 1);
        // Two integers are compared as integers; with a float on either side both become floats,
        // where 16777217 and 16777216 are no longer distinct.
        auto less = [](CValue x, CValue y) { return !x.is_float && !y.is_float ? x.i < y.i : cf(x) < cf(y); };
        return {std::string(is_min ? "min" : "max") + "( " + a.text + " , " + b.text + " )", [=] {
                  CValue x = ae(), y = be();
                  // The test is strict, so on a tie the second argument wins and brings its type
                  // along.
                  return is_min ? (less(x, y) ? x : y) : (less(y, x) ? x : y);
                },
                100, true};
      }
    }
  }

  std::mt19937 rng_;
  int32_t i1_ = 0, i2_ = 0;
  float f3_ = 0, f4_ = 0;
};

TEST(ExprTest, RandomExpressionsMatchC) {
  // The seed is fixed, so a failure can be repeated with the same build.
  Generator g(20261215);
  console_texts();
  for (int n = 0; n < 3000; n++) {
    g.pick_slots();
    Node e = g.expression(4);
    // The language's text buffer holds 255 characters; a longer text would be cut and no longer
    // match its closure. Skipping it keeps the generator's sequence going.
    if (e.text.size() > 200) continue;  // the text of atoms is bounded
    std::vector<t_atom> av = symbol_atoms(e.text);
    t_atom types[EX_MAX_SLOTS];
    void *x = expr_new((long)av.size(), av.data(), types);
    ASSERT_NE(x, nullptr) << e.text;
    t_atom r;
    ASSERT_EQ(expr_eval(x, (long)g.slots.size(), g.slots.data(), &r), 1) << e.text;
    object_free(x);
    // The C value must be computed before the next pick_slots(), because the closures read the
    // current slot values.
    const CValue want = e.eval();
    ASSERT_EQ(r.a_type, want.is_float ? A_FLOAT : A_INT) << e.text;
    if (want.is_float) {
      // NaN, as from the square root of a negative number, never equals itself and needs its own
      // test. Other floats must match exactly, not nearly.
      if (std::isnan(want.f))
        EXPECT_TRUE(std::isnan(r.a_w.w_float)) << e.text;
      else
        EXPECT_EQ(r.a_w.w_float, want.f) << e.text;
    } else {
      EXPECT_EQ(r.a_w.w_long, want.i) << e.text;
    }
    // A zero divisor may turn up at random, so its message is tolerated; another line fails the
    // test. The read also clears the console for the next round.
    for (const std::string &line : console_texts()) EXPECT_EQ(line, "divide by zero detected") << e.text;
  }
}

}  // namespace
