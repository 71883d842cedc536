// Typed attribute access: conversions between the wrapper's type and the
// attribute's stored type, array limits, and the sources of values.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "core/attr_access_fixture.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"

using namespace attr_access_test;

namespace {

// Writes attribute values through one typed call and checks them through another, or directly in
// the struct field, so that what is stored and what is handed back are tested apart. The fixture
// makes a fresh object after the base set-up has run and frees it after the test, so values never
// carry over between tests. Several tests reuse one attribute, and there each write replaces the
// value that the earlier checks relied on. Later tests fill attributes from text, format strings,
// message buffers and a second object, then render them as text and templates. The thread test
// stands outside the fixture and does its own initialisation.
class AttrTyped : public AttrFixture {
 protected:
  void SetUp() override {
    AttrFixture::SetUp();
    x = (thing *)make(thing_class());
  }
  void TearDown() override { object_free(x); }
  thing *x = nullptr;
};

}  // namespace

TEST_F(AttrTyped, ConversionsBetweenWrapperAndStoredType) {
  // float64 2.9 read as a long truncates.
  EXPECT_EQ(object_attr_setfloat(x, S("dval"), 2.9f), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_getlong(x, S("dval")), 2);
  // A long above 2^24 read as a float loses its low bit.
  EXPECT_EQ(object_attr_setlong(x, S("lval"), (1 << 24) + 1), QOR_ERR_NONE);
  // 16777217 lies halfway between the floats 16777216 and 16777218, and rounds to the even one.
  EXPECT_EQ(object_attr_getfloat(x, S("lval")), 16777216.0f);
  // A long set with a float truncates.
  EXPECT_EQ(object_attr_setfloat(x, S("lval"), -3.7f), QOR_ERR_NONE);
  EXPECT_EQ(x->lval, -3);
  // setchar(200) makes the long -56; a char attribute stores the byte 200.
  EXPECT_EQ(object_attr_setchar(x, S("cval"), (char)200), QOR_ERR_NONE);
  EXPECT_EQ((unsigned char)x->cval, 200);
  EXPECT_EQ(object_attr_getchar(x, S("cval")), (char)-56);
  // The stored byte is read as unsigned, so the long is 200 here, while the same character set
  // into a long attribute below arrives as 200 - 256 = -56.
  EXPECT_EQ(object_attr_getlong(x, S("cval")), 200);
  EXPECT_EQ(object_attr_setchar(x, S("lval"), (char)200), QOR_ERR_NONE);
  EXPECT_EQ(x->lval, -56);
  // Symbols and objects.
  EXPECT_EQ(object_attr_setsym(x, S("sval"), S("hello")), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_getsym(x, S("sval")), S("hello"));
  // A value that is not a symbol answers the empty symbol, whereas a missing attribute answers
  // nullptr, so a caller can tell the two apart.
  EXPECT_EQ(object_attr_getsym(x, S("lval")), S(""));  // a number
  EXPECT_EQ(object_attr_getsym(x, S("nosuch")), nullptr);
  t_object *o = (t_object *)x;
  EXPECT_EQ(object_attr_setobj(x, S("own"), o), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_getobj(x, S("own")), nullptr);  // "own" holds longs
  EXPECT_EQ(object_attr_setfloat(x, S("fval"), 0.25f), QOR_ERR_NONE);
  // 0.25 has an exact binary form, so equality holds without a tolerance.
  EXPECT_EQ(object_attr_getfloat(x, S("fval")), 0.25f);
}

