/*
 * Exercises the t_atom value type through its C functions: storing, converting, comparing,
 * copying, bulk conversion, clamping, text parsing and argument substitution. The small builders
 * return finished atoms by value, so tables of cases can be written as initialisers and each loop
 * stays short. Conversions that may post a warning run under a fixture that mutes the console echo
 * and drains captured lines around the test, so a case sees just the lines it caused. Blocks
 * handed out by the allocating calls belong to the test, which releases them with sysmem_freeptr.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/runtime/sysmem.h"
#include "core/objects/symbol.h"
#include "core/console_capture.h"
#include "core/runtime/console_ring.h"

namespace {

t_atom make_long(t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  return a;
}
t_atom make_float(double v) {
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}
t_atom make_sym(const char *s) {
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}
t_atom make_obj(void *o) {
  t_atom a;
  atom_setobj(&a, o);
  return a;
}
// Writes the tag and the value word directly, for kinds that the setters used here don't cover,
// such as A_SEMI or A_NOTHING. For A_DOLLAR the word is the argument number, so
// make_type(A_DOLLAR, 2) is "$2".
t_atom make_type(short type, t_qor_int v = 0) {
  t_atom a;
  a.a_type = type;
  a.a_w.w_long = v;
  return a;
}
// The symbol holds the text without its dollar sign: "1-freq" here means "$1-freq".
t_atom make_dollsym(const char *s) {
  t_atom a;
  a.a_type = A_DOLLSYM;
  a.a_w.w_sym = gensym(s);
  return a;
}

// Console lines posted while the fixture runs, taken from the console ring.
class AtomConsole : public ::testing::Test {
 protected:
  // The old echo setting is read before it is changed. The take() then throws away lines left by
  // earlier tests, which would otherwise be counted against the first case.
  void SetUp() override {
    saved_echo_ = console_ring_getecho();
    console_ring_setecho(0);
    take();
  }
  // Drains this test's lines so that none reach a later test, then puts back the saved echo value
  // rather than assuming it was on.
  void TearDown() override {
    take();
    console_ring_setecho(saved_echo_);
  }
  // The lines posted since the last call, as "kind:text".
  std::vector<std::string> take() { return console_capture::console_kind_texts(); }

 private:
  t_qor_int saved_echo_ = 0;
};

// Only the address of this int is used, as an object pointer. Tests may store, compare and fetch
// it, but must not pass it to code that looks inside an object.
int s_dummy_object;

}  // namespace

// One atom is reused for all four setters, so each must rewrite the type as well as the value. A
// null symbol is accepted and stored as it is, while a null atom is refused with -2.
TEST(AtomSetters, SetTypeAndValueAndRefuseNull) {
  t_atom a;
  EXPECT_EQ(atom_setlong(&a, -5), 0);
  EXPECT_EQ(a.a_type, A_INT);
  EXPECT_EQ(a.a_w.w_long, -5);
  EXPECT_EQ(atom_setfloat(&a, 0.1), 0);
  EXPECT_EQ(a.a_type, A_FLOAT);
  EXPECT_EQ(a.a_w.w_float, 0.1f);
  EXPECT_NE(static_cast<double>(atom_getfloat(&a)), 0.1);  // single precision, not the double
  EXPECT_EQ(atom_setsym(&a, nullptr), 0);
  EXPECT_EQ(a.a_type, A_SYM);
  EXPECT_EQ(a.a_w.w_sym, nullptr);
  EXPECT_EQ(atom_setobj(&a, &s_dummy_object), 0);
  EXPECT_EQ(a.a_type, A_OBJ);
  EXPECT_EQ(static_cast<void *>(a.a_w.w_obj), &s_dummy_object);
  EXPECT_EQ(atom_setlong(nullptr, 1), -2);
  EXPECT_EQ(atom_setfloat(nullptr, 1), -2);
  EXPECT_EQ(atom_setsym(nullptr, ps_), -2);
  EXPECT_EQ(atom_setobj(nullptr, nullptr), -2);
  // Pins the size because the stride of every atom array depends on it.
  EXPECT_EQ(sizeof(t_atom), 16u);
}

// Runs every conversion on the same atoms to show where they differ. atom_getlong and
// atom_getfloat read a number from a symbol's text and warn when there is none; atom_toint and
// atom_tofloat give 0 for a symbol without a warning.
TEST_F(AtomConsole, ConversionTable) {
  struct Case {
    const char *what;
    t_atom atom;
    t_qor_int getlong;
    float getfloat;
    int warnings;  // per text conversion
    t_qor_int toint;
    double tofloat;
    // Expected value in the range 0 to 255. Longs are clamped (300 gives 255, -3 gives 0), while
    // floats are first scaled by 255, so 0.5 becomes 127.5 and is cut to 127.
    t_qor_int charfix;
  };
  // Rounded to single precision once, so the expected double below matches what the atom really
  // stores; the double -2.7 would differ.
  const float m27 = -2.7f;
  // Rows worth noting: 16777217 is 2^24+1, which a float can't hold, so getfloat gives 16777216
  // while tofloat keeps it exact as a double. 1e20 saturates at INT32_MAX when read as a long.
  // "3.5e1" reads as 3 for a long, since reading stops at the point, but as 35 for a float.
  Case cases[] = {
      {"long 7", make_long(7), 7, 7.f, 0, 7, 7.0, 7},
      {"long -3", make_long(-3), -3, -3.f, 0, -3, -3.0, 0},
      {"long 300", make_long(300), 300, 300.f, 0, 300, 300.0, 255},
      {"long 2^24+1", make_long(16777217), 16777217, 16777216.f, 0, 16777217, 16777217.0, 255},
      {"float -2.7", make_float(-2.7), -2, m27, 0, -2, static_cast<double>(m27), 0},
      {"float 0.5", make_float(0.5), 0, 0.5f, 0, 0, 0.5, 127},
      {"float 1.5", make_float(1.5), 1, 1.5f, 0, 1, 1.5, 255},
      {"float 1e20", make_float(1e20), INT32_MAX, 1e20f, 0, INT32_MAX, static_cast<double>(1e20f), 255},
      {"sym 12abc", make_sym("12abc"), 12, 12.f, 0, 0, 0, 0},
      {"sym  42", make_sym(" 42"), 42, 42.f, 0, 0, 0, 0},
      {"sym 3.5e1", make_sym("3.5e1"), 3, 35.f, 0, 0, 0, 0},
      {"sym -8", make_sym("-8"), -8, -8.f, 0, 0, 0, 0},
      {"sym 99999999999", make_sym("99999999999"), INT32_MAX, 99999999999.f, 0, 0, 0, 0},
      {"sym abc", make_sym("abc"), 0, 0.f, 1, 0, 0, 0},
      {"sym empty", make_sym(""), 0, 0.f, 1, 0, 0, 0},
      {"obj", make_obj(&s_dummy_object), 0, 0.f, 0, 0, 0, 0},
      {"semicolon", make_type(A_SEMI, 9), 0, 0.f, 0, 0, 0, 0},
      {"dollar", make_type(A_DOLLAR, 2), 0, 0.f, 0, 0, 0, 0},
      {"nothing", make_type(A_NOTHING, 4), 0, 0.f, 0, 0, 0, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(atom_getlong(&c.atom), c.getlong);
    // Taken between the two text conversions because each one posts its own warning; a single take
    // at the end would find two lines for "abc".
    auto lines = take();
    // ASSERT rather than EXPECT, since lines[0] is read next and must exist.
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.warnings));
    if (c.warnings) EXPECT_EQ(lines[0], "2:" + std::string(c.atom.a_w.w_sym->s_name) + ": bad number");
    EXPECT_EQ(atom_getfloat(&c.atom), c.getfloat);
    EXPECT_EQ(take().size(), static_cast<size_t>(c.warnings));
    EXPECT_EQ(atom_toint(&c.atom), c.toint);
    EXPECT_EQ(atom_tofloat(&c.atom), c.tofloat);
    EXPECT_EQ(atom_getcharfix(&c.atom), c.charfix);
    // A getter of the wrong kind returns a neutral value, ps_ or null, instead of converting.
    EXPECT_EQ(atom_getsym(&c.atom), c.atom.a_type == A_SYM ? c.atom.a_w.w_sym : ps_);
    EXPECT_EQ(atom_getobj(&c.atom), c.atom.a_type == A_OBJ ? static_cast<void *>(&s_dummy_object) : nullptr);
    EXPECT_EQ(atom_gettype(&c.atom), c.atom.a_type);
    // Shows that the calls since the last take posted nothing, even for the symbols that warned
    // above.
    EXPECT_TRUE(take().empty());
  }
}

// These getters have no way to report an error, so a null atom must yield the same neutral values
// as an atom of the wrong kind.
TEST(AtomGetters, NullAtomGivesNeutralValues) {
  EXPECT_EQ(atom_gettype(nullptr), 0);
  EXPECT_EQ(atom_getsym(nullptr), ps_);
  EXPECT_EQ(atom_getobj(nullptr), nullptr);
  EXPECT_EQ(atom_getcharfix(nullptr), 0);
  EXPECT_EQ(atom_getlong(nullptr), 0);
  EXPECT_EQ(atom_getfloat(nullptr), 0.f);
}

// Outputs start at -99 or null so that a failed call which still writes would be noticed. Failure
// is -1, for an index at or past the count, a null array or a null output.
TEST(AtomArgs, PickOneArgumentOrLeaveTheOutputAlone) {
  t_atom av[3] = {make_long(4), make_float(2.5), make_sym("x")};
  t_qor_int l = -99;
  float f = -99;
  double d = -99;
  t_symbol *s = nullptr;
  EXPECT_EQ(atom_arg_getlong(&l, 3, 3, av), -1);  // index equal to ac
  EXPECT_EQ(l, -99);
  EXPECT_EQ(atom_arg_getlong(&l, 0, 0, av), -1);
  EXPECT_EQ(atom_arg_getlong(&l, 0, 3, nullptr), -1);
  EXPECT_EQ(atom_arg_getlong(nullptr, 0, 3, av), -1);
  EXPECT_EQ(atom_arg_getfloat(&f, 5, 3, av), -1);
  EXPECT_EQ(atom_arg_getdouble(&d, 3, 3, av), -1);
  EXPECT_EQ(atom_arg_getsym(&s, 3, 3, av), -1);
  EXPECT_EQ(l, -99);
  EXPECT_EQ(f, -99.f);
  EXPECT_EQ(d, -99.0);
  EXPECT_EQ(s, nullptr);

  // Index 1 holds 2.5, which is cut to 2.
  EXPECT_EQ(atom_arg_getlong(&l, 1, 3, av), 0);
  EXPECT_EQ(l, 2);
  EXPECT_EQ(atom_arg_getfloat(&f, 0, 3, av), 0);
  EXPECT_EQ(f, 4.f);
  EXPECT_EQ(atom_arg_getdouble(&d, 1, 3, av), 0);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(atom_arg_getsym(&s, 2, 3, av), 0);
  EXPECT_EQ(s, gensym("x"));
  // Index 0 holds a long, yet the call succeeds and stores ps_. A return of 0 means the argument
  // exists, not that its type matched.
  EXPECT_EQ(atom_arg_getsym(&s, 0, 3, av), 0);
  EXPECT_EQ(s, ps_);
}

// A long and a float match, in either order, when the float lies slightly beyond the long on the
// side away from zero: 3.0009 equals 3 and -2.0005 equals -2, but 3.002 is too far. A float just
// short of the long fails, so 1.9999 is not 2. Other mixed types are unequal, even long 0 and
// symbol "0".
TEST(AtomEqual, Table) {
  int other_object;
  struct {
    t_atom a, b;
    t_qor_int equal;
  } cases[] = {
      {make_long(3), make_long(3), 1},
      {make_long(3), make_long(4), 0},
      {make_float(1.5), make_float(1.5), 1},
      {make_float(1.5), make_float(1.25), 0},
      {make_long(3), make_float(3.0009), 1},
      {make_float(3.0009), make_long(3), 1},
      {make_long(3), make_float(3.002), 0},
      {make_long(2), make_float(2.0005), 1},
      {make_long(-2), make_float(-2.0005), 1},
      {make_long(2), make_float(1.9999), 0},
      {make_long(-2), make_float(-1.9999), 0},
      {make_sym("a"), make_sym("a"), 1},
      {make_sym("a"), make_sym("b"), 0},
      {make_long(0), make_sym("0"), 0},
      {make_obj(&s_dummy_object), make_obj(&s_dummy_object), 1},  // the same object
      {make_obj(&s_dummy_object), make_obj(&other_object), 0},
      {make_obj(nullptr), make_long(0), 0},
  };
  for (auto &c : cases) {
    EXPECT_EQ(atom_equal(&c.a, &c.b), c.equal) << c.a.a_type << " " << c.b.a_type;
  }
}

// The array and count pointers work both ways. A non-null array with a count is the caller's space
// and its capacity; a null array asks for a new block, which the caller must free.
TEST(AtomCopy, CallerArrayOrAllocated) {
  t_atom src[5] = {make_long(1), make_long(2), make_long(3), make_long(4), make_long(5)};
  t_atom mine[3];
  t_atom *array = mine;
  t_qor_int count = 3;
  // Five atoms into three places is not an error: three are copied, the result is 0, and the count
  // alone tells of the cut.
  EXPECT_EQ(copyatoms(5, src, &count, &array), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(array, mine);
  EXPECT_EQ(mine[2].a_w.w_long, 3);

  array = nullptr;
  count = 0;
  EXPECT_EQ(copyatoms(5, src, &count, &array), 0);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(array[4].a_w.w_long, 5);
  sysmem_freeptr(array);

  EXPECT_EQ(copyatoms(5, src, nullptr, &array), -1);
  EXPECT_EQ(copyatoms(5, src, &count, nullptr), -1);
}

// The flag tells the caller whether it now owns a block: 0 means its own array is in use, 1 means
// a block was allocated and must be freed.
TEST(AtomCopy, AllocOneOrMany) {
  t_atom mine[4];
  t_atom *array = mine;
  t_qor_int count = 4;
  // Starts at 9, neither 0 nor 1, so the first check proves the flag was written.
  char allocated = 9;
  EXPECT_EQ(atom_alloc(&count, &array, &allocated), 0);
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(array, mine);

  array = nullptr;
  count = 0;
  EXPECT_EQ(atom_alloc(&count, &array, &allocated), 0);
  EXPECT_EQ(allocated, 1);
  EXPECT_EQ(count, 1);
  ASSERT_NE(array, nullptr);
  sysmem_freeptr(array);
  array = nullptr;
  count = 0;
  EXPECT_EQ(atom_alloc(&count, &array, nullptr), 0);  // the flag may be left out
  sysmem_freeptr(array);

  array = mine;
  count = 4;
  EXPECT_EQ(atom_alloc_array(5, &count, &array, &allocated), -1);  // too short
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(count, 4);
  // The array has room for four, but the count comes back as the three that were asked for.
  EXPECT_EQ(atom_alloc_array(3, &count, &array, &allocated), 0);
  EXPECT_EQ(count, 3);

  array = nullptr;
  count = 0;
  EXPECT_EQ(atom_alloc_array(6, &count, &array, &allocated), 0);
  EXPECT_EQ(allocated, 1);
  EXPECT_EQ(count, 6);
  ASSERT_NE(array, nullptr);
  sysmem_freeptr(array);
}

// The arguments are the local array, its length and the number needed. The end call is given the
// local array too, so that it can tell a heap block from it.
TEST(AtomCopy, DynamicArrayFallsBackToTheHeapOnlyWhenNeeded) {
  t_atom local[8];
  t_atom *a = atom_dynamic_start(local, 8, 8);
  EXPECT_EQ(a, local);
  atom_dynamic_end(local, a);
  EXPECT_EQ(atom_dynamic_start(local, 8, 0), local);
  t_atom *big = atom_dynamic_start(local, 8, 100);
  ASSERT_NE(big, local);
  ASSERT_NE(big, nullptr);
  for (int i = 0; i < 100; i++) atom_setlong(big + i, i);  // the whole block is usable
  atom_dynamic_end(local, big);
  // A null pointer, as left by a failed start, is accepted.
  atom_dynamic_end(local, nullptr);
}

// Getters and setters here convert as many items as both sides allow and return -1 if the
// destination is shorter than the source. The part that fits is stored even then.
TEST(AtomBulk, ConvertsWhatFitsAndReportsShortDestinations) {
  t_atom av[5] = {make_long(1), make_float(2.75), make_sym("7"), make_long(300), make_obj(&s_dummy_object)};
  t_qor_int longs[5] = {-1, -1, -1, -1, -1};
  // Three of five fit: 1, 2.75 cut to 2, and the symbol "7" read as 7. longs[3] keeps its -1,
  // which shows nothing is written past the given length.
  EXPECT_EQ(atom_getlong_array(5, av, 3, longs), -1);
  EXPECT_EQ(longs[0], 1);
  EXPECT_EQ(longs[1], 2);
  EXPECT_EQ(longs[2], 7);
  EXPECT_EQ(longs[3], -1);
  EXPECT_EQ(atom_getlong_array(3, av, 5, longs), 0);
  unsigned char bytes[5] = {};
  EXPECT_EQ(atom_getchar_array(4, av, 4, bytes), 0);
  // The low byte is kept, so 300 becomes 44; atom_getcharfix would clamp it to 255.
  EXPECT_EQ(bytes[3], 300 & 0xff);
  double doubles[2];
  EXPECT_EQ(atom_getdouble_array(2, av, 2, doubles), 0);
  EXPECT_EQ(doubles[1], 2.75);
  float floats[2];
  EXPECT_EQ(atom_getfloat_array(2, av, 2, floats), 0);
  EXPECT_EQ(floats[0], 1.f);
  t_symbol *syms[3];
  EXPECT_EQ(atom_getsym_array(3, av, 3, syms), 0);
  EXPECT_EQ(syms[0], ps_);
  EXPECT_EQ(syms[2], gensym("7"));
  t_object *objs[5];
  EXPECT_EQ(atom_getobj_array(5, av, 5, objs), 0);
  EXPECT_EQ(static_cast<void *>(objs[4]), &s_dummy_object);
  EXPECT_EQ(objs[0], nullptr);
  t_atom copy[5];
  EXPECT_EQ(atom_getatom_array(5, av, 4, copy), -1);
  EXPECT_EQ(copy[3].a_w.w_long, 300);

  t_atom out[3];
  const t_qor_int vals[4] = {10, 20, 30, 40};
  EXPECT_EQ(atom_setlong_array(3, out, 4, vals), -1);  // destination shorter
  EXPECT_EQ(out[2].a_w.w_long, 30);
  // Spare room in the destination is not an error.
  EXPECT_EQ(atom_setlong_array(3, out, 2, vals), 0);
  const double dv[1] = {0.1};
  EXPECT_EQ(atom_setdouble_array(1, out, 1, dv), 0);
  EXPECT_EQ(out[0].a_type, A_FLOAT);
  EXPECT_EQ(out[0].a_w.w_float, 0.1f);
  const unsigned char cv[2] = {255, 7};
  EXPECT_EQ(atom_setchar_array(2, out, 2, cv), 0);
  EXPECT_EQ(out[0].a_w.w_long, 255);
  t_symbol *const sv[1] = {gensym("s")};
  EXPECT_EQ(atom_setsym_array(1, out, 1, sv), 0);
  EXPECT_EQ(out[0].a_w.w_sym, gensym("s"));
  const float fv[1] = {1.25f};
  EXPECT_EQ(atom_setfloat_array(1, out, 1, fv), 0);
  EXPECT_EQ(out[0].a_w.w_float, 1.25f);
  EXPECT_EQ(atom_setatom_array(2, out, 2, av), 0);
  EXPECT_EQ(out[1].a_type, A_FLOAT);

  // Nothing to convert.
  longs[0] = -1;
  EXPECT_EQ(atom_getlong_array(0, av, 5, longs), 0);
  // A null source counts as empty whatever its count says, so the result is 0 and longs[0] stays
  // untouched.
  EXPECT_EQ(atom_getlong_array(5, nullptr, 5, longs), 0);
  EXPECT_EQ(longs[0], -1);
  // With atoms waiting and no room at all the destination is too short, hence -1 and not 0.
  EXPECT_EQ(atom_getlong_array(5, av, 0, longs), -1);
}

// Bounds are passed as atoms. A null pointer or an A_NOTHING atom means no limit on that side, so
// -4 with just an upper bound of 9 stays -4. The float bounds are exact in single precision, which
// lets the results be compared with EXPECT_EQ.
TEST(AtomConstrain, BoundsThatArePresent) {
  t_atom lo = make_long(2), hi = make_long(9), none = make_type(A_NOTHING);
  EXPECT_EQ(aconstrain(1, &lo, &hi), 2);
  EXPECT_EQ(aconstrain(12, &lo, &hi), 9);
  EXPECT_EQ(aconstrain(5, &lo, &hi), 5);
  EXPECT_EQ(aconstrain(12, &none, &none), 12);
  EXPECT_EQ(aconstrain(-4, &none, &hi), -4);
  EXPECT_EQ(aconstrain(1, &lo, nullptr), 2);
  t_atom flo = make_float(0.5), fhi = make_float(1.5);
  EXPECT_EQ(fconstrain(0.25, &flo, &fhi), 0.5);
  EXPECT_EQ(fconstrain(2.0, &flo, &fhi), 1.5);
  EXPECT_EQ(fconstrain(1.0, &flo, &fhi), 1.0);
  EXPECT_EQ(fconstrain(7.0, nullptr, &none), 7.0);
}

TEST(AtomTextToAtoms, ReadsEveryAtomOfTheText) {
  char text[] = "set 1 2.5 foo; bar, \"two words\"";
  // The parser is not told this size, so the array must hold every atom of the text. The line
  // above gives exactly eight, the semicolon and comma included.
  t_atom av[8];
  short count = -1;
  text_toatoms(text, &count, av);
  ASSERT_EQ(count, 8);
  EXPECT_EQ(atom_getsym(av), gensym("set"));
  EXPECT_EQ(atom_getlong(av + 1), 1);
  EXPECT_FLOAT_EQ(atom_getfloat(av + 2), 2.5f);
  EXPECT_EQ(atom_getsym(av + 3), gensym("foo"));
  EXPECT_EQ(av[4].a_type, A_SEMI);
  EXPECT_EQ(atom_getsym(av + 5), gensym("bar"));
  EXPECT_EQ(av[6].a_type, A_COMMA);
  EXPECT_EQ(atom_getsym(av + 7), gensym("two words"));
  char blank[] = "   ";
  // Set to a wrong value first, to show that a blank text resets the count to 0.
  count = 3;
  textToAtoms(blank, &count, av);
  EXPECT_EQ(count, 0);
}

// A marker and a digit pick an argument counted from 0, so "#1" is 440.0. Standing alone it takes
// the argument's type; inside a longer text the result is a symbol, as in "440.00-osc". A missing
// argument becomes 0, or with keepmissing stays as a "#" symbol. A_DOLLAR and A_DOLLSYM atoms
// respond only to the '$' marker.
TEST(AtomReplaceArg, Table) {
  const t_atom args[2] = {make_sym("zero"), make_float(440.0)};
  struct Case {
    const char *what;
    t_atom in;
    char marker, keepmissing;
    t_qor_int argc;
    // 1 means a reference was recognised, even if the atom ends up the same: "#2" with keepmissing
    // reports 1.
    t_qor_int changed;
    t_atom out;
  } cases[] = {
      {"#2 missing", make_sym("#2"), '#', 0, 2, 1, make_long(0)},
      {"#2 kept", make_sym("#2"), '#', 1, 2, 1, make_sym("#2")},
      {"#1", make_sym("#1"), '#', 0, 2, 1, make_float(440.0)},
      {"#0", make_sym("#0"), '#', 0, 2, 1, make_sym("zero")},
      {"#1-osc", make_sym("#1-osc"), '#', 0, 2, 1, make_sym("440.00-osc")},
      {"#0/x", make_sym("#0/x"), '#', 0, 2, 1, make_sym("zero/x")},
      {"#5abc kept", make_sym("#5abc"), '#', 1, 2, 1, make_sym("#5abc")},
      {"#5abc missing", make_sym("#5abc"), '#', 0, 2, 1, make_sym("0abc")},
      {"$1 with '$'", make_sym("$1"), '$', 0, 2, 1, make_float(440.0)},
      {"$1 with '#'", make_sym("$1"), '#', 0, 2, 0, make_sym("$1")},
      {"#x", make_sym("#x"), '#', 0, 2, 0, make_sym("#x")},
      {"plain", make_sym("foo"), '#', 0, 2, 0, make_sym("foo")},
      {"empty", make_sym(""), '$', 0, 2, 0, make_sym("")},
      {"long", make_long(4), '$', 0, 2, 0, make_long(4)},
      {"dollar 1", make_type(A_DOLLAR, 1), '$', 0, 2, 1, make_float(440.0)},
      {"dollar 3 kept", make_type(A_DOLLAR, 3), '$', 1, 2, 1, make_sym("#3")},
      {"dollar 3 missing", make_type(A_DOLLAR, 3), '$', 0, 2, 1, make_long(0)},
      {"dollar with '#'", make_type(A_DOLLAR, 1), '#', 0, 2, 0, make_type(A_DOLLAR, 1)},
      {"dollsym 1-freq", make_dollsym("1-freq"), '$', 0, 2, 1, make_sym("440.00-freq")},
      {"dollsym 0", make_dollsym("0"), '$', 0, 2, 1, make_sym("zero")},
      {"dollsym 4 kept", make_dollsym("4x"), '$', 1, 2, 1, make_sym("#4x")},
      {"dollsym no args", make_dollsym("1y"), '$', 0, 0, 1, make_sym("0y")},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The replacement is made in place, so it works on a copy.
    t_atom a = c.in;
    EXPECT_EQ(atom_replacearg(&a, c.argc, args, c.marker, c.keepmissing, 0), c.changed);
    EXPECT_EQ(a.a_type, c.out.a_type);
    // Only the union member that matches the type is compared.
    if (a.a_type == A_SYM) {
      EXPECT_STREQ(a.a_w.w_sym->s_name, c.out.a_w.w_sym->s_name);
    } else if (a.a_type == A_FLOAT) {
      EXPECT_EQ(a.a_w.w_float, c.out.a_w.w_float);
    } else {
      EXPECT_EQ(a.a_w.w_long, c.out.a_w.w_long);
    }
  }
}

// Full substitution would give 40003 characters. The call still reports 1, but the symbol is cut
// to at most 32767, which leaves room for the terminator in 32768 bytes.
TEST(AtomReplaceArg, LongTextIsBounded) {
  std::string text = "#0" + std::string(40000, 'q');
  t_atom a = make_sym(text.c_str());
  t_atom arg = make_sym("pre");
  EXPECT_EQ(atom_replacearg(&a, 1, &arg, '#', 0, 0), 1);
  ASSERT_EQ(a.a_type, A_SYM);
  EXPECT_EQ(std::strncmp(a.a_w.w_sym->s_name, "preqqq", 6), 0);
  EXPECT_LE(std::strlen(a.a_w.w_sym->s_name), 32767u);
}

// Needs no arguments: the number or text is kept behind a "#". Atoms of other types stay as they
// are, and null is ignored.
TEST(AtomDedollar, DollarAtomsBecomeHashSymbols) {
  t_atom a = make_type(A_DOLLAR, 4);
  atom_dedollar(&a);
  ASSERT_EQ(a.a_type, A_SYM);
  EXPECT_STREQ(a.a_w.w_sym->s_name, "#4");
  a = make_dollsym("1-freq");
  atom_dedollar(&a);
  ASSERT_EQ(a.a_type, A_SYM);
  EXPECT_STREQ(a.a_w.w_sym->s_name, "#1-freq");
  a = make_long(4);
  atom_dedollar(&a);
  EXPECT_EQ(a.a_type, A_INT);
  atom_dedollar(nullptr);
}
