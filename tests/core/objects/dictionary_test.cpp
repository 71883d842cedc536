// The dictionary: key order, ownership, string values, reading, copying,
// dumping and concurrent use.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "core/objects/binbuf.h"
#include "core/dictionary_fixture.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object_registry.h"

namespace dicttest {
namespace {

using DictionaryTest = DictTest;

// ---- Key order -----------------------------------------------------------------

// Each step: "+k" stores k (long), "-k" deletes k, "!k" chucks k.
struct order_case {
  const char *name;
  std::vector<const char *> steps;
  // Expected order, with single spaces between keys. The count check relies on the keys being one
  // letter long.
  const char *keys;
};

// Returns void because the ASSERT macros leave a function with a plain return. A failed step ends
// this helper but not the test that called it. The stored numbers count up, so no two stores in
// one run write the same value.
void run_steps(t_dictionary *d, const std::vector<const char *> &steps) {
  t_qor_int n = 0;
  for (const char *step : steps) {
    t_symbol *key = S(step + 1);
    switch (step[0]) {
      case '+': ASSERT_EQ(dictionary_appendlong(d, key, ++n), QOR_ERR_NONE); break;
      case '-': ASSERT_EQ(dictionary_deleteentry(d, key), QOR_ERR_NONE); break;
      case '!': ASSERT_EQ(dictionary_chuckentry(d, key), QOR_ERR_NONE); break;
    }
  }
}

TEST_F(DictionaryTest, KeyOrderThroughStoreRestoreDeleteAndCopy) {
  const order_case cases[] = {
      {"new keys go to the end", {"+a", "+b", "+c"}, "a b c"},
      {"a key stored again moves to the end", {"+a", "+b", "+c", "+a"}, "b c a"},
      {"the last key stored again stays last", {"+a", "+b", "+b"}, "a b"},
      {"delete removes from the order", {"+a", "+b", "+c", "-b"}, "a c"},
      {"chuck removes from the order", {"+a", "+b", "+c", "!a"}, "b c"},
      {"a deleted key stored again goes to the end", {"+a", "+b", "+c", "-a", "+a"}, "b c a"},
      {"everything deleted", {"+a", "+b", "-a", "-b"}, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t_dictionary *d = dictionary_new();
    run_steps(d, c.steps);
    EXPECT_EQ(ordered_keys(d), c.keys);
    // One-letter keys joined by spaces take 2n - 1 characters, so "a b c" with 5 gives (5 + 1) / 2
    // = 3, and the empty text gives 1 / 2 = 0.
    EXPECT_EQ(dictionary_getentrycount(d), static_cast<t_qor_int>(std::strlen(c.keys) + 1) / 2);

    // Copies follow the key order.
    t_dictionary *copy = dictionary_clone(d);
    EXPECT_EQ(ordered_keys(copy), c.keys);
    object_free(copy);
    object_free(d);
  }
}

TEST_F(DictionaryTest, RestoredKeyKeepsItsNewValue) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, S("a"), 1);
  dictionary_appendlong(d, S("b"), 2);
  // Replaces a long by a symbol: the type may change with the value, and the count stays at 2.
  dictionary_appendsym(d, S("a"), S("again"));
  t_symbol *s = nullptr;
  EXPECT_EQ(dictionary_getsym(d, S("a"), &s), QOR_ERR_NONE);
  EXPECT_EQ(s, S("again"));
  EXPECT_EQ(dictionary_getentrycount(d), 2);
  object_free(d);
}

TEST_F(DictionaryTest, KeysInTableOrderHoldTheSameKeys) {
  t_dictionary *d = dictionary_new();
  for (const char *k : {"x", "y", "z", "w"}) dictionary_appendlong(d, S(k), 0);
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  // Table order is not the order of storing, so the names are copied out and sorted before they
  // are compared. They have to be copied before dictionary_freekeys releases the array.
  ASSERT_EQ(dictionary_getkeys(d, &n, &keys), QOR_ERR_NONE);
  std::vector<std::string> names;
  for (t_qor_int i = 0; i < n; i++) names.push_back(keys[i]->s_name);
  dictionary_freekeys(d, n, keys);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"w", "x", "y", "z"}));
  object_free(d);
}

// The table order is that of a 59-slot hash table holding the same keys.
TEST_F(DictionaryTest, KeysInTableOrderMatchAHashTableOfTheSameKeys) {
  t_dictionary *d = dictionary_new();
  t_hashtab *table = hashtab_new(0);
  // The table stores null values and must not try to free them.
  hashtab_flags(table, QOR_HOLD_DATA);
  for (int i = 0; i < 300; i++) {
    char key[16];
    // 37 and 211 have no common factor, so the first 211 rounds give 211 different keys. The
    // remaining 89 store some of them again, which exercises the order after a repeated store.
    std::snprintf(key, sizeof key, "tk%d", (i * 37) % 211);
    dictionary_appendlong(d, S(key), i);
    // A key stored again moves to the end of its slot as of the order.
    hashtab_chuckkey(table, S(key));
    hashtab_store(table, S(key), nullptr);
  }
  t_qor_int n = 0, m = 0;
  t_symbol **keys = nullptr, **expected = nullptr;
  ASSERT_EQ(dictionary_getkeys(d, &n, &keys), QOR_ERR_NONE);
  ASSERT_EQ(hashtab_getkeys(table, &m, &expected), QOR_ERR_NONE);
  ASSERT_EQ(n, m);
  // Compares symbol pointers, which works because S gives the same symbol for the same text in
  // both containers.
  EXPECT_TRUE(std::equal(keys, keys + n, expected));
  dictionary_freekeys(d, n, keys);
  // The two key arrays are released differently: the dictionary's through dictionary_freekeys, the
  // table's as plain memory.
  sysmem_freeptr(expected);
  object_free(table);
  object_free(d);
}

