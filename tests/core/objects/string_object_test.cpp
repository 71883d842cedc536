// The string object: capacity growth, chopping, value text, atoms, clones,
// blobs and messages.
#include <cstring>

#include "core/objects/atom_text.h"
#include "core/dictionary_fixture.h"
#include "core/objects/object_registry.h"
#include "core/objects/string_object_private.h"

namespace dicttest {
namespace {

using StringObjectTest = DictTest;

TEST_F(StringObjectTest, CapacityGrowsOnlyWhenTheTextNoLongerFits) {
  struct append_case {
    const char *start;
    const char *append;
    t_qor_int capacity;
    const char *text;
  };
  // Capacity counts the terminator, so ten characters start at 11. An append that does not fit
  // grows the block to old capacity plus appended length plus 512: 11 + 1 + 512 = 524. Appending
  // nothing leaves it at 11.
  const append_case cases[] = {
      {"0123456789", "", 11, "0123456789"},
      {"0123456789", "x", 11 + 1 + 512, "0123456789x"},
      {"", "abc", 1 + 3 + 512, "abc"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.append);
    t_string *s = string_new(c.start);
    EXPECT_EQ(s->capacity, static_cast<t_qor_int>(std::strlen(c.start) + 1));
    string_append(s, c.append);
    EXPECT_EQ(s->capacity, c.capacity);
    EXPECT_STREQ(string_getptr(s), c.text);
    object_free(s);
  }
  // Later appends use the room already there.
  t_string *s = string_new("0123456789");
  string_append(s, "x");
  // Twelve or thirteen bytes are needed at most, well within the 524 that the first append
  // reserved, so this one must leave the capacity alone.
  string_append(s, "yz");
  EXPECT_EQ(s->capacity, 524);
  EXPECT_STREQ(string_getptr(s), "0123456789xyz");
  object_free(s);
}

TEST_F(StringObjectTest, StringWithoutText) {
  // A null start gives a string with no block at all: a null pointer and capacity 0, unlike an
  // empty text, which has capacity 1 for its terminator.
  t_string *s = string_new(nullptr);
  EXPECT_EQ(string_getptr(s), nullptr);
  EXPECT_EQ(s->capacity, 0);
  string_append(s, "ab");
  EXPECT_STREQ(string_getptr(s), "ab");
  // Growth starts from 0 here, so the total is 0 + 2 + 512 = 514, and the terminator comes out of
  // the 512 spare bytes.
  EXPECT_EQ(s->capacity, 2 + 512);
  object_free(s);
}

TEST_F(StringObjectTest, ReserveKeepsTheText) {
  t_string *s = string_new("abc");
  // A request below the present capacity changes nothing, so 2 leaves the 4 bytes of "abc". A
  // larger one is taken exactly, without the 512 bytes that an append adds.
  string_reserve(s, 2);
  EXPECT_EQ(s->capacity, 4);
  string_reserve(s, 100);
  EXPECT_EQ(s->capacity, 100);
  EXPECT_STREQ(string_getptr(s), "abc");
  string_append(s, "def");
  EXPECT_EQ(s->capacity, 100);
  object_free(s);
}

TEST_F(StringObjectTest, Chop) {
  struct chop_case {
    t_qor_int n;
    const char *left;
    t_qor_int result;
  };
  // The result is the old length minus n, even when n is larger than the text: 5 - 8 gives -3,
  // while the text itself stops at empty. A caller must not take the result as a length without
  // checking its sign.
  const chop_case cases[] = {{0, "hello", 5}, {2, "hel", 3}, {5, "", 0}, {8, "", -3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.n);
    t_string *s = string_new("hello");
    EXPECT_EQ(string_chop(s, c.n), c.result);
    EXPECT_STREQ(string_getptr(s), c.left);
    object_free(s);
  }
}

TEST_F(StringObjectTest, ValueTextIntoTheCallersBufferOrANewOne) {
  t_string *s = string_new("abcdef");
  char buf[4];
  char *text = buf;
  // The size passed in is the room in the buffer, terminator included, so four bytes hold "abc".
  // Cutting the text short still answers QOR_ERR_NONE.
  t_qor_int size = sizeof buf;
  EXPECT_EQ(string_getvaluetext(s, &size, &text), QOR_ERR_NONE);
  EXPECT_STREQ(buf, "abc");
  // A null pointer with size 0 asks for a new block. Its size comes back as 7, six characters and
  // the terminator, and the caller must free it.
  text = nullptr;
  size = 0;
  EXPECT_EQ(string_getvaluetext(s, &size, &text), QOR_ERR_NONE);
  EXPECT_EQ(size, 7);
  EXPECT_STREQ(text, "abcdef");
  sysmem_freeptr(text);

  // Setting the text replaces the capacity too: it drops to 3, the exact need of "xy" with its
  // terminator.
  EXPECT_EQ(string_setvaluetext(s, "xy"), QOR_ERR_NONE);
  EXPECT_EQ(s->capacity, 3);
  EXPECT_STREQ(string_getptr(s), "xy");
  object_free(s);
}

TEST_F(StringObjectTest, AtomsInAndOut) {
  t_string *s = string_new(nullptr);
  t_atom av[3] = {Y("freq"), L(440), F(0.5)};
  EXPECT_EQ(string_setvalueof(s, 3, av), QOR_ERR_NONE);
  EXPECT_STREQ(string_getptr(s), "freq 440 0.5");
  // The joined text has 4 + 1 + 3 + 1 + 3 = 12 characters, so 13 bytes is the least that can hold
  // it.
  EXPECT_GE(s->capacity, 13);
  string_append(s, " more");  // the capacity describes the block
  EXPECT_STREQ(string_getptr(s), "freq 440 0.5 more");

  t_qor_int n = 0;
  t_atom *out = nullptr;
  EXPECT_EQ(string_getvalueof(s, &n, &out), QOR_ERR_NONE);
  // The text is parsed again, not remembered as atoms: the appended word becomes a fourth atom,
  // and 440 and 0.5 get back their integer and float types from their spelling.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(out[0].a_w.w_sym, S("freq"));
  EXPECT_EQ(out[1].a_w.w_long, 440);
  EXPECT_EQ(out[2].a_w.w_float, 0.5f);
  EXPECT_EQ(out[3].a_w.w_sym, S("more"));
  sysmem_freeptr(out);
  object_free(s);
}

TEST_F(StringObjectTest, SetPtrTakesTheBlockAndItsSize) {
  t_string *s = string_new("old");
  char *block = sysmem_newptr(32);
  std::strcpy(block, "new");
  // The string keeps this very block instead of copying it, so the test does not free it. The
  // capacity is read from the block's size, 32, and not from the four bytes that "new" uses.
  string_setptr(s, block);
  EXPECT_EQ(string_getptr(s), block);
  EXPECT_EQ(s->capacity, 32);
  string_append(s, " text");
  EXPECT_STREQ(string_getptr(s), "new text");
  EXPECT_EQ(s->capacity, 32);
  object_free(s);
}

TEST_F(StringObjectTest, CloneHasItsOwnText) {
  t_string *s = string_new("original");
  string_reserve(s, 64);
  auto *c = static_cast<t_string *>(object_clone(s));
  ASSERT_NE(c, nullptr);
  EXPECT_NE(string_getptr(c), string_getptr(s));
  // The clone is sized by its text, 8 + 1 = 9, and does not inherit the 64 bytes reserved in the
  // original.
  EXPECT_EQ(c->capacity, 9);
  EXPECT_EQ(s->capacity, 64);
  string_append(c, "!");
  EXPECT_STREQ(string_getptr(s), "original");
  // Freeing the original before the clone is read would expose a shared text block.
  object_free(s);
  EXPECT_STREQ(string_getptr(c), "original!");
  object_free(c);
}

TEST_F(StringObjectTest, BlobRoundTrip) {
  t_string *s = string_new("blob text");
  t_handle h = nullptr;
  EXPECT_EQ(string_serializeblob(s, &h), QOR_ERR_NONE);
  ASSERT_NE(h, nullptr);
  // The blob includes the terminator: nine characters and a NUL.
  EXPECT_EQ(sysmem_handlesize(h), 10u);
  EXPECT_STREQ(*h, "blob text");
  EXPECT_EQ(string_serializeblob(s, nullptr), QOR_ERR_GENERIC);

  t_string *t = string_new("x");
  // The first five bytes are "blob" and a space. The capacity stays 5, so the last byte gives way
  // to the terminator and the space is lost.
  EXPECT_EQ(string_deserializeblob(t, 5, *h), QOR_ERR_NONE);
  EXPECT_EQ(t->capacity, 5);
  EXPECT_STREQ(string_getptr(t), "blob");
  // With the full ten bytes the last one is already the NUL, so nothing of the text is lost.
  EXPECT_EQ(string_deserializeblob(t, static_cast<t_qor_int>(sysmem_handlesize(h)), *h), QOR_ERR_NONE);
  EXPECT_STREQ(string_getptr(t), "blob text");
  sysmem_freehandle(h);
  object_free(s);
  object_free(t);
}

TEST_F(StringObjectTest, MessagesCreationByNameAndAtomConversion) {
  auto *s = static_cast<t_string *>(object_new(S("nobox"), S("string"), "by name"));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(static_cast<const char *>(object_method(s, S("getptr"))), "by name");
  object_method(s, S("append"), "!");
  EXPECT_STREQ(string_getptr(s), "by name!");
  t_atom a = O(s);
  EXPECT_TRUE(atomisstring(&a));
  // Display text of an atom holding the string is its text.
  char buf[64];
  char *p = buf;
  t_qor_int size = sizeof buf;
  atom_gettext(1, &a, &size, &p, 0);
  EXPECT_STREQ(buf, "by name!");

  // The conversion rewrites the atom in place as a symbol and answers 1. The second call finds no
  // string in the atom and answers 0.
  EXPECT_EQ(string_toatom(&a, 1), 1);
  EXPECT_EQ(a.a_type, A_SYM);
  EXPECT_EQ(a.a_w.w_sym, S("by name!"));
  EXPECT_EQ(string_toatom(&a, 1), 0);
}

TEST_F(StringObjectTest, ArgumentSubstitutionMakesANewString) {
  t_atom a = O(string_new("#1-left"));
  t_atom args[2] = {L(0), Y("bus")};
  // The number after the marker indexes the array directly, so #1 picks args[1], "bus", and not
  // the 0 in front of it.
  EXPECT_EQ(atom_replacearg(&a, 2, args, '#', 0, 0), 1);
  ASSERT_TRUE(atomisstring(&a));
  EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(a.a_w.w_obj)), "bus-left");
  object_free(a.a_w.w_obj);
}