// The rows cover what can be wrong with the target: setters must report the row's code, getters
// must answer zero or nullptr, and the array getter a count of 0. The two checks after the loop
// use a valid target but a null array.
TEST_F(AttrTyped, NullArgumentsAndMissingAttributes) {
  struct row {
    const char *label;
    void *object;
    t_symbol *name;
    t_qor_err set;
  } rows[] = {
      {"null object", nullptr, S("lval"), QOR_ERR_GENERIC},
      {"null name", x, nullptr, QOR_ERR_GENERIC},
      {"missing attribute", x, S("nosuch"), QOR_ERR_GENERIC},
  };
  t_qor_int longs[2] = {1, 2};
  for (const row &r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(object_attr_setlong(r.object, r.name, 1), r.set);
    EXPECT_EQ(object_attr_setfloat(r.object, r.name, 1), r.set);
    EXPECT_EQ(object_attr_setsym(r.object, r.name, S("a")), r.set);
    EXPECT_EQ(object_attr_setlong_array(r.object, r.name, 2, longs), r.set);
    EXPECT_EQ(object_attr_getlong(r.object, r.name), 0);
    EXPECT_EQ(object_attr_getfloat(r.object, r.name), 0);
    EXPECT_EQ(object_attr_getchar(r.object, r.name), 0);
    EXPECT_EQ(object_attr_getsym(r.object, r.name), nullptr);
    EXPECT_EQ(object_attr_getobj(r.object, r.name), nullptr);
    EXPECT_EQ(object_attr_getlong_array(r.object, r.name, 2, longs), 0);
  }
  EXPECT_EQ(object_attr_setlong_array(x, S("arr"), 2, (t_qor_int *)nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(object_attr_getlong_array(x, S("arr"), 2, (t_qor_int *)nullptr), 0);
}

TEST_F(AttrTyped, FailingSetterIsReported) {
  // The code differs from the QOR_ERR_GENERIC of a missing attribute, so a failure inside the
  // setter stays distinguishable from a failed lookup.
  EXPECT_EQ(object_attr_setlong(x, S("broken"), 1), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_attr_getlong(x, S("broken")), 0);
}

TEST_F(AttrTyped, ArrayGettersFillUpToTheLimitAndAnswerTheCount) {
  t_qor_int four[4] = {1, 2, 3, 4};
  EXPECT_EQ(object_attr_setlong_array(x, S("arr"), 4, four), QOR_ERR_NONE);
  EXPECT_EQ(x->arrcount, 4);
  // The -1 marks slots the getter must leave alone. With a limit of 2 it fills out[0] and out[1]
  // but still returns 4, so a caller must clamp the returned count to its own buffer size before
  // looping over it.
  t_qor_int out[3] = {-1, -1, -1};
  EXPECT_EQ(object_attr_getlong_array(x, S("arr"), 2, out), 4);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], -1);

  // Each element type through the same attribute.
  unsigned char bytes[4];
  EXPECT_EQ(object_attr_getchar_array(x, S("arr"), 4, bytes), 4);
  EXPECT_EQ(bytes[3], 4);
  float floats[4];
  EXPECT_EQ(object_attr_getfloat_array(x, S("arr"), 4, floats), 4);
  EXPECT_EQ(floats[2], 3.0f);
  double doubles[4];
  EXPECT_EQ(object_attr_getdouble_array(x, S("arr"), 4, doubles), 4);
  EXPECT_EQ(doubles[1], 2.0);
  t_symbol *syms[4];
  EXPECT_EQ(object_attr_getsym_array(x, S("arr"), 4, syms), 4);
  // Longs have no symbol form, so the slots get the empty symbol, yet the count is still 4.
  EXPECT_EQ(syms[0], S(""));

  unsigned char raw[2] = {255, 7};
  EXPECT_EQ(object_attr_setchar_array(x, S("arr"), 2, raw), QOR_ERR_NONE);
  // Read as a signed char, the byte 255 would have become -1.
  EXPECT_EQ(x->arr[0], 255);  // unsigned bytes
  // The count drops from 4 to 2: a set replaces the whole array and does not merge into it.
  EXPECT_EQ(x->arrcount, 2);
  float fl[2] = {1.5f, -2.5f};
  EXPECT_EQ(object_attr_setfloat_array(x, S("arr"), 2, fl), QOR_ERR_NONE);
  // Conversion goes toward zero; rounding down would give -3.
  EXPECT_EQ(x->arr[1], -2);
  t_symbol *sv[1] = {S("word")};
  // A one-element array is also a valid way to set an attribute that holds a single symbol.
  EXPECT_EQ(object_attr_setsym_array(x, S("sval"), 1, sv), QOR_ERR_NONE);
  EXPECT_EQ(x->sval, S("word"));
}

TEST_F(AttrTyped, DoubleArraysStoreSinglePrecisionEvenInFloat64) {
  double tenth = 0.1;
  EXPECT_EQ(object_attr_setdouble_array(x, S("dval"), 1, &tenth), QOR_ERR_NONE);
  // 0.1f widened to double is about 0.1000000015, so it differs from the double 0.1. The getter
  // below returns this rounded value, which shows that the precision is lost on the way in.
  EXPECT_EQ(x->dval, (double)0.1f);
  EXPECT_NE(x->dval, 0.1);
  double back = 0;
  EXPECT_EQ(object_attr_getdouble_array(x, S("dval"), 1, &back), 1);
  EXPECT_EQ(back, (double)0.1f);
}