TEST_F(DictionaryTest, KeysOfAnEmptyDictionary) {
  t_dictionary *d = dictionary_new();
  // Both functions have the same signature and must treat an empty dictionary and missing outputs
  // alike.
  for (auto get : {dictionary_getkeys, dictionary_getkeys_ordered}) {
    t_qor_int n = 5;
    // The outputs start out as 5 and a non-null address that is never followed, so the checks show
    // that both are overwritten even when there is nothing to return.
    t_symbol **keys = reinterpret_cast<t_symbol **>(&n);
    EXPECT_EQ(get(d, &n, &keys), QOR_ERR_NONE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(keys, nullptr);
    EXPECT_EQ(get(d, nullptr, &keys), QOR_ERR_GENERIC);
    EXPECT_EQ(get(d, &n, nullptr), QOR_ERR_GENERIC);
  }
  object_free(d);
}

// Deletes the entry being visited when its key is b or c. The key is a symbol, so it can be
// fetched first and does not depend on the entry staying alive.
t_qor_int delete_own_entry(void *entry, void *arg) {
  auto *d = static_cast<t_dictionary *>(arg);
  t_symbol *key = dictionary_entry_getkey(static_cast<t_dictionary_entry *>(entry));
  if (key == S("b") || key == S("c")) dictionary_deleteentry(d, key);
  return 0;
}

TEST_F(DictionaryTest, FunallWalksInKeyOrderAndMayDeleteTheCurrentEntry) {
  t_dictionary *d = dictionary_new();
  // Stored so that the walk has to delete its very first entry, c, and later b, which lies between
  // two survivors.
  for (const char *k : {"c", "a", "b", "d"}) dictionary_appendlong(d, S(k), 0);
  dictionary_funall(d, delete_own_entry, d);
  EXPECT_EQ(ordered_keys(d), "a d");
  object_free(d);
}

struct walk_probe {
  t_dictionary *d;
  // Points at the test's counter of freed probes, so that the callback can check it in the middle
  // of the walk.
  int *freed;
  // The visited keys run together without separators, which stays readable because they are single
  // letters.
  std::string seen;
};

// Deletes a later entry and clears nothing: the walk must skip it and free it
// only once the walk is over.
t_qor_int delete_later_entry(void *entry, void *arg) {
  auto *w = static_cast<walk_probe *>(arg);
  t_symbol *key = dictionary_entry_getkey(static_cast<t_dictionary_entry *>(entry));
  w->seen += key->s_name;
  if (key == S("a")) {
    dictionary_deleteentry(w->d, S("b"));
    EXPECT_EQ(*w->freed, 0);  // still reachable by the walk
    // Stored behind the current position, so the same walk still reaches it; that is where the e
    // in the expected "ace" comes from.
    dictionary_appendlong(w->d, S("e"), 5);
  }
  return 0;
}

// Empties the dictionary from inside its own walk. The entries that were still ahead must not be
// visited, so seen ends up with the first key only.
t_qor_int clear_from_walk(void *entry, void *arg) {
  auto *w = static_cast<walk_probe *>(arg);
  w->seen += dictionary_entry_getkey(static_cast<t_dictionary_entry *>(entry))->s_name;
  dictionary_clear(w->d);
  return 0;
}

TEST_F(DictionaryTest, WalksSkipEntriesRemovedMeanwhileAndFreeThemAfterwards) {
  int freed = 0;
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, S("a"), 1);
  dictionary_appendobject(d, S("b"), &probe_new(&freed)->ob);
  dictionary_appendlong(d, S("c"), 3);
  walk_probe w{d, &freed, ""};
  // While visiting a, the callback deletes b and appends e, so the walk sees a, c and e. The probe
  // under b is freed by the time the walk returns.
  dictionary_funall(d, delete_later_entry, &w);
  EXPECT_EQ(w.seen, "ace");
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(ordered_keys(d), "a c e");
  EXPECT_EQ(dictionary_getentrycount(d), 3);

  // Adds one more owned probe, so that the clear inside the next walk has a value to free and the
  // counter goes from 1 to 2.
  dictionary_appendobject(d, S("f"), &probe_new(&freed)->ob);
  walk_probe c{d, &freed, ""};
  dictionary_funall(d, clear_from_walk, &c);
  EXPECT_EQ(c.seen, "a");
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(dictionary_getentrycount(d), 0);
  // A dictionary cleared during a walk has to take new entries afterwards.
  dictionary_appendlong(d, S("g"), 7);
  EXPECT_EQ(ordered_keys(d), "g");
  object_free(d);
}

TEST_F(DictionaryTest, LargeDictionariesKeepOrderAndFindEveryKey) {
  t_dictionary *d = dictionary_new();
  constexpr int kKeys = 5000;
  // Formats into a local buffer, which is fine because S returns a symbol that does not depend on
  // it.
  auto key = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "big%d", i);
    return S(text);
  };
  // Stores 5000 keys, deletes the 2500 even ones, then stores 1, 5, 9 and so on again with negated
  // values, which moves them behind 3, 7, 11 and the rest.
  for (int i = 0; i < kKeys; i++) dictionary_appendlong(d, key(i), i);
  for (int i = 0; i < kKeys; i += 2) dictionary_deleteentry(d, key(i));
  for (int i = 1; i < kKeys; i += 4) dictionary_appendlong(d, key(i), -i);  // moves to the end
  EXPECT_EQ(dictionary_getentrycount(d), kKeys / 2);
  int wrong = 0;
  for (int i = 0; i < kKeys; i++) {
    t_qor_int v = 0;
    t_qor_err err = dictionary_getlong(d, key(i), &v);
    // Even keys must be missing. Of the odd ones, those with remainder 1 by 4 hold the negated
    // number and the others the plain one, so big5 gives -5 and big7 gives 7.
    if (i % 2 == 0 ? err == QOR_ERR_NONE : (err != QOR_ERR_NONE || v != (i % 4 == 1 ? -i : i))) wrong++;
  }
  EXPECT_EQ(wrong, 0);
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  ASSERT_EQ(dictionary_getkeys_ordered(d, &n, &keys), QOR_ERR_NONE);
  ASSERT_EQ(n, kKeys / 2);
  // big3 is the lowest odd key that was not stored again, so it now leads. The last key stored
  // again is 4997, which is 5000 - 3.
  EXPECT_EQ(keys[0], key(3));
  EXPECT_EQ(keys[n - 1], key(kKeys - 3));
  dictionary_freekeys(d, n, keys);
  object_free(d);
}

// A dictionary taking another one's contents finds their keys, not its old ones.
TEST_F(DictionaryTest, ContentsTakenFromABlobAreFoundAndTheOldOnesAreGone) {
  t_dictionary *source = dictionary_new();
  dictionary_appendlong(source, S("taken1"), 1);
  dictionary_appendsym(source, S("taken2"), S("two"));
  t_handle h = nullptr;
  ASSERT_EQ(dictionary_serializeblob(source, &h), QOR_ERR_NONE);
  ASSERT_TRUE(h && *h);
  t_dictionary *d = dictionary_new();
  // Stored first so that the replacement can be seen: this key must be gone once the contents have
  // been taken over.
  dictionary_appendlong(d, S("before"), 9);
  ASSERT_EQ(dictionary_deserializeblob(d, nullptr, *h), QOR_ERR_NONE);
  t_qor_int v = 0;
  t_symbol *two = nullptr;
  EXPECT_EQ(dictionary_getlong(d, S("taken1"), &v), QOR_ERR_NONE);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(dictionary_getsym(d, S("taken2"), &two), QOR_ERR_NONE);
  EXPECT_EQ(two, S("two"));
  EXPECT_FALSE(dictionary_hasentry(d, S("before")));
  EXPECT_EQ(dictionary_getentrycount(d), 2);
  // Storing the dropped key again has to work as for a new key, with no trace of the old 9.
  dictionary_appendlong(d, S("before"), 10);
  EXPECT_EQ(dictionary_getlong(d, S("before"), &v), QOR_ERR_NONE);
  EXPECT_EQ(v, 10);
  // The handle stays the caller's after both calls and is freed here.
  sysmem_freehandle(h);
  object_free(d);
  object_free(source);
}

