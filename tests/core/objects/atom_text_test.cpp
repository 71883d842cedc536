// Atom display text, parsing text into atoms, and the single-atom forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/atom.h"
#include "core/atom_build.h"
#include "core/objects/atom_text.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"

namespace {

using atom_build::DS;
using atom_build::F;
using atom_build::L;
using atom_build::O;
using atom_build::S;
using atom_build::T;

// Starting from a null pointer and size 0 makes atom_gettext allocate the block, which is freed
// here once copied. The reported size includes the terminator, so "my value" gives 9. Don't use
// this for an empty list, whose size is reported as 0. The checks are EXPECT because ASSERT can't
// be used in a function that returns a value.
std::string gettext(const std::vector<t_atom> &atoms, t_qor_int flags = 0) {
  t_qor_int size = 0;
  char *text = nullptr;
  EXPECT_EQ(atom_gettext(static_cast<t_qor_int>(atoms.size()), atoms.data(), &size, &text, flags), 0);
  std::string s = text ? text : "(null)";
  EXPECT_EQ(size, static_cast<t_qor_int>(s.size()) + 1);
  sysmem_freeptr(text);
  return s;
}

// A class whose objects give their own value text, and one that gives none.
struct valued {
  // Must stay first, because the same pointer is used both as a valued and as a t_object.
  t_object ob;
  // Borrowed and never freed here; null makes the object offer no text.
  const char *value;
};

// With no value it reports success and leaves both outputs alone, which callers must read as "no
// text". Otherwise it hands over a fresh copy and keeps no pointer to it; the size counts the
// terminator.
t_qor_err valued_getvaluetext(valued *x, t_qor_int *size, char **text) {
  if (!x->value) return QOR_ERR_NONE;
  size_t n = std::strlen(x->value) + 1;
  *text = sysmem_newptr(n);
  std::memcpy(*text, x->value, n);
  *size = static_cast<t_qor_int>(n);
  return QOR_ERR_NONE;
}

t_class *valued_class() {
  // The static initialiser runs once, so the class is registered a single time however many tests
  // ask for it. Building it on first use also delays this until a test runs, when the object
  // system has started.
  static t_class *c = [] {
    t_class *k = class_new("atomtexttest_valued", nullptr, nullptr, sizeof(valued), nullptr, 0);
    class_addmethod(k, reinterpret_cast<method>(valued_getvaluetext), "getvaluetext", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

}  // namespace

// Flag 0 quotes symbols with blanks and puts a backslash before special characters. 4 quotes
// instead of using backslashes, 2 does neither, and with both (6) the quoting of 4 wins. 8 puts
// commas between atoms. The 0x10 to 0x60 rows change only how floats are written: 3.0 is "3." by
// default and "3.000000" with 0x10.
TEST(AtomText, GettextFlagTable) {
  const std::vector<t_atom> mixed = {L(1), F(2.5), S("hello world"), S("a;b")};
  struct {
    std::vector<t_atom> atoms;
    t_qor_int flags;
    const char *text;
  } cases[] = {
      {mixed, 0, "1 2.5 \"hello world\" a\\;b"},
      {mixed, 1, "1 2.5 \"hello world\" a\\;b"},
      {mixed, 4, "1 2.5 \"hello world\" \"a;b\""},
      {mixed, 6, "1 2.5 \"hello world\" \"a;b\""},
      {mixed, 2, "1 2.5 hello world a;b"},
      {{S("q\"b\\s"), S("q\" b"), S("a,b$c")}, 0, "q\\\"b\\\\s \"q\\\" b\" a\\,b\\$c"},
      {{F(3.0)}, 0, "3."},
      {{F(3.0)}, 0x10, "3.000000"},
      {{F(3.0)}, 0x40, "3."},
      {{F(0.25)}, 0x40, "0.25"},
      {{F(0.5)}, 0x20, "0.5"},
      {{F(0.5)}, 0x30, "0.500000000000"},
      {{F(0.5)}, 0x60, "0.5"},
      {{F(-100)}, 0, "-100."},
      {{S("set"), T(A_COMMA), L(5)}, 0, "set, 5"},
      {{L(1), L(2)}, 8, "1, 2"},
      {{T(A_SEMI), T(A_DOLLAR, 2), DS("1-x")}, 0, "; $2 $1-x"},
      {{DS("1 x"), DS("1-x")}, 0, "\"$1 x\" $1-x"},
      {{DS("1-x")}, 4, "\"$1-x\""},
      {{T(8), T(5), T(14), T(99), T(0)}, 0, "<unknown> <unknown> <unknown> <unknown> <unknown>"},
      {{T(A_SYM)}, 0, "<unknown>"},
  };
  for (auto &c : cases) EXPECT_EQ(gettext(c.atoms, c.flags), c.text) << c.text;
}

// Three outcomes in turn: the object's own text, the class name when its method supplies none, and
// a fixed marker for a pointer that is null or not a live object.
TEST(AtomText, GettextObjects) {
  valued *x = static_cast<valued *>(object_alloc(valued_class()));
  ASSERT_NE(x, nullptr);
  x->value = "my value";
  EXPECT_EQ(gettext({O(x)}), "my value");
  x->value = nullptr;
  EXPECT_EQ(gettext({O(x)}), "atomtexttest_valued");
  t_object fake{};  // not a live object
  EXPECT_EQ(gettext({O(&fake), O(nullptr)}), "<nogood_object> <nogood_object>");
  object_free(x);
}

TEST(AtomText, GettextBuffersAndErrors) {
  t_qor_int size = 0;
  char *text = nullptr;
  ASSERT_EQ(atom_gettext(0, nullptr, &size, &text, 0), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  // An empty list reports 0, although the allocated block does hold a terminator and must be
  // freed.
  EXPECT_EQ(size, 0);
  sysmem_freeptr(text);

  // Filled with x so that the empty result must have been written. A non-null text pointer makes
  // this the caller's buffer, with size as its capacity.
  char buf[8] = "xxxxxxx";
  text = buf;
  size = sizeof buf;
  ASSERT_EQ(atom_gettext(0, nullptr, &size, &text, 0), 0);
  EXPECT_STREQ(buf, "");

  // A caller buffer cuts the text, never inside a UTF-8 sequence.
  t_atom word = S("h\xc3\xa9llo");
  // Three bytes leave two for text: the "h" and half of the two-byte character, so that half is
  // dropped. With four bytes the whole character fits.
  size = 3;
  ASSERT_EQ(atom_gettext(1, &word, &size, &text, 0), 0);
  EXPECT_STREQ(buf, "h");
  // Set again before the call, since size is also an output.
  size = 4;
  ASSERT_EQ(atom_gettext(1, &word, &size, &text, 0), 0);
  EXPECT_STREQ(buf, "h\xc3\xa9");
  EXPECT_EQ(text, buf);

  EXPECT_EQ(atom_gettext(1, nullptr, &size, &text, 0), -1);
  EXPECT_EQ(atom_gettext(-1, &word, &size, &text, 0), -1);
  EXPECT_EQ(atom_gettext(1, &word, nullptr, &text, 0), -1);

  // A long list renders whole.
  std::vector<t_atom> many(5000, S("quite-a-long-symbol-name-for-growth-0123456789-0123456789-0123456789"));
  std::string all = gettext(many);
  // Each symbol has 68 characters plus a separating blank, and the last has no blank after it:
  // 5000 * 69 - 1 = 344999.
  EXPECT_EQ(all.size(), 5000 * 69 - 1);
}

// Follows the same rule for the array and count as atom_gettext does for its buffer: null asks for
// an allocation, otherwise the count is the capacity.
TEST(AtomText, SetparseCountsAllocatesAndFills) {
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  ASSERT_EQ(atom_setparse(&count, &atoms, "set 1 2.5 \"a b\" ; $1"), 0);
  ASSERT_EQ(count, 6);
  ASSERT_NE(atoms, nullptr);
  EXPECT_EQ(atoms[0].a_w.w_sym, gensym("set"));
  EXPECT_EQ(atoms[1].a_w.w_long, 1);
  EXPECT_EQ(atoms[2].a_w.w_float, 2.5f);
  EXPECT_EQ(atoms[3].a_w.w_sym, gensym("a b"));
  EXPECT_EQ(atoms[4].a_type, A_SEMI);
  EXPECT_EQ(atoms[5].a_type, A_DOLLAR);
  // The block holds exactly the atoms found, with no spare room.
  EXPECT_EQ(sysmem_ptrsize(atoms), 6 * sizeof(t_atom));
  sysmem_freeptr(atoms);

  t_atom two[2] = {T(0), T(0)};
  atoms = two;
  count = 2;
  // Four words into two places keeps "a" and "b" and still returns 0.
  ASSERT_EQ(atom_setparse(&count, &atoms, "a b c d"), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(atoms, two);
  EXPECT_EQ(two[1].a_w.w_sym, gensym("b"));

  count = 5;
  EXPECT_EQ(atom_setparse(&count, &atoms, nullptr), 0);
  EXPECT_EQ(count, 0);
  count = 5;
  EXPECT_EQ(atom_setparse(&count, &atoms, ""), 0);
  EXPECT_EQ(count, 0);
  // With a null array and only blanks nothing is allocated, so there is nothing to free.
  count = 0;
  atoms = nullptr;
  EXPECT_EQ(atom_setparse(&count, &atoms, "   "), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(atoms, nullptr);
  EXPECT_EQ(atom_setparse(nullptr, &atoms, "a"), 0);
  EXPECT_EQ(atom_setparse(&count, nullptr, "a"), 0);
}

// Puts one atom through five formatters to pin where they disagree. A float is "2.75" for
// atom_string, "?" for attostr, "2.750000" for atomprint and 2 for atomintprint, which cuts toward
// zero, so -2.75 gives -2.
TEST(AtomText, SingleAtomForms) {
  t_object *o = static_cast<t_object *>(object_alloc(valued_class()));
  struct {
    t_atom atom;
    const char *string, *attostr, *append, *print, *intprint;
  } cases[] = {
      {T(A_NOTHING), "(end)", "(end)", "", "None", "None"},
      {L(-7), "-7", "-7", "-7 ", "-7", "-7"},
      {F(2.75), "2.75", "?", "2.750000 ", "2.750000", "2"},
      {F(-2.75), "-2.75", "?", "-2.750000 ", "-2.750000", "-2"},
      {S("sym"), "sym", "sym", "sym ", "sym", ""},
      {O(o), "atomtexttest_valued", "atomtexttest_valued", "atomtexttest_valued ", "", ""},
      {O(nullptr), "NULL", "?", "? ", "", ""},
      {T(A_SEMI), ";", ";", "", "", ""},
      {T(A_COMMA), ",", ",", "", "", ""},
      {T(A_DOLLAR, 4), "$4", "$4", "$4 ", "", ""},
      {DS("1-x"), "$1-x", "$1-x", "$1-x ", "", ""},
      {T(9), "?", "?", "", "", ""},
  };
  for (auto &c : cases) {
    EXPECT_STREQ(atom_string(&c.atom), c.string);
    // The extra 0x100 bit checks that attostr ignores it when it looks at the type.
    EXPECT_STREQ(attostr(c.atom.a_type | 0x100, &c.atom.a_w), c.attostr);
    // appendatom adds to the text already present, so the buffer has to start empty. It is cleared
    // again before each later call, so leftovers can't pass as output.
    char buf[64] = "";
    appendatom(&c.atom, buf, sizeof buf);
    EXPECT_STREQ(buf, c.append);
    std::strcpy(buf, "");
    atomprint(&c.atom, buf, sizeof buf);
    EXPECT_STREQ(buf, c.print);
    std::strcpy(buf, "");
    atomintprint(&c.atom, buf, sizeof buf);
    EXPECT_STREQ(buf, c.intprint);
  }
  object_free(o);
  EXPECT_STREQ(atom_string(nullptr), "(end)");
}

TEST(AtomText, AtomsToTextAndItsBound) {
  t_atom atoms[] = {L(1), DS("1-x")};
  char buf[32];
  EXPECT_EQ(atoms_totext(buf, sizeof buf, 2, atoms), 7);  // "1 $1-x " before the last blank goes
  EXPECT_STREQ(buf, "1 $1-x");
  // Two characters of three bytes each. The six-byte buffer has five for text, so the second
  // character is left out whole.
  t_atom word[] = {S("\xe2\x82\xac\xe2\x82\xac")};
  char small[6];
  atoms_totext(small, sizeof small, 1, word);
  EXPECT_STREQ(small, "\xe2\x82\xac");
  char tiny[4] = "abc";
  appendatom(&atoms[0], tiny, sizeof tiny);  // already full: unchanged
  EXPECT_STREQ(tiny, "abc");
}

// A string from atom_string must survive a call made on another thread, so the two results need
// separate buffers.
TEST(AtomText, AtomStringBuffersArePerThread) {
  t_atom mine = S("main"), theirs = S("worker");
  const char *here = atom_string(&mine);
  std::string seen;
  const char *there = nullptr;
  std::thread t([&] {
    there = atom_string(&theirs);
    // Copied inside the thread, because its buffer may be gone after the join. From then on only
    // the address in there is used.
    seen = there;
  });
  t.join();
  EXPECT_NE(here, there);
  EXPECT_STREQ(here, "main");
  EXPECT_EQ(seen, "worker");
}

// Lower-case letters take one argument, upper-case ones a count and an array. "p" parses its text
// and may add several atoms, here "u" and 4. The digit in "C2D" takes no argument. A null string
// becomes "<NULL>" and a null atom 0. The total is seven single atoms and four pairs, 15 in all.
TEST(AtomText, SetformatLetters) {
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  const t_atom one = L(9);
  const unsigned char bytes[] = {200, 7};
  const double doubles[] = {0.5, 1.5};
  const char *texts[] = {"t1", nullptr};
  ASSERT_EQ(atom_setformat(&count, &atoms, "l s f z z a a p C2D Z", 3, gensym("x"), 0.5, "txt", nullptr, &one,
                           nullptr, "u 4", 2, bytes, 2, doubles, 2, texts),
            0);
  const char *expected[] = {"3", "x", "0.50", "txt", "<NULL>", "9", "0", "u", "4", "200", "7", "0.50", "1.50", "t1",
                            "<NULL>"};
  ASSERT_EQ(count, 15);
  for (int i = 0; i < 15; i++) EXPECT_STREQ(atom_string(atoms + i), expected[i]) << i;
  EXPECT_EQ(sysmem_ptrsize(atoms), 15 * sizeof(t_atom));
  sysmem_freeptr(atoms);

  // A caller array takes what fits.
  t_atom two[2];
  const t_qor_int longs[] = {1, 2, 3, 4, 5};
  atoms = two;
  count = 2;
  ASSERT_EQ(atom_setformat(&count, &atoms, "L", 5, longs), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(two[1].a_w.w_long, 2);

  // An object's value, through its "getvalueof".
  t_object *o = static_cast<t_object *>(object_alloc(valued_class()));
  count = 0;
  atoms = nullptr;
  // This class defines no "getvalueof", so the result is one atom naming the class.
  ASSERT_EQ(atom_setformat(&count, &atoms, "v", o), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(atom_string(atoms), "object (atomtexttest_valued)");
  sysmem_freeptr(atoms);
  object_free(o);

  count = 0;
  atoms = nullptr;
  ASSERT_EQ(atom_setformat(&count, &atoms, "xyz!", "ignored"), 0);  // only z consumes
  EXPECT_EQ(count, 1);
  sysmem_freeptr(atoms);
}

// Letters take atoms from left to right, and running out is not an error: the call returns 0 and
// the remaining targets keep their values, as d keeps 77.
TEST(AtomText, GetformatStoresUntilTheAtomsRunOut) {
  t_atom atoms[] = {L(1), F(2.5), S("three")};
  t_qor_int a = 0, b = 0, c = 0, d = 77;
  ASSERT_EQ(atom_getformat(3, atoms, "llll", &a, &b, &c, &d), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 0);  // a symbol that does not read as a number
  EXPECT_EQ(d, 77);

  float f = 0;
  double g = 0;
  t_symbol *s = nullptr;
  const char *z = nullptr;
  char ch = 0;
  t_atom copy;
  ASSERT_EQ(atom_getformat(3, atoms, "c f s", &ch, &f, &s), 0);
  EXPECT_EQ(ch, 1);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(s, gensym("three"));
  // "z" on a float gives an empty string, not its digits, while "a" copies the atom with its type.
  ASSERT_EQ(atom_getformat(3, atoms, "d z a", &g, &z, &copy), 0);
  EXPECT_EQ(g, 1.0);
  EXPECT_STREQ(z, "");
  EXPECT_EQ(copy.a_type, A_SYM);
  ASSERT_EQ(atom_getformat(3, atoms, "l", nullptr), 0);  // skipped store

  t_qor_int longs[5] = {-1, -1, -1, -1, -1};
  const char *names[2] = {nullptr, nullptr};
  // "l" uses the first atom, so "L" finds two for its five places, and longs[2] onward stays -1.
  ASSERT_EQ(atom_getformat(3, atoms, "lL", &a, 5, longs), 0);
  EXPECT_EQ(longs[0], 2);
  EXPECT_EQ(longs[1], 0);
  EXPECT_EQ(longs[2], -1);
  // A null target still uses up its atom, which is why "Z" starts at "three".
  ASSERT_EQ(atom_getformat(3, atoms, "llZ", nullptr, nullptr, 2, names), 0);
  EXPECT_STREQ(names[0], "three");
  EXPECT_EQ(names[1], nullptr);
}