// A string made from a span (as the JSON reader makes them): every message
// leaves it as it leaves a string made by string_new.
TEST_F(StringObjectTest, SpanStringsBehaveAsAnyOther) {
  // The steps are plain function pointers, which the lambdas convert to because they capture
  // nothing.
  struct step {
    const char *name;
    void (*run)(t_string *);
  };
  const step steps[] = {
      {"nothing", [](t_string *) {}},
      {"append nothing", [](t_string *s) { string_append(s, ""); }},
      {"grow by append", [](t_string *s) { string_append(s, " and more text"); }},
      {"grow twice", [](t_string *s) {
         string_append(s, "1");
         // After the first append the capacity is 10 + 1 + 512 = 523. Ten characters plus 600 and
         // a terminator need 611, which forces a second growth.
         string_append(s, std::string(600, 'y').c_str());
       }},
      {"reserve within", [](t_string *s) { string_reserve(s, 3); }},
      {"reserve beyond", [](t_string *s) { string_reserve(s, 64); }},
      {"chop some", [](t_string *s) { string_chop(s, 2); }},
      {"chop all", [](t_string *s) { string_chop(s, 100); }},
      {"chop then grow", [](t_string *s) {
         string_chop(s, 3);
         // Six characters remain after the chop, and six more with a terminator need 13 bytes,
         // more than the ten the string began with.
         string_append(s, "abcdef");
       }},
      {"set text", [](t_string *s) { string_setvaluetext(s, "other text"); }},
      {"set block", [](t_string *s) {
         // The block is made inside the step because the string takes it over; one block shared by
         // both strings would be freed twice.
         char *block = sysmem_newptr(16);
         std::strcpy(block, "taken");
         string_setptr(s, block);
       }},
      {"set atoms", [](t_string *s) {
         t_atom a[2];
         atom_setsym(a, gensym("two"));
         atom_setlong(a + 1, 2);
         string_setvalueof(s, 2, a);
       }},
      {"deserialize", [](t_string *s) { string_deserializeblob(s, 4, "blob"); }},
  };
  const char *text = "span text";
  const t_qor_int n = static_cast<t_qor_int>(std::strlen(text));
  for (const auto &st : steps) {
    SCOPED_TRACE(st.name);
    t_string *one = string_new_span(text, n);
    t_string *two = string_new(text);
    ASSERT_NE(one, nullptr);
    st.run(one);
    st.run(two);
    EXPECT_STREQ(string_getptr(one), string_getptr(two));
    // Equal capacities show that a span string also grows by the same rule, which equal text alone
    // would not.
    EXPECT_EQ(one->capacity, two->capacity);
    // A clone has its own text, which outlives the original.
    auto *copy = static_cast<t_string *>(object_clone(one));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(string_getptr(copy), string_getptr(one));
    object_free(one);
    EXPECT_STREQ(string_getptr(copy), string_getptr(two));
    string_append(copy, "!");
    EXPECT_EQ(std::string(string_getptr(copy)), std::string(string_getptr(two)) + "!");
    object_free(copy);
    object_free(two);
  }
}

TEST_F(StringObjectTest, SpanStringsOfEmptyAndLongSpans) {
  const std::string longer(5000, 'q');
  for (const std::string &text : {std::string(), std::string("x"), longer}) {
    t_string *s = string_new_span(text.data(), static_cast<t_qor_int>(text.size()));
    ASSERT_NE(s, nullptr);
    // An empty span gives an empty text with capacity 1, not the null pointer that string_new
    // gives for a null start.
    EXPECT_EQ(std::string(string_getptr(s)), text);
    EXPECT_EQ(s->capacity, static_cast<t_qor_int>(text.size() + 1));
    EXPECT_EQ(object_classname(s), gensym("string"));
    EXPECT_TRUE(object_islive(s));
    string_append(s, "+");
    EXPECT_EQ(std::string(string_getptr(s)), text + "+");
    object_free(s);
  }
}

}  // namespace
}  // namespace dicttest