// However a dictionary was made and its entries came in, every key it holds is
// found and every other one is absent.
TEST_F(DictionaryTest, EveryWayOfFillingADictionaryFindsItsKeys) {
  std::vector<t_symbol *> keys;
  for (int i = 0; i < 100; i++) keys.push_back(S(("filled" + std::to_string(i)).c_str()));
  t_dictionary *source = dictionary_new();
  // Each value is the key's position in the list, so a value found under the wrong key would show
  // up below.
  for (size_t i = 0; i < keys.size(); i++) dictionary_appendlong(source, keys[i], (t_qor_int)i);
  // Makes the dictionary by class name through object_new, a different way in from dictionary_new.
  auto fresh = [] { return static_cast<t_dictionary *>(object_new(S("nobox"), S("dictionary"))); };
  // The key gone is stored and cleared before the filling, so the later check for it fails if a
  // look-up still finds entries from before the clear.
  auto cleared_then_filled = [&] {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, S("gone"), 1);
    dictionary_clear(d);
    for (size_t i = 0; i < keys.size(); i++) dictionary_appendlong(d, keys[i], (t_qor_int)i);
    return d;
  };
  // The functions capture the test's locals by reference, so they may run only while the test is
  // active.
  const struct {
    const char *how;
    std::function<t_dictionary *()> make;
  } ways[] = {
      {"clone", [&] { return dictionary_clone(source); }},
      {"clone to existing", [&] { t_dictionary *d = fresh(); dictionary_clone_to_existing(source, d); return d; }},
      {"copy unique", [&] { t_dictionary *d = dictionary_new(); dictionary_copyunique(d, source); return d; }},
      {"copy entries", [&] {
         std::vector<t_symbol *> named(keys);
         // dictionary_copyentries gets no count; the key list ends with a null.
         named.push_back(nullptr);
         t_dictionary *d = dictionary_new();
         dictionary_copyentries(source, d, named.data());
         return d;
       }},
      {"cleared, then filled", cleared_then_filled},
  };
  for (const auto &w : ways) {
    t_dictionary *d = w.make();
    ASSERT_NE(d, nullptr) << w.how;
    for (size_t i = 0; i < keys.size(); i++) {
      t_qor_int v = -1;
      EXPECT_EQ(dictionary_getlong(d, keys[i], &v), QOR_ERR_NONE) << w.how << " " << keys[i]->s_name;
      EXPECT_EQ(v, (t_qor_int)i) << w.how;
    }
    EXPECT_FALSE(dictionary_hasentry(d, S("gone"))) << w.how;
    EXPECT_FALSE(dictionary_hasentry(d, S("neverstored"))) << w.how;
    object_free(d);
  }
  object_free(source);
}

TEST_F(DictionaryTest, ThreadsStoringIntoOneDictionaryLoseNothing) {
  t_dictionary *d = dictionary_new();
  std::vector<std::thread> threads;
  // The thread number is copied into each thread, because the loop variable goes on changing while
  // the threads run. It is also part of the key, so no two threads touch the same key, only the
  // same dictionary.
  for (int t = 0; t < 4; t++)
    threads.emplace_back([d, t] {
      for (int i = 0; i < 200; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "w%dk%d", t, i);
        dictionary_appendlong(d, S(key), i);
        if (i % 3 == 0) dictionary_deleteentry(d, S(key));
      }
    });
  // The count is meaningful only after the last thread has finished.
  for (auto &th : threads) th.join();
  // Each thread deletes its keys for i = 0, 3, ... 198, which is 67 of 200, so 133 remain per
  // thread and 532 in total. The ordered key list must agree with the count.
  EXPECT_EQ(dictionary_getentrycount(d), 4 * (200 - 67));
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  ASSERT_EQ(dictionary_getkeys_ordered(d, &n, &keys), QOR_ERR_NONE);
  EXPECT_EQ(n, 4 * (200 - 67));
  dictionary_freekeys(d, n, keys);
  object_free(d);
}

// ---- Ownership -----------------------------------------------------------------

TEST_F(DictionaryTest, ReplacingAnOwnedValueFreesTheOldOne) {
  // Storing the second probe under k frees the first, and storing the number 3 frees the second.
  // Nothing owned is left when the dictionary goes, so the counter stays at 2.
  int freed = 0;
  t_dictionary *d = dictionary_new();
  dictionary_appendobject(d, S("k"), &probe_new(&freed)->ob);
  dictionary_appendobject(d, S("k"), &probe_new(&freed)->ob);
  EXPECT_EQ(freed, 1);
  dictionary_appendlong(d, S("k"), 3);
  EXPECT_EQ(freed, 2);
  object_free(d);
  EXPECT_EQ(freed, 2);
}

TEST_F(DictionaryTest, ReplacingAnOwnedDictionaryFreesIt) {
  t_dictionary *d = dictionary_new();
  // Taken after d was made, so d itself is not part of the difference. Two sub-dictionaries are
  // stored but the count rises by one, because the second store frees the first.
  const t_qor_int before = dictionary_instancecount();
  ASSERT_EQ(dictionary_appenddictionary(d, S("sub"), &dictionary_new()->ob), QOR_ERR_NONE);
  ASSERT_EQ(dictionary_appenddictionary(d, S("sub"), &dictionary_new()->ob), QOR_ERR_NONE);
  EXPECT_EQ(dictionary_instancecount(), before + 1);
  object_free(d);
}

TEST_F(DictionaryTest, StoringTheHeldObjectAgainKeepsItAlive) {
  int freed = 0;
  t_dictionary *d = dictionary_new();
  probe *p = probe_new(&freed);
  dictionary_appendobject(d, S("k"), &p->ob);
  dictionary_appendobject(d, S("j"), &probe_new(&freed)->ob);
  // The value being stored is the one already held under k. Freeing the old value as in an
  // ordinary replacement would leave the entry with a dead object. The key still moves to the end,
  // behind j.
  ASSERT_EQ(dictionary_appendobject(d, S("k"), &p->ob), QOR_ERR_NONE);
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(ordered_keys(d), "j k");
  t_object *o = nullptr;
  EXPECT_EQ(dictionary_getobject(d, S("k"), &o), QOR_ERR_NONE);
  EXPECT_EQ(o, &p->ob);
  object_free(d);
  EXPECT_EQ(freed, 2);
}