TEST_F(AttrTyped, ArraySettersPassAtMost256Values) {
  struct row {
    t_qor_int given;
    t_qor_int stored;
  } rows[] = {{0, 0}, {1, 1}, {256, 256}, {257, 256}, {300, 256}};
  std::vector<t_qor_int> values(300);
  // Values equal their index, so the last one kept of 257 is 255 at out[255], and -1 can serve as
  // a marker because it never occurs among them.
  for (size_t i = 0; i < values.size(); i++) values[i] = (t_qor_int)i;
  for (const row &r : rows) {
    SCOPED_TRACE(r.given);
    // Surplus values are dropped without an error, so the return code does not tell a caller that
    // 300 values became 256.
    EXPECT_EQ(object_attr_setlong_array(x, S("own"), r.given, values.data()), QOR_ERR_NONE);
    std::vector<t_qor_int> out(300, -1);
    EXPECT_EQ(object_attr_getlong_array(x, S("own"), 300, out.data()), r.stored);
    // A count of 0 has no last element, and the index would be -1.
    if (r.stored) EXPECT_EQ(out[r.stored - 1], r.stored - 1);
    EXPECT_EQ(out[r.stored], -1);
  }
}

TEST_F(AttrTyped, ValuesFromTextFormatsAndMessageBuffers) {
  EXPECT_EQ(object_attr_setparse(x, S("arr"), "5 6 7"), QOR_ERR_NONE);
  EXPECT_EQ(x->arrcount, 3);
  EXPECT_EQ(x->arr[2], 7);
  // The format makes a long and a float atom; the attribute holds longs, so 2.75 is stored as 2.
  EXPECT_EQ(object_attr_setformat(x, S("arr"), "l d", 9, 2.75), QOR_ERR_NONE);
  EXPECT_EQ(x->arrcount, 2);
  EXPECT_EQ(x->arr[1], 2);
  EXPECT_EQ(object_attr_setformat(x, S("sval"), "s", S("formatted")), QOR_ERR_NONE);
  EXPECT_EQ(x->sval, S("formatted"));
  t_binbuf *b = binbuf_new();
  t_atom in[2];
  atom_setlong(in, 1);
  atom_setlong(in + 1, 2);
  binbuf_set(b, nullptr, 2, in);
  EXPECT_EQ(object_attr_setbinbuf(x, S("arr"), b), QOR_ERR_NONE);
  EXPECT_EQ(x->arrcount, 2);
  EXPECT_EQ(x->arr[0], 1);
  // Setting from a buffer leaves it with the caller, who still has to free it.
  object_free(b);
  EXPECT_EQ(object_attr_setparse(nullptr, S("arr"), "1"), QOR_ERR_GENERIC);
  EXPECT_EQ(object_attr_setformat(x, nullptr, "l", 1), QOR_ERR_GENERIC);
}

TEST_F(AttrTyped, ValuesFromAnotherObjectsValueOrAttribute) {
  thing *source = (thing *)make(thing_class());
  source->lval = 23;
  // The arguments name the destination attribute first, then the attribute to read on the source
  // object.
  EXPECT_EQ(object_attr_setattrval(x, S("own"), S("lval"), &source->ob), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_getlong(x, S("own")), 23);
  EXPECT_EQ(object_attr_setattrval(x, S("own"), S("nosuch"), &source->ob), QOR_ERR_GENERIC);
  // An object's default value is the symbol "object (<class>)".
  EXPECT_EQ(object_attr_setobjval(x, S("sval"), &source->ob), QOR_ERR_NONE);
  EXPECT_EQ(x->sval, S("object (attraccesstest_thing)"));
  object_free(source);
}

