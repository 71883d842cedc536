// The older dictionary interface: linear look-up of the first entry of a key,
// nested lists and small arrays held in atoms.
#include "core/objects/dictionary_legacy.h"
#include "core/dictionary_fixture.h"

namespace dicttest {
namespace {

using LegacyDictionaryTest = DictTest;

// Appending never replaces here. The second store makes a second entry, and a look-up stops at the
// first match, so a keeps answering 1. The return values 1 and 2 match the growing number of
// entries.
TEST_F(LegacyDictionaryTest, TheFirstEntryOfAKeyKeepsAnswering) {
  t_linklist *d = dict_new(nullptr);
  EXPECT_EQ(dict_appendlong(d, "a", 1), 1);
  EXPECT_EQ(dict_appendlong(d, "a", 2), 2);
  t_qor_int n = 0;
  EXPECT_EQ(dict_getlong(d, "a", &n), QOR_ERR_NONE);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(dict_getentrycount(d), 2);
  object_free(d);
}

TEST_F(LegacyDictionaryTest, TypedGetters) {
  t_linklist *d = dict_new(nullptr);
  dict_appendfloat(d, "f", 2.7);
  dict_appendfloat(d, "neg", -2.7);
  dict_appendlong(d, "l", 4);
  dict_appendsym(d, "s", S("sym"));
  struct long_case {
    const char *key;
    t_qor_err result;
    t_qor_int value;
  };
  // Results are 0 for success, -1 for a missing key and -2 for a value of the wrong type. Floats
  // are cut toward zero, so 2.7 gives 2 and -2.7 gives -2. After a failure n is still 0.
  for (const long_case &c : {long_case{"f", 0, 2}, long_case{"neg", 0, -2}, long_case{"l", 0, 4},
                             long_case{"s", -2, 0}, long_case{"missing", -1, 0}}) {
    SCOPED_TRACE(c.key);
    t_qor_int n = 0;
    EXPECT_EQ(dict_getlong(d, c.key, &n), c.result);
    EXPECT_EQ(n, c.value);
  }
  double x = 0;
  EXPECT_EQ(dict_getfloat(d, "l", &x), QOR_ERR_NONE);
  EXPECT_EQ(x, 4.0);
  EXPECT_EQ(dict_getfloat(d, "s", &x), -2);
  t_symbol *s = nullptr;
  EXPECT_EQ(dict_getsym(d, "l", &s), -2);
  EXPECT_EQ(dict_getsym(d, "missing", &s), -1);
  EXPECT_EQ(dict_getsym(d, "s", &s), QOR_ERR_NONE);
  EXPECT_EQ(s, S("sym"));
  t_atom a;
  EXPECT_EQ(dict_getatom2(d, S("f"), &a), QOR_ERR_NONE);
  EXPECT_EQ(a.a_type, A_FLOAT);
  EXPECT_EQ(dict_getatom(d, "missing", &a), QOR_ERR_GENERIC);
  object_free(d);
}

// Ownership passes downward: inner holds one probe, the array holds the other, and d holds both
// containers. The single object_free therefore has to bring the counter to 2.
TEST_F(LegacyDictionaryTest, NestedListsAndArraysAreFreedWithTheirParent) {
  int freed = 0;
  t_linklist *d = dict_new(nullptr);
  t_atom sub;
  t_linklist *inner = dict_new(&sub);
  EXPECT_EQ(sub.a_w.w_obj, &inner->ob);
  // The atom sub is reused as scratch space; inner already keeps the pointer to the list.
  dict_appendatom(inner, "held", &(sub = O(probe_new(&freed))));  // owned by the entry
  dict_appendatom(d, "sub", &(sub = O(inner)));
  t_atom arr;
  t_atom two[2] = {L(1), O(probe_new(&freed))};
  dictarray_new(2, two, &arr);
  dict_appendatom(d, "arr", &arr);
  dict_appendlong(d, "n", 1);

  EXPECT_EQ(dict_entryisdict(d, S("sub")), 1);
  EXPECT_EQ(dict_entryisdict(d, S("arr")), 0);
  EXPECT_EQ(dict_entryisarray(d, S("arr")), 1);
  EXPECT_EQ(dict_entryisarray(d, S("n")), 0);
  EXPECT_EQ(dict_entryisarray(d, S("missing")), 0);
  object_free(d);
  EXPECT_EQ(freed, 2);
}

TEST_F(LegacyDictionaryTest, ArrayAccessThroughAnAtom) {
  t_atom arr;
  t_atom two[2] = {L(3), Y("x")};
  ASSERT_NE(dictarray_new(2, two, &arr), nullptr);
  t_qor_int n = 0;
  EXPECT_EQ(dictarray_getlength(&arr, &n), QOR_ERR_NONE);
  EXPECT_EQ(n, 2);
  t_atom v;
  EXPECT_EQ(dictarray_getatom(&arr, 1, &v), QOR_ERR_NONE);
  EXPECT_EQ(v.a_w.w_sym, S("x"));
  // Valid indices are 0 and 1 here; the length itself and negative values are refused. A valid
  // index with the wrong type gives -2 instead.
  EXPECT_EQ(dictarray_getatom(&arr, 2, &v), QOR_ERR_GENERIC);
  EXPECT_EQ(dictarray_getatom(&arr, -1, &v), QOR_ERR_GENERIC);
  t_symbol *s = nullptr;
  EXPECT_EQ(dictarray_getsym(&arr, 0, &s), -2);
  t_qor_int l = 0;
  EXPECT_EQ(dictarray_getlong(&arr, 1, &l), -2);
  EXPECT_EQ(dictarray_gettype(&arr, 1), A_SYM);
  EXPECT_EQ(dictarray_gettype(&arr, 9), 0);

  // Growing past the end.
  dictarray_setlong(&arr, 5, 42);
  // Writing slot 5 of a two-item array makes it six long. Slot 3, which was never written, reports
  // type 0, and slot 0 keeps its 3.
  EXPECT_EQ(dictarray_getlength(&arr, &n), QOR_ERR_NONE);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(dictarray_getlong(&arr, 5, &l), QOR_ERR_NONE);
  EXPECT_EQ(l, 42);
  EXPECT_EQ(dictarray_gettype(&arr, 3), 0);
  EXPECT_EQ(dictarray_getlong(&arr, 0, &l), QOR_ERR_NONE);
  EXPECT_EQ(l, 3);
  dictarray_setsym(&arr, 0, S("first"));
  EXPECT_EQ(dictarray_getsym(&arr, 0, &s), QOR_ERR_NONE);
  EXPECT_EQ(s, S("first"));
  double x = 0;
  t_atom f = F(1.5);
  dictarray_setatom(&arr, 1, &f);
  EXPECT_EQ(dictarray_getfloat(&arr, 1, &x), QOR_ERR_NONE);
  EXPECT_EQ(x, 1.5);
  // The stored float 1.5 is cut to 1 when read as a long.
  EXPECT_EQ(dictarray_getlong(&arr, 1, &l), QOR_ERR_NONE);
  EXPECT_EQ(l, 1);

  // An atom that holds no array.
  t_atom notarray = O(dict_new(nullptr));
  // Neither an object of another class nor a plain number counts as an array, and the list must
  // survive the store attempted on it.
  EXPECT_EQ(dictarray_getlength(&notarray, &n), QOR_ERR_GENERIC);
  dictarray_setlong(&notarray, 0, 1);
  t_atom number = L(1);
  EXPECT_EQ(dictarray_getlength(&number, &n), QOR_ERR_GENERIC);
  object_free(notarray.a_w.w_obj);
  object_free(arr.a_w.w_obj);

  t_atom empty;
  // An array of no items has no atom storage, yet its atom still counts as an array, of length 0.
  t_dictarray *e = dictarray_new(0, nullptr, &empty);
  EXPECT_EQ(e->atoms, nullptr);
  EXPECT_EQ(dictarray_getlength(&empty, &n), QOR_ERR_NONE);
  EXPECT_EQ(n, 0);
  object_free(e);
}

}  // namespace
}  // namespace dicttest