TEST_F(DictionaryTest, EntryFlagsDecideWhetherTheValueIsFreed) {
  struct flag_case {
    const char *name;
    // The flags of the entry: 0 makes the dictionary the owner, the other two leave the object
    // with the caller.
    t_qor_int flags;
    bool freed_by_delete;
  };
  const flag_case cases[] = {
      {"owned", 0, true},
      {"reference", QOR_HOLD_REF, false},
      {"data", QOR_HOLD_DATA, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int freed = 0;
    t_dictionary *d = dictionary_new();
    probe *deleted = probe_new(&freed);
    probe *kept_to_the_end = probe_new(&freed);
    // One object goes through dictionary_deleteentry and the other through the freeing of the
    // whole dictionary, so both ways are checked for the same flags.
    dictionary_appendobject_flags(d, S("del"), &deleted->ob, c.flags);
    dictionary_appendobject_flags(d, S("end"), &kept_to_the_end->ob, c.flags);
    dictionary_deleteentry(d, S("del"));
    EXPECT_EQ(freed, c.freed_by_delete ? 1 : 0);
    object_free(d);
    EXPECT_EQ(freed, c.freed_by_delete ? 2 : 0);
    // Objects held by reference or as data outlive the dictionary, so the test still owns both of
    // them.
    if (!c.freed_by_delete) {
      object_free(deleted);
      object_free(kept_to_the_end);
    }
  }
}

TEST_F(DictionaryTest, ChuckKeepsTheValueDeleteFreesIt) {
  int freed = 0;
  t_dictionary *d = dictionary_new();
  probe *chucked = probe_new(&freed);
  dictionary_appendobject(d, S("a"), &chucked->ob);
  dictionary_appendobject(d, S("b"), &probe_new(&freed)->ob);
  // Chucking takes the entry out without freeing its value, which falls back to the caller and is
  // freed at the end. Deleting b does free its probe.
  EXPECT_EQ(dictionary_chuckentry(d, S("a")), QOR_ERR_NONE);
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(dictionary_hasentry(d, S("a")), 0);
  EXPECT_EQ(dictionary_deleteentry(d, S("b")), QOR_ERR_NONE);
  EXPECT_EQ(freed, 1);
  // Neither call succeeds for a key that is already gone.
  EXPECT_EQ(dictionary_chuckentry(d, S("a")), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_deleteentry(d, S("b")), QOR_ERR_GENERIC);
  object_free(chucked);
  object_free(d);
}

TEST_F(DictionaryTest, ClearFreesOwnedValuesAndDropsReadOnly) {
  int freed = 0;
  t_dictionary *d = dictionary_new();
  dictionary_appendobject(d, S("a"), &probe_new(&freed)->ob);
  dictionary_readonly(d, 1);
  // Clearing works on a read-only dictionary too, frees what it owns and resets the read-only
  // state.
  EXPECT_EQ(dictionary_clear(d), QOR_ERR_NONE);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(dictionary_getentrycount(d), 0);
  EXPECT_EQ(d->readonly, 0);
  dictionary_appendlong(d, S("b"), 1);
  EXPECT_EQ(ordered_keys(d), "b");
  object_free(d);
}

TEST_F(DictionaryTest, FreeingTheRootFreesTheTree) {
  int freed = 0;
  const t_qor_int before = dictionary_instancecount();
  t_dictionary *root = dictionary_new();
  t_dictionary *mid = dictionary_new();
  t_atom inner[2] = {O(probe_new(&freed)), O(dictionary_new())};
  dictionary_appendatoms(mid, S("list"), 2, inner);
  dictionary_appenddictionary(root, S("mid"), &mid->ob);
  // Counts root, mid and the dictionary inside the list. That last one and the probe belong to the
  // array that dictionary_appendatoms makes, so freeing root reaches them through two levels.
  EXPECT_EQ(dictionary_instancecount(), before + 3);
  object_free(root);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(dictionary_instancecount(), before);
}

// Strings, atom arrays, dictionaries and entries a dictionary owns are
// freed without a message each: every one goes, references stay, and one
// with a reference count of its own waits for its last release.
TEST_F(DictionaryTest, OwnedKernelValuesGoWithTheTreeAndHeldOnesStay) {
  int freed = 0;
  t_dictionary *root = dictionary_new();
  t_dictionary *inner = dictionary_new();
  t_string *text = string_new("text");
  t_string *referenced = string_new("kept");
  t_string *retained = string_new("retained");
  t_atom items[3] = {O(string_new("in array")), O(dictionary_new()), O(probe_new(&freed))};
  t_atomarray *array = atomarray_new(3, items);
  // Without this flag the array would leave its three items alive when it is freed.
  atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
  dictionary_appendobject(inner, S("text"), &text->ob);
  dictionary_appendobject(inner, S("array"), &array->ob);
  dictionary_appendobject_flags(inner, S("ref"), &referenced->ob, QOR_HOLD_REF);
  dictionary_appendobject(inner, S("retained"), &retained->ob);
  dictionary_appenddictionary(root, S("inner"), &inner->ob);
  // The extra reference outlasts the free of the tree, so the string stays readable until the
  // object_free below gives up the last one.
  ASSERT_EQ(object_retain(&retained->ob), QOR_ERR_NONE);
  const t_qor_int before = dictionary_instancecount();
  object_free(root);
  // The three are root, inner and the dictionary in the array.
  EXPECT_EQ(dictionary_instancecount(), before - 3);
  EXPECT_EQ(freed, 1);
  // These pointers may no longer be followed. They are used only as addresses to ask object_islive
  // about, and items still has the addresses the array was given.
  for (const void *gone : std::initializer_list<const void *>{inner, text, array, items[0].a_w.w_obj, items[1].a_w.w_obj})
    EXPECT_FALSE(object_islive(gone));
  EXPECT_TRUE(object_islive(referenced));
  EXPECT_TRUE(object_islive(retained));
  EXPECT_STREQ(string_getptr(retained), "retained");
  object_free(retained);
  EXPECT_FALSE(object_islive(retained));
  object_free(referenced);
}

// An entry made and freed outside any dictionary frees the value it owns.
TEST_F(DictionaryTest, AnEntryFreedFromOutsideFreesItsOwnedValue) {
  for (t_qor_int flags : {(t_qor_int)0, (t_qor_int)QOR_HOLD_REF}) {
    SCOPED_TRACE(flags);
    // Allocated directly from the entry class, so key, value and flags are filled in by hand, as
    // no dictionary does it here.
    auto *e = static_cast<t_dictionary_entry *>(object_alloc(dictionary_entry_class()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(object_classname(e), S("dictionary_entry"));
    t_string *value = string_new("value");
    e->key = S("k");
    atom_setobj(&e->value, value);
    e->flags = flags;
    object_free(e);
    EXPECT_FALSE(object_islive(e));
    // With flags 0 the entry owned the string, so it went with the entry; with QOR_HOLD_REF it
    // stays and is freed below.
    EXPECT_EQ(object_islive(value) != 0, flags != 0);
    if (flags) object_free(value);
  }
}

// An owned object given a header whose list names no class (as an outside
// bundle may make one) is freed as object_free frees it.
TEST_F(DictionaryTest, OwnedObjectsWithoutAClassAreFreedWithTheirContainer) {
  // Static, because the headers of the objects refer to it for as long as they live.
  static t_messlist no_class[2] = {};
  auto classless = [] {
    // Cleared memory of just the header's size: such an object has no data behind its header.
    auto *o = reinterpret_cast<t_object *>(sysmem_newptrclear(sizeof(t_object)));
    obj_header(o, no_class);
    return o;
  };
  t_object *in_dictionary = classless(), *in_array = classless();
  t_dictionary *d = dictionary_new();
  dictionary_appendobject(d, S("raw"), in_dictionary);
  t_atom item = O(in_array);
  t_atomarray *a = atomarray_new(1, &item);
  atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
  dictionary_appendatomarray(d, S("array"), &a->ob);
  // Shows that the hand-made header counts as live. Otherwise the checks after the free would hold
  // from the start and prove nothing.
  ASSERT_TRUE(object_islive(in_dictionary));
  object_free(d);
  EXPECT_FALSE(object_islive(in_dictionary));
  EXPECT_FALSE(object_islive(in_array));
  EXPECT_FALSE(object_islive(a));
}

// A nested dictionary removed during a walk goes when the walk ends, with
// its own contents.
TEST_F(DictionaryTest, ADictionaryRemovedDuringAWalkIsFreedAfterIt) {
  int freed = 0;
  t_dictionary *d = dictionary_new();
  t_dictionary *nested = dictionary_new();
  // The callback expects the counter to be 0 right after it removes b, so this probe has to
  // outlive the removal and go only with the nested dictionary at the end of the walk.
  dictionary_appendobject(nested, S("p"), &probe_new(&freed)->ob);
  dictionary_appendobject(nested, S("s"), &string_new("nested")->ob);
  dictionary_appendlong(d, S("a"), 1);
  dictionary_appenddictionary(d, S("b"), &nested->ob);
  dictionary_appendlong(d, S("c"), 3);
  walk_probe w{d, &freed, ""};
  dictionary_funall(d, delete_later_entry, &w);
  EXPECT_EQ(w.seen, "ace");
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(object_islive(nested));
  EXPECT_EQ(ordered_keys(d), "a c e");
  object_free(d);
}

TEST_F(DictionaryTest, ReadOnlyTakesNoLocksButStillStoresAndReads) {
  t_dictionary *d = dictionary_new();
  EXPECT_EQ(dictionary_readonly(d, 1), QOR_ERR_NONE);
  EXPECT_NE(d->readonly, 0);
  // Read-only does not refuse stores here. A repeated key also behaves as usual: a takes the value
  // 9 and moves behind b.
  dictionary_appendlong(d, S("a"), 7);
  dictionary_appendlong(d, S("b"), 8);
  dictionary_appendlong(d, S("a"), 9);
  t_qor_int v = 0;
  EXPECT_EQ(dictionary_getlong(d, S("a"), &v), QOR_ERR_NONE);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(ordered_keys(d), "b a");
  EXPECT_EQ(dictionary_readonly(d, 0), QOR_ERR_NONE);
  EXPECT_EQ(d->readonly, 0);
  object_free(d);
}

// ---- Storing -------------------------------------------------------------------

TEST_F(DictionaryTest, StoringRefusals) {
  t_dictionary *d = dictionary_new();
  // The array and the sub-dictionary are first offered to the wrong functions. A refusal takes no
  // ownership, so both can be stored properly at the end and then go with d.
  t_atomarray *arr = atomarray_new(0, nullptr);
  t_dictionary *sub = dictionary_new();
  t_atom one = L(1);
  EXPECT_EQ(dictionary_appendatom(d, S("a"), nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_appendatom(nullptr, S("a"), &one), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_appenddictionary(d, S("a"), &arr->ob), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_appendatomarray(d, S("a"), &sub->ob), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_appenddictionary(d, S("a"), nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_getentrycount(d), 0);
  // A refused store leaves the old value in place.
  dictionary_appendlong(d, S("k"), 4);
  // The existing number 4 must not be dropped before the new value has been accepted.
  EXPECT_EQ(dictionary_appendatomarray(d, S("k"), &sub->ob), QOR_ERR_GENERIC);
  t_qor_int v = 0;
  EXPECT_EQ(dictionary_getlong(d, S("k"), &v), QOR_ERR_NONE);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(dictionary_appendatomarray(d, S("arr"), &arr->ob), QOR_ERR_NONE);
  EXPECT_EQ(dictionary_appenddictionary(d, S("sub"), &sub->ob), QOR_ERR_NONE);
  EXPECT_EQ(dictionary_entryisatomarray(d, S("arr")), 1);
  EXPECT_EQ(dictionary_entryisdictionary(d, S("sub")), 1);
  EXPECT_EQ(dictionary_entryisdictionary(d, S("arr")), 0);
  object_free(d);
}

TEST_F(DictionaryTest, AppendAtomsArrayOwnership) {
  struct atoms_case {
    const char *name;
    // Chooses between dictionary_appendatoms_flags and the plain dictionary_appendatoms, which has
    // to behave like flags 0.
    bool with_flags;
    t_qor_int flags;
    // The flags expected on the array made for the atoms. Non-zero means that the array frees its
    // children.
    t_qor_int array_flags;
  };
  const atoms_case cases[] = {
      {"appendatoms", false, 0, ATOMARRAY_FLAG_FREECHILDREN},
      {"flags 0", true, 0, ATOMARRAY_FLAG_FREECHILDREN},
      {"reference", true, QOR_HOLD_REF, 0},
      {"data", true, QOR_HOLD_DATA, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int freed = 0;
    probe *p = probe_new(&freed);
    t_atom av[2] = {L(1), O(p)};
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(c.with_flags ? dictionary_appendatoms_flags(d, S("k"), 2, av, c.flags)
                           : dictionary_appendatoms(d, S("k"), 2, av),
              QOR_ERR_NONE);
    t_object *o = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, S("k"), &o), QOR_ERR_NONE);
    EXPECT_EQ(atomarray_getflags(reinterpret_cast<t_atomarray *>(o)), c.array_flags);
    object_free(d);
    // The array's flags settle what happens to the probe: with the free-children flag it goes with
    // the dictionary, otherwise the test has to free it.
    EXPECT_EQ(freed, c.array_flags ? 1 : 0);
    if (!c.array_flags) object_free(p);
  }
}

TEST_F(DictionaryTest, MessageBufferAtomsBecomeAnOwningAtomArray) {
  t_binbuf *b = binbuf_new();
  t_dictionary *d = dictionary_new();
  // An empty buffer is refused, and no entry is left behind under the key.
  EXPECT_EQ(dictionary_appendbinbuf(d, S("empty"), b), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_hasentry(d, S("empty")), 0);
  t_atom av[2] = {Y("set"), L(3)};
  binbuf_insert(b, nullptr, 2, av);
  ASSERT_EQ(dictionary_appendbinbuf(d, S("msg"), b), QOR_ERR_NONE);
  t_object *o = nullptr;
  ASSERT_EQ(dictionary_getatomarray(d, S("msg"), &o), QOR_ERR_NONE);
  auto *arr = reinterpret_cast<t_atomarray *>(o);
  EXPECT_EQ(atomarray_getflags(arr), ATOMARRAY_FLAG_FREECHILDREN);
  // binbuf_insert ends the message with a semicolon, so the two atoms put in come out as three.
  ASSERT_EQ(atomarray_getsize(arr), 3);
  EXPECT_EQ(arr->av[0].a_w.w_sym, S("set"));
  EXPECT_EQ(arr->av[1].a_w.w_long, 3);
  EXPECT_EQ(arr->av[2].a_type, A_SEMI);
  object_free(d);
  // The dictionary keeps its own array of the atoms; the buffer is still the caller's.
  object_free(b);
}

// ---- Strings -------------------------------------------------------------------

TEST_F(DictionaryTest, StringValueTurnsIntoASymbolWhenReadAsAnAtom) {
  t_dictionary *d = dictionary_new();
  ASSERT_EQ(dictionary_appendstring(d, S("k"), "two words"), QOR_ERR_NONE);
  EXPECT_EQ(dictionary_entryisstring(d, S("k")), 1);
  const char *text = nullptr;
  EXPECT_EQ(dictionary_getstring(d, S("k"), &text), QOR_ERR_NONE);
  EXPECT_STREQ(text, "two words");
  EXPECT_EQ(dictionary_entryisstring(d, S("k")), 1);  // getstring does not convert

  t_atom a;
  // This read replaces the stored string by the symbol of the same text, in the entry itself and
  // not just in the result.
  EXPECT_EQ(dictionary_getatom(d, S("k"), &a), QOR_ERR_NONE);
  EXPECT_EQ(a.a_type, A_SYM);
  EXPECT_EQ(a.a_w.w_sym, S("two words"));
  EXPECT_EQ(dictionary_entryisstring(d, S("k")), 0);
  // The text is fetched again because the earlier pointer came from the string that has just been
  // replaced.
  EXPECT_EQ(dictionary_getstring(d, S("k"), &text), QOR_ERR_NONE);
  EXPECT_STREQ(text, "two words");
  object_free(d);
}

TEST_F(DictionaryTest, WhichReadsConvertStrings) {
  struct read_case {
    const char *name;
    // A plain function pointer, so the functions below capture nothing and get by with the
    // dictionary alone.
    void (*read)(t_dictionary *d);
    // Whether the entry must have turned from a string into a symbol after the read.
    bool converts;
  };
  const read_case cases[] = {
      {"getatom", [](t_dictionary *d) { t_atom a; dictionary_getatom(d, S("k"), &a); }, true},
      {"getsym", [](t_dictionary *d) { t_symbol *s; dictionary_getsym(d, S("k"), &s); }, true},
      {"getatoms", [](t_dictionary *d) { t_qor_int n; t_atom *v; dictionary_getatoms(d, S("k"), &n, &v); }, true},
      {"getatoms_ext 0",
       [](t_dictionary *d) { t_qor_int n; t_atom *v; dictionary_getatoms_ext(d, S("k"), 0, &n, &v); }, false},
      {"copyatoms",
       [](t_dictionary *d) {
         t_qor_int n = 0;
         t_atom *v = nullptr;
         dictionary_copyatoms(d, S("k"), &n, &v);
         sysmem_freeptr(v);
       },
       true},
      {"getdefatom", [](t_dictionary *d) { t_atom a, def = L(0); dictionary_getdefatom(d, S("k"), &a, &def); }, true},
      {"getstring", [](t_dictionary *d) { const char *t; dictionary_getstring(d, S("k"), &t); }, false},
      {"entry getvalue",
       [](t_dictionary *d) {
         t_atom a;
         // An entry is only handed out during a walk, so the read runs in a walk callback, with
         // the result atom passed as its argument.
         dictionary_funall(d, [](void *e, void *arg) -> t_qor_int {
           dictionary_entry_getvalue(static_cast<t_dictionary_entry *>(e), static_cast<t_atom *>(arg));
           return 0;
         }, &a);
       },
       false},
      {"entry getvalues",
       [](t_dictionary *d) {
         dictionary_funall(d, [](void *e, void *) -> t_qor_int {
           t_qor_int n;
           t_atom *v;
           dictionary_entry_getvalues(static_cast<t_dictionary_entry *>(e), &n, &v);
           return 0;
         }, nullptr);
       },
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, S("k"), "text");
    c.read(d);
    // This question must not convert by itself, or the rows that expect the string to remain would
    // fail.
    EXPECT_EQ(dictionary_entryisstring(d, S("k")), c.converts ? 0 : 1);
    object_free(d);
  }
}

TEST_F(DictionaryTest, StringsInsideAnAtomArrayAreConvertedInPlace) {
  t_dictionary *d = dictionary_new();
  t_atom av[2] = {O(string_new("first one")), L(2)};
  dictionary_appendatoms(d, S("k"), 2, av);
  t_qor_int n = 0;
  t_atom *v = nullptr;
  // Looks at the array without converting, which shows that the string is still there before
  // dictionary_getatoms changes it. The atoms pointed to are the stored ones, so the change lasts.
  ASSERT_EQ(dictionary_getatoms_ext(d, S("k"), 0, &n, &v), QOR_ERR_NONE);
  EXPECT_TRUE(atomisstring(v));
  ASSERT_EQ(dictionary_getatoms(d, S("k"), &n, &v), QOR_ERR_NONE);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(v[0].a_type, A_SYM);
  EXPECT_EQ(v[0].a_w.w_sym, S("first one"));
  EXPECT_EQ(v[1].a_w.w_long, 2);
  object_free(d);
}

TEST_F(DictionaryTest, AStringHeldByReferenceIsConvertedButNotFreed) {
  t_string *s = string_new("shared text");
  t_dictionary *d = dictionary_new();
  dictionary_appendobject_flags(d, S("k"), &s->ob, QOR_HOLD_REF);
  t_symbol *sym = nullptr;
  // The entry switches to the symbol, but the reference flag keeps the string out of the
  // dictionary's hands, so it is neither freed now nor with d.
  EXPECT_EQ(dictionary_getsym(d, S("k"), &sym), QOR_ERR_NONE);
  EXPECT_EQ(sym, S("shared text"));
  object_free(d);
  EXPECT_STREQ(string_getptr(s), "shared text");  // still the caller's
  object_free(s);
}

// ---- Reading -------------------------------------------------------------------

TEST_F(DictionaryTest, GetStringByValueType) {
  struct text_case {
    const char *name;
    t_atom value;
    const char *text;
  };
  // These atom types are filled in field by field, with the number or the symbol that belongs to
  // the type.
  t_atom dollar3, dollar12, dollsym, semi, comma;
  dollar3.a_type = A_DOLLAR;
  dollar3.a_w.w_long = 3;
  dollar12.a_type = A_DOLLAR;
  dollar12.a_w.w_long = 12;
  dollsym.a_type = A_DOLLSYM;
  dollsym.a_w.w_sym = S("1-freq");
  semi.a_type = A_SEMI;
  semi.a_w.w_long = 0;
  comma.a_type = A_COMMA;
  comma.a_w.w_long = 0;
  int freed = 0;
  // The call succeeds for each of these types; a value with no text form gives "?". A dollar atom
  // shows its number when it is 3, while 12 comes out as "$0".
  const text_case cases[] = {
      {"symbol", Y("name"), "name"},
      {"semicolon", semi, ";"},
      {"comma", comma, ","},
      {"dollar 3", dollar3, "$3"},
      {"dollar 12", dollar12, "$0"},
      {"dollar symbol", dollsym, "$1-freq"},
      {"long", L(5), "?"},
      {"float", F(0.5), "?"},
      {"other object", O(probe_new(&freed)), "?"},
  };
  t_dictionary *d = dictionary_new();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // One key serves all rows, so each store replaces the value before it. The probe comes last
    // and is freed with the dictionary.
    dictionary_appendatom(d, S("k"), &c.value);
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(d, S("k"), &text), QOR_ERR_NONE);
    EXPECT_STREQ(text, c.text);
  }
  const char *text = nullptr;
  EXPECT_EQ(dictionary_getstring(d, S("absent"), &text), QOR_ERR_GENERIC);
  object_free(d);
  EXPECT_EQ(freed, 1);
}

TEST_F(DictionaryTest, TypedGettersAndTheirFailures) {
  int freed = 0;
  probe *p = probe_new(&freed);
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, S("long"), 7);
  dictionary_appendfloat(d, S("float"), 2.5);
  dictionary_appendsym(d, S("sym"), S("s"));
  dictionary_appendobject(d, S("obj"), &p->ob);

  t_qor_int n = 0;
  double x = 0;
  t_symbol *s = nullptr;
  t_object *o = nullptr;
  // Numbers convert both ways: 2.5 is cut to 2 as a long, and 7 becomes 7.0. A number does not
  // turn into a symbol, though, and that getter answers with the symbol "?" besides the error.
  EXPECT_EQ(dictionary_getlong(d, S("float"), &n), QOR_ERR_NONE);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(dictionary_getfloat(d, S("long"), &x), QOR_ERR_NONE);
  EXPECT_EQ(x, 7.0);
  EXPECT_EQ(dictionary_getsym(d, S("long"), &s), QOR_ERR_GENERIC);
  EXPECT_EQ(s, S("?"));
  EXPECT_EQ(dictionary_getobject(d, S("obj"), &o), QOR_ERR_NONE);
  EXPECT_EQ(o, &p->ob);
  // Not an object: the raw value word, and -1.
  EXPECT_EQ(dictionary_getobject(d, S("sym"), &o), QOR_ERR_GENERIC);
  EXPECT_EQ(reinterpret_cast<t_symbol *>(o), S("s"));
  // The object is set even when its class is not the one asked for.
  o = nullptr;
  // Unlike a missing key, a value of another class still reaches the output, so callers have to go
  // by the error code and not by the pointer.
  EXPECT_EQ(dictionary_getdictionary(d, S("obj"), &o), QOR_ERR_GENERIC);
  EXPECT_EQ(o, &p->ob);
  EXPECT_EQ(dictionary_getlong(d, S("absent"), &n), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_hasentry(d, S("absent")), 0);
  EXPECT_EQ(dictionary_hasentry(d, S("obj")), 1);
  object_free(d);
}

TEST_F(DictionaryTest, DefaultGettersGiveTheDefaultOnFailure) {
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, S("sym"), S("s"));
  t_qor_int n = 0;
  double x = 0;
  t_symbol *s = nullptr;
  t_atom a, def = L(42);
  const char *text = nullptr;
  char deftext[] = "fallback";
  EXPECT_EQ(dictionary_getdeflong(d, S("absent"), &n, 9), QOR_ERR_GENERIC);
  EXPECT_EQ(n, 9);
  EXPECT_EQ(dictionary_getdeffloat(d, S("absent"), &x, 1.5), QOR_ERR_GENERIC);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(dictionary_getdefsym(d, S("absent"), &s, S("d")), QOR_ERR_GENERIC);
  EXPECT_EQ(s, S("d"));
  // A present key that is not a symbol fails too.
  dictionary_appendlong(d, S("long"), 3);
  EXPECT_EQ(dictionary_getdefsym(d, S("long"), &s, S("d")), QOR_ERR_GENERIC);
  EXPECT_EQ(s, S("d"));
  EXPECT_EQ(dictionary_getdefatom(d, S("absent"), &a, &def), QOR_ERR_GENERIC);
  EXPECT_EQ(a.a_w.w_long, 42);
  EXPECT_EQ(dictionary_getdefstring(d, S("absent"), &text, deftext), QOR_ERR_GENERIC);
  // Compares addresses: the default text itself comes back, not a copy of it.
  EXPECT_EQ(text, deftext);
  EXPECT_EQ(dictionary_getdefstring(d, S("sym"), &text, deftext), QOR_ERR_NONE);
  EXPECT_STREQ(text, "s");

  t_atom defs[3] = {L(1), L(2), L(3)};
  t_qor_int ac = 3;
  t_atom *av = nullptr;
  // Both functions treat a missing key the same way, so one loop covers them.
  for (auto get : {dictionary_getdefatoms, dictionary_copydefatoms}) {
    // Has to be set again for each function, because the successful call below changes it to 1.
    ac = 3;
    EXPECT_EQ(get(d, S("absent"), &ac, &av, defs), QOR_ERR_GENERIC);
    // The caller's own array comes back on failure, also from the copying variant, so the result
    // must not be freed without looking at the error code.
    EXPECT_EQ(av, defs);
    EXPECT_EQ(ac, 3);  // left as the caller set it
    EXPECT_EQ(get(d, S("long"), &ac, &av, defs), QOR_ERR_NONE);
    EXPECT_EQ(ac, 1);
    EXPECT_EQ(av[0].a_w.w_long, 3);
  }
  object_free(d);
}