// Values written through the typed setters, then read back as display text
// ("gettext") and as an editing template of dollar atoms ("getformat").
TEST_F(AttrTyped, DisplayTextAndDollarTemplatesOfTypedValues) {
  std::vector<t_qor_int> twelve(12);
  for (size_t i = 0; i < twelve.size(); i++) twelve[i] = (t_qor_int)i;
  t_qor_int three[3] = {1, 2, 3};
  struct row {
    const char *label;
    const char *attr;
    // Runs inside the loop, just before the reads, because the "own" rows overwrite one another's
    // value.
    std::function<void()> set;
    // Limits the number of values in the text; 0 means no limit. A limit of 4 on twelve values
    // gives "0 1 2 3 ...".
    t_qor_int atomlimit;
    const char *text;
    // Expected length of the template, which stops at 9: five values give 5 atoms, twelve give 9,
    // whatever the text limit is.
    t_qor_int dollars;
  } rows[] = {
      {"one long", "lval", [&] { object_attr_setlong(x, S("lval"), 42); }, 0, "42", 1},
      {"a float64", "dval", [&] { object_attr_setfloat(x, S("dval"), 2.5f); }, 0, "2.5", 1},
      {"a symbol with a blank", "sval", [&] { object_attr_setsym(x, S("sval"), S("hello world")); }, 0,
       "\"hello world\"", 1},
      {"an array field of 3 (size 8)", "arr", [&] { object_attr_setlong_array(x, S("arr"), 3, three); }, 0,
       "1 2 3", 3},
      {"own value of 5", "own", [&] { object_attr_setlong_array(x, S("own"), 5, twelve.data()); }, 0,
       "0 1 2 3 4", 5},
      {"own value of 12, text cut at 4", "own", [&] { object_attr_setlong_array(x, S("own"), 12, twelve.data()); },
       4, "0 1 2 3 ...", 9},
      {"own value of 12, whole text", "own", [&] { object_attr_setlong_array(x, S("own"), 12, twelve.data()); }, 0,
       "0 1 2 3 4 5 6 7 8 9 10 11", 9},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.label);
    r.set();
    t_object *attr = object_attr_get(x, S(r.attr));
    ASSERT_NE(attr, nullptr);
    t_qor_int size = 0;
    char *text = nullptr;
    object_method(attr, S("gettext"), x, &size, &text, (intptr_t)r.atomlimit, (intptr_t)0, (intptr_t)0);
    EXPECT_STREQ(text ? text : "(none)", r.text);
    // The text was allocated by the call and belongs to the caller, as do the atoms below.
    sysmem_freeptr(text);

    t_qor_int ac = 0;
    t_atom *av = nullptr;
    object_method(attr, S("getformat"), x, &ac, &av);
    // Fatal on a mismatch, because the loop indexes av up to ac.
    ASSERT_EQ(ac, r.dollars);
    for (t_qor_int i = 0; i < ac; i++) {
      EXPECT_EQ(av[i].a_type, A_DOLLAR);
      EXPECT_EQ(av[i].a_w.w_long, i + 1);
    }
    sysmem_freeptr(av);
  }
}

// Threads reading and writing one own-value attribute of a class nobody has
// used yet (its attribute hooks are looked up by the first callers at once)
// see only whole values that some thread wrote.
TEST(AttrTypedThreads, ConcurrentAccessSeesWholeValues) {
  // No fixture runs for this test, so the attribute system is initialised here before the class is
  // built.
  attr_init();
  t_class *c = class_new("attraccesstest_threads", nullptr, nullptr, sizeof(thing), nullptr, 0);
  // The class borrows the layout of thing, so it has to be told where the obex slot lies in that
  // struct.
  c->c_obexoffset = offsetof(thing, obex);
  class_addattr(c, attribute_new("pair", S("long"), 0, nullptr, nullptr));
  thing *x = (thing *)object_alloc(c);
  t_qor_int init[2] = {0, 0};
  object_attr_setlong_array(x, S("pair"), 2, init);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; i++) {
        // The second value is the negative of the first, and the threads' ranges do not overlap:
        // thread 3 at i = 5 writes {30005, -30005}. A mix of two writes therefore breaks the
        // relation.
        t_qor_int v[2] = {t * 10000 + i, -(t * 10000 + i)};
        object_attr_setlong_array(x, S("pair"), 2, v);
        // {1, 1} itself fails the check below, so a getter that left the array unfilled would be
        // counted as bad.
        t_qor_int out[2] = {1, 1};
        if (object_attr_getlong_array(x, S("pair"), 2, out) != 2 || out[0] != -out[1]) bad++;
        object_attr_getlong(x, S("pair"));
      }
    });
  // All threads must have ended before the counter is judged and the object is freed.
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  object_free(x);
}