TEST_F(DictionaryTest, GetAtomsPointsAtTheStoredAtomsCopyAtomsCopies) {
  t_dictionary *d = dictionary_new();
  t_atom three[3] = {L(1), Y("b"), F(0.25)};
  dictionary_appendatoms(d, S("arr"), 3, three);
  dictionary_appendlong(d, S("one"), 5);

  t_qor_int n = 0;
  t_atom *v = nullptr;
  t_object *arr = nullptr;
  ASSERT_EQ(dictionary_getatoms(d, S("arr"), &n, &v), QOR_ERR_NONE);
  dictionary_getatomarray(d, S("arr"), &arr);
  EXPECT_EQ(n, 3);
  // The pointer leads into the stored array, so it must not be freed and is good only while the
  // entry stays as it is.
  EXPECT_EQ(v, reinterpret_cast<t_atomarray *>(arr)->av);
  // A single value is presented as a list of one, so callers need no separate case for it.
  ASSERT_EQ(dictionary_getatoms(d, S("one"), &n, &v), QOR_ERR_NONE);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(v->a_w.w_long, 5);
  EXPECT_EQ(dictionary_getatoms(d, S("one"), nullptr, &v), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_getatoms(d, S("absent"), &n, &v), QOR_ERR_GENERIC);

  t_qor_int cn = 0;
  t_atom *cv = nullptr;
  ASSERT_EQ(dictionary_copyatoms(d, S("arr"), &cn, &cv), QOR_ERR_NONE);
  EXPECT_EQ(cn, 3);
  EXPECT_EQ(cv[1].a_w.w_sym, S("b"));
  EXPECT_NE(cv, reinterpret_cast<t_atomarray *>(arr)->av);
  // The copy is the caller's memory, separate from the array inside the dictionary.
  sysmem_freeptr(cv);
  object_free(d);
}

// ---- Copying -------------------------------------------------------------------

TEST_F(DictionaryTest, CloneCopiesNestedValuesApart) {
  int freed = 0, cloned = 0;
  t_dictionary *d = dictionary_new();
  t_atom av[2] = {L(1), L(2)};
  dictionary_appendatoms(d, S("arr"), 2, av);
  // The second counter goes up when a probe is cloned, the first when one is freed.
  dictionary_appendobject(d, S("owned"), &probe_new(&freed, &cloned)->ob);
  probe *ref = probe_new(&freed, &cloned);
  dictionary_appendobject_flags(d, S("ref"), &ref->ob, QOR_HOLD_REF);
  dictionary_appendstring(d, S("str"), "text");
  t_dictionary *sub = dictionary_new();
  dictionary_appendlong(sub, S("x"), 1);
  dictionary_appenddictionary(d, S("sub"), &sub->ob);

  // Goes through the generic object_clone, which has to give the same deep copy as a dictionary's
  // own clone function.
  t_dictionary *copy = static_cast<t_dictionary *>(object_clone(d));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(cloned, 1);  // the owned object, not the reference
  t_object *a1 = nullptr, *a2 = nullptr, *r = nullptr, *s2 = nullptr;
  dictionary_getatomarray(d, S("arr"), &a1);
  dictionary_getatomarray(copy, S("arr"), &a2);
  EXPECT_NE(a1, a2);
  dictionary_getobject(copy, S("ref"), &r);
  // A value held by reference is shared between the original and the copy and not cloned.
  EXPECT_EQ(r, &ref->ob);
  dictionary_getdictionary(copy, S("sub"), &s2);
  EXPECT_NE(s2, &sub->ob);
  EXPECT_EQ(dictionary_entryisstring(copy, S("str")), 1);

  object_free(d);  // the copy's array and sub-dictionary live on
  t_qor_int n = 0;
  t_atom *v = nullptr;
  ASSERT_EQ(dictionary_getatoms(copy, S("arr"), &n, &v), QOR_ERR_NONE);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(v[1].a_w.w_long, 2);
  t_qor_int x = 0;
  EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(s2), S("x"), &x), QOR_ERR_NONE);
  EXPECT_EQ(x, 1);
  // So far only the original's owned probe is gone. Freeing the copy frees its clone and makes it
  // 2, and the shared reference is left for the test to free.
  EXPECT_EQ(freed, 1);
  object_free(copy);
  EXPECT_EQ(freed, 2);
  object_free(ref);
}

TEST_F(DictionaryTest, NonClonableValueBecomesANullObjectWithALine) {
  int freed = 0;
  t_dictionary *d = dictionary_new();
  // With false as its last argument probe_new makes a probe of the class dicttest_plain, which
  // cannot be cloned.
  dictionary_appendobject(d, S("plain"), &probe_new(&freed, nullptr, 0, false)->ob);
  dictionary_appendobject(d, S("null"), nullptr);
  t_dictionary *copy = nullptr;
  {
    // The inner scope limits the capture to the one call whose output is checked.
    StdoutCapture out;
    copy = dictionary_clone(d);
    EXPECT_EQ(StdoutCapture::text(),
              "dictionary_clone_cb: non-clonable entity for key plain; class is dicttest_plain\n"
              "dictionary_clone_cb: non-clonable entity for key null; class is <NULL>\n");
  }
  // Starts as a non-null address, so the null below is known to have been written by the call. The
  // entry survives in the copy, with a null object as its value.
  t_object *o = &copy->ob;
  EXPECT_EQ(dictionary_getobject(copy, S("plain"), &o), QOR_ERR_NONE);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(ordered_keys(copy), "plain null");
  object_free(copy);
  object_free(d);
  EXPECT_EQ(freed, 1);
}

TEST_F(DictionaryTest, CloneToExistingReplacesTheTarget) {
  t_dictionary *src = dictionary_new();
  t_dictionary *dst = dictionary_new();
  dictionary_appendlong(src, S("b"), 1);
  dictionary_appendlong(src, S("a"), 2);
  dictionary_appendlong(dst, S("old"), 3);
  // The old contents of the target are dropped, and the order is that of the source: b before a.
  EXPECT_EQ(dictionary_clone_to_existing(src, dst), QOR_ERR_NONE);
  EXPECT_EQ(ordered_keys(dst), "b a");
  // Onto itself it keeps everything.
  EXPECT_EQ(dictionary_clone_to_existing(src, src), QOR_ERR_NONE);
  EXPECT_EQ(ordered_keys(src), "b a");
  EXPECT_EQ(dictionary_clone_to_existing(nullptr, dst), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_clone_to_existing(src, nullptr), QOR_ERR_GENERIC);
  object_free(src);
  object_free(dst);
}

TEST_F(DictionaryTest, CopyEntriesAndCopyUniqueFollowTheSourceOrder) {
  t_dictionary *src = dictionary_new();
  for (const char *k : {"d", "c", "b", "a"}) dictionary_appendlong(src, S(k), 1);
  t_dictionary *dst = dictionary_new();
  dictionary_appendlong(dst, S("c"), 99);
  t_symbol *keys[] = {S("a"), S("d"), S("missing"), nullptr};
  // The order comes from the source and not from the key list. The list names a first, but d
  // precedes a in the source, so d is added before a. A key the source lacks is passed over
  // without an error.
  EXPECT_EQ(dictionary_copyentries(src, dst, keys), QOR_ERR_NONE);
  EXPECT_EQ(ordered_keys(dst), "c d a");

  // The target comes first here, while dictionary_copyentries takes the source first. Only b is
  // still missing, so it is the one key added.
  EXPECT_EQ(dictionary_copyunique(dst, src), QOR_ERR_NONE);
  EXPECT_EQ(ordered_keys(dst), "c d a b");
  t_qor_int v = 0;
  dictionary_getlong(dst, S("c"), &v);
  EXPECT_EQ(v, 99);  // the target's own value is kept
  object_free(src);
  object_free(dst);
}

TEST_F(DictionaryTest, CopyUniqueReportsNonClonableValues) {
  int freed = 0;
  t_dictionary *src = dictionary_new();
  t_dictionary *dst = dictionary_new();
  dictionary_appendobject(src, S("p"), &probe_new(&freed, nullptr, 0, false)->ob);
  StdoutCapture out;
  // As in a clone, the message names the key and the class of the value, but it starts with this
  // function's own name.
  dictionary_copyunique(dst, src);
  EXPECT_EQ(StdoutCapture::text(), "dictionary_copyunique_cb: non-clonable entity for key p; class is dicttest_plain\n");
  object_free(src);
  object_free(dst);
}

// ---- Dump ----------------------------------------------------------------------

TEST_F(DictionaryTest, DumpWritesEachEntryAndRecursesIntoContainers) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, S("n"), 3);
  t_dictionary *sub = dictionary_new();
  dictionary_appendsym(sub, S("s"), S("deep"));
  dictionary_appenddictionary(d, S("sub"), &sub->ob);
  t_dictionary *inarray = dictionary_new();
  dictionary_appendfloat(inarray, S("f"), 0.5);
  t_atom av[2] = {L(1), O(inarray)};
  dictionary_appendatoms(d, S("arr"), 2, av);

  StdoutCapture out;
  // The second argument decides whether nested containers are opened, and the third, when not 0,
  // sends the lines to standard output.
  dictionary_dump(d, 0, 1);
  EXPECT_EQ(StdoutCapture::text(),
            "key: n, type 1, value 3\n"
            "key: sub, type 4, value dictionary\n"
            "key: arr, type 4, value atomarray\n");
  // The capture goes on collecting, so the first dump has to be removed before the second is
  // compared.
  StdoutCapture::text().clear();
  // The nested lines appear between begin and end marks, and array items are numbered from 0. A
  // dictionary found inside an array is opened in the same way as one stored under a key.
  dictionary_dump(d, 1, 1);
  EXPECT_EQ(StdoutCapture::text(),
            "key: n, type 1, value 3\n"
            "key: sub, type 4, value dictionary\n"
            "--begin--\n"
            "key: s, type 3, value deep\n"
            "--end--\n"
            "key: arr, type 4, value atomarray\n"
            "-> atomarray (2 items)\n"
            "0: 1\n"
            "1: dictionary\n"
            "--begin--\n"
            "key: f, type 2, value 0.5\n"
            "--end--\n");
  object_free(d);
}

TEST_F(DictionaryTest, DumpPostsToTheConsoleByDefault) {
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, S("k"), S("v"));
  // With 0 as the last argument the same line goes to the console instead, where take_lines picks
  // it up without a line end.
  dictionary_dump(d, 0, 0);
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"key: k, type 3, value v"}));
  object_free(d);
}

// ---- Messages ------------------------------------------------------------------

TEST_F(DictionaryTest, MessagesReachTheFunctions) {
  // Made by class name, because the test is about the messages the registered class answers.
  auto *d = static_cast<t_dictionary *>(object_new(S("nobox"), S("dictionary")));
  ASSERT_NE(d, nullptr);
  double f = 0.75;
  // Message arguments are untyped and travel in pointer-sized words, so the number is cast to that
  // width, and the float in the next message is passed by address.
  object_method(d, S("appendlong"), S("a"), static_cast<intptr_t>(4));
  object_method(d, S("appendfloat"), S("b"), &f);
  object_method(d, S("appendsym"), S("c"), S("x"));
  // The count comes back in the pointer that object_method returns and has to be cast to an
  // integer.
  EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(d, S("getentrycount"))), 3);
  double got = 0;
  object_method(d, S("getfloat"), S("b"), &got);
  EXPECT_EQ(got, 0.75);
  object_method(d, S("deleteentry"), S("a"));
  EXPECT_EQ(ordered_keys(d), "b c");
  // The copy returned by the message is a separate dictionary that the caller frees.
  auto *copy = static_cast<t_dictionary *>(object_method(d, S("newcopy")));
  EXPECT_EQ(ordered_keys(copy), "b c");
  object_free(copy);
  object_free(d);
}

// ---- Threads -------------------------------------------------------------------

TEST_F(DictionaryTest, ThreadsWorkOnTheirOwnDictionariesAndShareReaders) {
  t_dictionary *shared = dictionary_new();
  for (int i = 0; i < 64; i++) {
    char key[16];
    std::snprintf(key, sizeof key, "k%d", i);
    // Each key holds its own number, so a reader knows the right value from the key alone.
    dictionary_appendlong(shared, S(key), i);
  }
  // Four threads may raise this at the same time, hence an atomic counter.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    // The thread number is captured by copy, since the loop variable changes while the threads
    // start; the shared dictionary and the counter are captured by reference.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; round++) {
        t_dictionary *own = dictionary_new();
        for (int i = 0; i < 20; i++) {
          char key[16];
          // Twenty stores go to only seven different keys, because of i % 7, so most of them
          // replace a value. The count below must therefore be 7 and not 20.
          std::snprintf(key, sizeof key, "t%dk%d", t, i % 7);
          dictionary_appendlong(own, S(key), i);
          t_qor_int v = -1;
          // Picks a shared key that varies with the round: i = 19 in round 49 gives 182 % 64 = 54,
          // so k54 must hold 54.
          std::snprintf(key, sizeof key, "k%d", (i * 7 + round) % 64);
          if (dictionary_getlong(shared, S(key), &v) != QOR_ERR_NONE || v != (i * 7 + round) % 64) wrong++;
        }
        if (dictionary_getentrycount(own) != 7) wrong++;
        object_free(own);
      }
    });
  }
  // The shared dictionary may be freed only after the last reader has finished.
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  object_free(shared);
}

}  // namespace
}  // namespace dicttest
