/*
 * Checks the symbol-keyed hash table through its public functions, from slot counts and lookups to
 * ownership, notifications, walks, message dispatch and concurrent use. Ownership tests store
 * probes that share a counter of free-method calls, then compare the counter after a replacement,
 * a removal or the end of the table. What happens to a value depends on the table's flags and on
 * those of its entry together, so the case tables vary both. Tables that hold plain addresses or
 * small integers are flagged QOR_HOLD_DATA before the first store, so that nothing tries to free
 * them. Notification tests register the table under a fresh name before attaching a listener by
 * that name.
 */
#include "core/objects/hashtab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/container_probe.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

using container_test::ContainerTest;
using container_test::probe;
using container_test::probe_new;

namespace {

// gensym gives the same symbol for the same text, so the tests can compare keys by pointer.
t_symbol *sym(const std::string &s) { return gensym(s.c_str()); }
// Findfirst and its callback treat the stored address as the probe itself, so ob has to sit at the
// very start of probe.
t_object *obj(probe *p) { return &p->ob; }

// A fresh name to register a table under.
t_symbol *table_name() {
  // The counter lives as long as the process, so each call gives another name:
  // hashtab_test_table_1, then hashtab_test_table_2.
  static int n = 0;
  return sym("hashtab_test_table_" + std::to_string(++n));
}

class Hashtab : public ContainerTest {};

TEST_F(Hashtab, SlotCountIsOddWithADefaultOf59) {
  // Zero or a negative request gives the default 59, an even one goes up by one (16 to 17, 2 to
  // 3), and an odd one is kept, even 1.
  const std::pair<t_qor_int, t_qor_int> cases[] = {{0, 59}, {-3, 59}, {16, 17}, {7, 7}, {1, 1}, {2, 3}};
  for (auto [asked, got] : cases) {
    t_hashtab *x = hashtab_new(asked);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->slotcount, got) << asked;
    // Slot lists are made on demand, so code that walks the slots has to expect null ones.
    for (t_qor_int i = 0; i < x->slotcount; i++)
      EXPECT_EQ(x->slots[i], nullptr);
    object_free(x);
  }
}

TEST_F(Hashtab, StoresLooksUpAndDeletes) {
  t_hashtab *x = hashtab_new(0);
  // The values are addresses of local ints, so the table must not own them.
  hashtab_flags(x, QOR_HOLD_DATA);
  int a = 1, b = 2;
  EXPECT_EQ(hashtab_store(x, sym("alpha"), reinterpret_cast<t_object *>(&a)), 0);
  EXPECT_EQ(hashtab_storeflags(x, sym("beta"), reinterpret_cast<t_object *>(&b), 0x40), 0);
  t_object *v = nullptr;
  // Starts at -1 so that a lookup that left it untouched could not pass for one that found 0x40.
  t_qor_int flags = -1;
  EXPECT_EQ(hashtab_lookup(x, sym("alpha"), &v), 0);
  EXPECT_EQ(v, reinterpret_cast<t_object *>(&a));
  EXPECT_EQ(hashtab_lookupflags(x, sym("beta"), &v, &flags), 0);
  EXPECT_EQ(flags, 0x40);
  EXPECT_EQ(hashtab_getkeyflags(x, sym("beta")), 0x40);
  EXPECT_EQ(hashtab_keyflags(x, sym("beta"), 0x41), 0);
  EXPECT_EQ(hashtab_getkeyflags(x, sym("beta")), 0x41);
  // For an absent key, setting flags fails with -1, but reading them gives 0, the same answer as
  // for an entry without flags.
  EXPECT_EQ(hashtab_keyflags(x, sym("gamma"), 1), -1);
  EXPECT_EQ(hashtab_getkeyflags(x, sym("gamma")), 0);
  t_hashtab_entry *e = nullptr;
  EXPECT_EQ(hashtab_lookupentry(x, sym("alpha"), &e), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key, sym("alpha"));
  EXPECT_EQ(e->parent, x);
  // The result is 1 for a match and 0 otherwise, unlike strcmp, where 0 means equal.
  EXPECT_EQ(entry_symcompare(e, sym("alpha")), 1);
  EXPECT_EQ(entry_symcompare(e, nullptr), 0);
  EXPECT_EQ(hashtab_getsize(x), 2);

  // v still holds a pointer from the lookups above, so the null seen next shows that a failed
  // lookup clears its output.
  EXPECT_EQ(hashtab_lookup(x, sym("gamma"), &v), -1);
  EXPECT_EQ(v, nullptr);
  // Both outputs are required: with either pointer null the call returns -1, even though alpha is
  // stored.
  EXPECT_EQ(hashtab_lookup(x, sym("alpha"), nullptr), -1);
  EXPECT_EQ(hashtab_lookupflags(x, sym("alpha"), &v, nullptr), -1);
  EXPECT_EQ(v, nullptr);

  EXPECT_EQ(hashtab_delete(x, sym("alpha")), 0);
  EXPECT_EQ(hashtab_delete(x, sym("alpha")), -1);
  EXPECT_EQ(hashtab_chuckkey(x, sym("beta")), 0);
  EXPECT_EQ(hashtab_getsize(x), 0);
  object_free(x);
}

TEST_F(Hashtab, NullKeyLivesInSlotZero) {
  t_hashtab *x = hashtab_new(7);
  hashtab_flags(x, QOR_HOLD_DATA);
  int a = 0;
  // Null is a valid key. It goes to slot 0, where it is found again like any other.
  EXPECT_EQ(hashtab_store(x, nullptr, reinterpret_cast<t_object *>(&a)), 0);
  ASSERT_NE(x->slots[0], nullptr);
  EXPECT_EQ(linklist_getsize(x->slots[0]), 1);
  t_object *v = nullptr;
  EXPECT_EQ(hashtab_lookup(x, nullptr, &v), 0);
  EXPECT_EQ(v, reinterpret_cast<t_object *>(&a));
  object_free(x);
}

struct ReplaceCase {
  const char *what;
  t_qor_int tableflags;
  t_qor_int firstflags;
  int freed_by_replace;  // free-method calls of the first value
};

// The first value goes in with the case's flags and the second replaces it with flags 0. The free
// method runs on the old value only if both the table's flags and the old entry's flags leave it
// owned.
TEST_F(Hashtab, StoringAKeyAgainDisposesOfTheOldValueByOwnership) {
  const ReplaceCase cases[] = {
      {"owned", 0, 0, 1},
      {"table holds references", QOR_HOLD_REF, 0, 0},
      {"table holds data", QOR_HOLD_DATA, 0, 0},
      {"old entry a reference", 0, QOR_HOLD_REF, 0},
      {"old entry data", 0, QOR_HOLD_DATA, 0},
      {"old entry memory: freed as a block", 0, QOR_HOLD_MEMORY, 0},
  };
  for (const auto &c : cases) {
    int freed = 0;
    probe *first = probe_new(&freed, 1);
    probe *second = probe_new(&freed, 2);
    t_hashtab *x = hashtab_new(0);
    hashtab_flags(x, c.tableflags);
    hashtab_storeflags(x, sym("k"), obj(first), c.firstflags);
    EXPECT_EQ(hashtab_store(x, sym("k"), obj(second)), 0);
    EXPECT_EQ(freed, c.freed_by_replace) << c.what;
    EXPECT_EQ(hashtab_getsize(x), 1) << c.what;
    EXPECT_EQ(hashtab_getkeyflags(x, sym("k")), 0) << c.what;  // the new flags
    t_object *v = nullptr;
    hashtab_lookup(x, sym("k"), &v);
    EXPECT_EQ(v, obj(second));
    // A count of 0 does not prove that the first value survived: as QOR_HOLD_MEMORY it was
    // released as a block, without its free method, and must not be freed again here.
    bool first_alive = c.freed_by_replace == 0 && !(c.firstflags & QOR_HOLD_MEMORY);
    object_free(x);
    if (first_alive)
      object_free(first);
    // The second value was stored with flags 0, so the table's flags alone decide whether
    // object_free(x) already took it.
    if (c.tableflags & (QOR_HOLD_REF | QOR_HOLD_DATA))
      object_free(second);
    // When owned, the replacement counts 1 and the table's end adds 1, giving 2. With a reference
    // or data, the count still ends at 2, partly through the frees above. In the memory case only
    // the second value reaches its free method, giving 1.
    EXPECT_EQ(freed, (first_alive || c.freed_by_replace) ? 2 : 1) << c.what;
  }
}

TEST_F(Hashtab, StoringTheSameValueAgainKeepsIt) {
  int freed = 0;
  probe *p = probe_new(&freed, 1);
  t_hashtab *x = hashtab_new(0);
  hashtab_store(x, sym("k"), obj(p));
  // Old and new value are the same object here. Freeing the old one as in an ordinary replacement
  // would leave the entry pointing at a dead object.
  EXPECT_EQ(hashtab_store(x, sym("k"), obj(p)), 0);
  EXPECT_EQ(freed, 0);
  t_object *v = nullptr;
  hashtab_lookup(x, sym("k"), &v);
  EXPECT_EQ(v, obj(p));
  EXPECT_EQ(p->ob.o_magic, QOR_OBJECT_MAGIC);
  object_free(x);
  // Storing p twice still leaves one entry, so the table frees it once.
  EXPECT_EQ(freed, 1);
}

TEST_F(Hashtab, StoreSafeOnlyTakesTheNewValue) {
  int freed = 0;
  probe *first = probe_new(&freed, 1);
  probe *second = probe_new(&freed, 2);
  t_hashtab *x = hashtab_new(0);
  hashtab_storeflags(x, sym("k"), obj(first), 0x40);
  // Unlike hashtab_store, this swaps the value alone: the old value is not freed and the entry
  // keeps its 0x40 instead of going back to 0.
  EXPECT_EQ(hashtab_store_safe(x, sym("k"), obj(second)), 0);
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(hashtab_getkeyflags(x, sym("k")), 0x40);
  // The swap left first outside the table. Storing it under a new key hands it back, so
  // object_free(x) frees both probes and the count reaches 2.
  EXPECT_EQ(hashtab_store_safe(x, sym("new"), obj(first)), 0);
  EXPECT_EQ(hashtab_getsize(x), 2);
  object_free(x);
  EXPECT_EQ(freed, 2);
}

TEST_F(Hashtab, KeysKeepTheirFirstPositionInTheSlot) {
  t_hashtab *x = hashtab_new(1);  // one slot: storing order is key order
  hashtab_flags(x, QOR_HOLD_DATA);
  for (const char *k : {"c", "a", "b"})
    hashtab_store(x, sym(k), nullptr);
  // Replacing c must reuse its place. Removing and appending it would give a, b, c instead of c,
  // a, b.
  hashtab_store(x, sym("c"), nullptr);
  t_qor_int count = 0;
  t_symbol **keys = nullptr;
  // With keys null, the call allocates the array itself and the caller has to release it with
  // sysmem_freeptr.
  EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(keys[0], sym("c"));
  EXPECT_EQ(keys[1], sym("a"));
  EXPECT_EQ(keys[2], sym("b"));
  sysmem_freeptr(keys);

  t_symbol *mine[2] = {};
  keys = mine;
  // With an array supplied, count is its capacity on the way in and the number written on the way
  // out. Of the three keys only c and a fit, and keys still points at mine.
  count = 2;
  EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(keys, mine);
  EXPECT_EQ(mine[1], sym("a"));
  object_free(x);
}

TEST_F(Hashtab, GetkeysOfAnEmptyTable) {
  t_hashtab *x = hashtab_new(0);
  t_qor_int count = 5;
  t_symbol *mine[5];
  t_symbol **keys = mine;
  // An empty table sets keys to null even when the caller supplied an array, so a caller with a
  // heap buffer needs a second pointer to it.
  EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(keys, nullptr);
  object_free(x);
}

// One way for a value to leave the table, with the number of free-method calls expected on it.
struct FreeCase {
  const char *what;
  t_qor_int tableflags;
  t_qor_int entryflags;
  // Takes the table pointer by reference so that an action that destroys the table can null it,
  // which makes the test skip its checks on the table.
  std::function<void(t_hashtab *&)> action;
  int freed;
};

TEST_F(Hashtab, RemovalAndTeardownFreeValuesByOwnership) {
  const FreeCase cases[] = {
      {"delete owned", 0, 0, [](t_hashtab *&x) { hashtab_delete(x, sym("k")); }, 1},
      {"delete reference", 0, QOR_HOLD_REF, [](t_hashtab *&x) { hashtab_delete(x, sym("k")); }, 0},
      {"delete from a data table", QOR_HOLD_DATA, 0, [](t_hashtab *&x) { hashtab_delete(x, sym("k")); }, 0},
      {"chuckkey", 0, 0, [](t_hashtab *&x) { hashtab_chuckkey(x, sym("k")); }, 0},
      {"clear", 0, 0, [](t_hashtab *&x) { hashtab_clear(x); }, 1},
      {"clear references", QOR_HOLD_REF, 0, [](t_hashtab *&x) { hashtab_clear(x); }, 0},
      {"free", 0, 0, [](t_hashtab *&x) {
         object_free(x);
         x = nullptr;
       }, 1},
      {"free data entry", 0, QOR_HOLD_DATA, [](t_hashtab *&x) {
         object_free(x);
         x = nullptr;
       }, 0},
      {"chuck", 0, 0, [](t_hashtab *&x) {
         // Chuck destroys the table but spares its values, so the count stays 0 although the entry
         // was owned.
         EXPECT_EQ(hashtab_chuck(x), 0);
         x = nullptr;
       }, 0},
  };
  for (const auto &c : cases) {
    int freed = 0;
    probe *p = probe_new(&freed);
    t_hashtab *x = hashtab_new(0);
    hashtab_flags(x, c.tableflags);
    hashtab_storeflags(x, sym("k"), obj(p), c.entryflags);
    c.action(x);
    EXPECT_EQ(freed, c.freed) << c.what;
    if (x) {
      EXPECT_EQ(hashtab_getsize(x), 0) << c.what;
      EXPECT_EQ(hashtab_store(x, sym("again"), nullptr), 0) << c.what;  // still usable
      object_free(x);
    }
    // A count of 0 means that the probe outlived the action and now belongs to the test.
    if (!c.freed)
      object_free(p);
  }
}

// ---- Notifications -----------------------------------------------------------

struct listener {
  // The header comes first, so a listener's address is also the address of its object.
  t_object ob;
  // A pointer to the test's own vector, because object_alloc knows only the size given to
  // class_new and cannot construct a C++ member.
  std::vector<std::pair<std::string, t_symbol *>> *heard;
};

// Records the message name with its data, read as a symbol: the key for entry messages, null for
// hashtab_free. Messages named "free" are left out, so the expected lists need not mention them.
// Wrapping the literal in std::string makes the comparison one of text rather than of addresses.
t_qor_err listener_notify(listener *l, t_symbol *, t_symbol *msg, void *, void *data) {
  if (msg->s_name != std::string("free"))
    l->heard->emplace_back(msg->s_name, static_cast<t_symbol *>(data));
  return 0;
}

t_class *listener_class() {
  // A function-local static is initialized once, so the class is created on the first call and
  // shared by every listener after that.
  static t_class *c = [] {
    t_class *k = class_new("hashtab_test_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
    class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(listener_notify)), "notify",
                    A_CANT, 0);
    return k;
  }();
  return c;
}

using heard_list = std::vector<std::pair<std::string, t_symbol *>>;

// One action and the exact messages it must cause, in order. The steps of a run share one table,
// so each starts from the contents the previous ones left.
struct NotifyStep {
  const char *what;
  std::function<void(t_hashtab *)> action;
  heard_list expected;
};

class HashtabNotify : public Hashtab {
 protected:
  void run(t_qor_int tableflags, const std::vector<NotifyStep> &steps) {
    t_hashtab *x = hashtab_new(0);
    // Data is added for every run, because the steps store value(), the address of a plain int.
    hashtab_flags(x, tableflags | QOR_HOLD_DATA);
    t_symbol *name = table_name();
    ASSERT_EQ(object_register(gensym("nobox"), name, x), x);
    heard_list heard;
    auto *l = static_cast<listener *>(object_alloc(listener_class()));
    l->heard = &heard;
    // Attaching goes by name and returns the object registered there, so the table has to be
    // registered first.
    ASSERT_EQ(object_attach(gensym("nobox"), name, l), x);
    for (const auto &s : steps) {
      // Cleared before each step, so that a step answers only for its own messages.
      heard.clear();
      s.action(x);
      EXPECT_EQ(heard, s.expected) << s.what;
    }
    // Detach comes before the frees, so that the table no longer has this listener as a client
    // when it goes away.
    object_detach(gensym("nobox"), name, l);
    object_free(l);
    object_free(x);
  }
};

// Only its address matters: it serves as a non-null value, and the tests neither read nor write
// the int.
int g_value;

t_object *value() { return reinterpret_cast<t_object *>(&g_value); }

// Storing over a key reports just another hashtab_entry_new, with no hashtab_entry_free for the
// replaced entry. Chuckkey reports a removal as delete does, while deleting an absent key reports
// nothing. By the time of clear the table is empty, yet it still sends hashtab_free.
TEST_F(HashtabNotify, ClientsHearStoresRemovalsAndClears) {
  run(0, {
             {"store", [](t_hashtab *x) { hashtab_store(x, sym("a"), value()); }, {{"hashtab_entry_new", sym("a")}}},
             {"store again", [](t_hashtab *x) { hashtab_store(x, sym("a"), value()); },
              {{"hashtab_entry_new", sym("a")}}},
             {"delete", [](t_hashtab *x) { hashtab_delete(x, sym("a")); }, {{"hashtab_entry_free", sym("a")}}},
             {"delete absent", [](t_hashtab *x) { EXPECT_EQ(hashtab_delete(x, sym("a")), -1); }, {}},
             {"chuckkey", [](t_hashtab *x) {
                hashtab_store(x, sym("b"), value());
                hashtab_chuckkey(x, sym("b"));
              },
              {{"hashtab_entry_new", sym("b")}, {"hashtab_entry_free", sym("b")}}},
             {"silent entry", [](t_hashtab *x) {
                // QOR_HOLD_SILENT on a single entry mutes both its store and its removal, while
                // the table goes on reporting, as the clear step shows.
                hashtab_storeflags(x, sym("q"), value(), QOR_HOLD_SILENT);
                hashtab_delete(x, sym("q"));
              },
              {}},
             {"clear", [](t_hashtab *x) { hashtab_clear(x); }, {{"hashtab_free", nullptr}}},
         });
}

TEST_F(HashtabNotify, SilentTableTellsNothing) {
  run(QOR_HOLD_SILENT, {
                           {"store", [](t_hashtab *x) { hashtab_store(x, sym("a"), value()); }, {}},
                           {"delete", [](t_hashtab *x) { hashtab_delete(x, sym("a")); }, {}},
                           {"clear", [](t_hashtab *x) { hashtab_clear(x); }, {}},
                       });
}

TEST_F(Hashtab, ChuckTellsClientsBeforeFreeing) {
  t_hashtab *x = hashtab_new(0);
  int freed = 0;
  probe *p = probe_new(&freed);
  hashtab_store(x, sym("k"), obj(p));
  t_symbol *name = table_name();
  object_register(gensym("nobox"), name, x);
  heard_list heard;
  auto *l = static_cast<listener *>(object_alloc(listener_class()));
  l->heard = &heard;
  object_attach(gensym("nobox"), name, l);
  EXPECT_EQ(hashtab_chuck(x), 0);
  ASSERT_FALSE(heard.empty());
  // Only the first message is checked, so others may follow while the table goes away.
  EXPECT_EQ(heard.front().first, "hashtab_free");
  EXPECT_EQ(freed, 0);
  object_free(p);
  object_free(l);
}

// ---- Walks -------------------------------------------------------------------

t_qor_int entry_key_before(void *a, void *b) {
  // Answers whether a may stand before b: 1 if its name sorts first or is equal, 0 otherwise. It
  // reads s_name directly, so neither entry may have a null key.
  return strcmp(static_cast<t_hashtab_entry *>(a)->key->s_name, static_cast<t_hashtab_entry *>(b)->key->s_name) <= 0;
}

t_qor_int add_key(void *entry, void *out) {
  *static_cast<std::string *>(out) += static_cast<t_hashtab_entry *>(entry)->key->s_name;
  return 0;
}

TEST_F(Hashtab, SortedWalksVisitEntriesInComparisonOrder) {
  t_hashtab *x = hashtab_new(0);
  t_hashtab *y = hashtab_new(3);
  hashtab_flags(x, QOR_HOLD_DATA);
  hashtab_flags(y, QOR_HOLD_DATA);
  for (const char *k : {"d", "b", "f", "a"})
    hashtab_store(x, sym(k), nullptr);
  for (const char *k : {"e", "c"})
    hashtab_store(y, sym(k), nullptr);
  std::string seen;
  EXPECT_EQ(hashtab_funall_sorted(x, add_key, &seen, entry_key_before), 0);
  EXPECT_EQ(seen, "abdf");
  seen.clear();
  // The two tables differ in slot count, 59 and 3, yet abdf and ce must interleave into one
  // ordered walk.
  EXPECT_EQ(hashtab_merge_funall_sorted(x, y, add_key, &seen, entry_key_before), 0);
  EXPECT_EQ(seen, "abcdef");
  seen.clear();
  // The plain walk follows the slots, not the names, so the letters are sorted before they are
  // compared.
  hashtab_funall(x, add_key, &seen);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, "abdf");
  EXPECT_EQ(hashtab_getsize(x), 4);  // the walks leave the entries in place
  object_free(x);
  object_free(y);
}

TEST_F(Hashtab, ValuesToLinklistAndFindfirst) {
  int freed = 0;
  probe *p[3];
  t_hashtab *x = hashtab_new(0);
  for (int i = 0; i < 3; i++)
    hashtab_store(x, sym("v" + std::to_string(i)), obj(p[i] = probe_new(&freed, i)));
  t_linklist *values = hashtab_tolinklist(x, nullptr);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(linklist_getsize(values), 3);
  object_free(values);  // holds references: frees no value
  EXPECT_EQ(freed, 0);
  t_linklist *entries = hashtab_entriestolinklist(x, nullptr);
  EXPECT_EQ(linklist_getsize(entries), 3);
  object_free(entries);
  EXPECT_EQ(hashtab_getsize(x), 3);

  void *found = nullptr;
  // The callback gets the stored value rather than its entry, and nonzero means a match.
  auto id_is = [](void *v, void *id) -> t_qor_int {
    return static_cast<probe *>(v)->id == *static_cast<int *>(id);
  };
  int want = 2;
  EXPECT_EQ(hashtab_findfirst(x, &found, id_is, &want), 0);
  EXPECT_EQ(found, p[2]);
  want = 7;
  // found still holds p[2] from the search before, so the null below shows that a miss clears it.
  EXPECT_EQ(hashtab_findfirst(x, &found, id_is, &want), -1);
  EXPECT_EQ(found, nullptr);

  t_hashtab *empty = hashtab_new(0);
  // An empty table gives a null pointer, not an empty list, so callers have to check the result
  // before using it.
  EXPECT_EQ(hashtab_tolinklist(empty, nullptr), nullptr);
  object_free(empty);
  object_free(x);
  // Neither list took over the values, so the table still frees all three.
  EXPECT_EQ(freed, 3);
}

TEST_F(Hashtab, MethodallSkipsDataMemoryAndNonObjects) {
  int freed = 0;
  probe *owned = probe_new(&freed, 1);
  probe *ref = probe_new(&freed, 2);
  probe *data = probe_new(&freed, 3);
  probe *mem = probe_new(&freed, 4);
  int plain[4] = {};
  t_hashtab *x = hashtab_new(0);
  hashtab_store(x, sym("owned"), obj(owned));
  hashtab_storeflags(x, sym("ref"), obj(ref), QOR_HOLD_REF);
  hashtab_storeflags(x, sym("data"), obj(data), QOR_HOLD_DATA);
  hashtab_storeflags(x, sym("mem"), obj(mem), QOR_HOLD_MEMORY);
  // This array has no object header. Held as a reference, as ref is, it can be skipped only by the
  // check for a valid object.
  hashtab_storeflags(x, sym("plain"), reinterpret_cast<t_object *>(plain), QOR_HOLD_REF);
  EXPECT_EQ(hashtab_methodall(x, gensym("poke"), reinterpret_cast<void *>(intptr_t{5})), 0);
  EXPECT_EQ(owned->pokes, 5);
  EXPECT_EQ(ref->pokes, 5);
  EXPECT_EQ(data->pokes, 0);
  EXPECT_EQ(mem->pokes, 0);

  int objects = 0;
  // The callback returns its running count, so reaching 4 also shows that a nonzero result does
  // not stop this walk.
  hashtab_objfunall(x, [](void *, void *n) -> t_qor_int { return ++*static_cast<int *>(n); }, &objects);
  EXPECT_EQ(objects, 4);  // every valid object, whatever its flags

  // A reference table still messages its values.
  hashtab_flags(x, QOR_HOLD_REF);
  hashtab_methodall(x, gensym("poke"), reinterpret_cast<void *>(intptr_t{1}));
  EXPECT_EQ(owned->pokes, 6);
  // Ownership has to be restored first: with QOR_HOLD_REF still set, object_free(x) would leave
  // owned alive.
  hashtab_flags(x, 0);
  object_free(x);  // frees owned, and mem as a memory block
  // Only owned passes through its free method. The memory block goes uncounted, and ref and data
  // are left for the test to free.
  EXPECT_EQ(freed, 1);
  object_free(ref);
  object_free(data);
}

TEST_F(Hashtab, ReadonlyTableMakesReadonlySlotLists) {
  t_hashtab *x = hashtab_new(5);
  hashtab_flags(x, QOR_HOLD_DATA);
  hashtab_store(x, sym("before"), nullptr);
  // Making the table read-only must reach the list that already holds "before" as well as any list
  // made for "after". Storing still works afterwards.
  EXPECT_EQ(hashtab_readonly(x, 1), 0);
  hashtab_store(x, sym("after"), nullptr);
  for (t_qor_int i = 0; i < x->slotcount; i++)
    if (x->slots[i])
      EXPECT_EQ(x->slots[i]->readonly, 1);
  t_object *v = value();
  // The value stored here is null, so only the return code tells the entry from an absent key.
  EXPECT_EQ(hashtab_lookup(x, sym("before"), &v), 0);
  EXPECT_EQ(hashtab_getsize(x), 2);
  object_free(x);
}

TEST_F(Hashtab, ClassAnswersItsMessages) {
  t_hashtab *x = hashtab_new(0);
  EXPECT_EQ(object_classname(x), gensym("hashtab"));
  EXPECT_NE(object_method(x, gensym("class_hashtab")), nullptr);
  object_method(x, gensym("store"), sym("k"), nullptr);
  // A message result comes back as a pointer, so the size has to be cast to an integer.
  EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(x, gensym("getsize"))), 1);
  EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("hashtab")), hashtab_class());
  EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("hashtab_entry")), hashtab_entry_class());
  EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("linklist")), linklist_class());
  object_free(x);
}

// Without a table, calls that store, look up or remove return -1, while size, flags, key listing
// and walks answer 0 as if the table were empty. Outputs are still reset, which is why v and count
// start out non-zero.
TEST_F(Hashtab, NullTableDoesNothing) {
  t_object *v = value();
  t_qor_int count = 3;
  t_symbol **keys = nullptr;
  EXPECT_EQ(hashtab_store(nullptr, sym("k"), nullptr), -1);
  EXPECT_EQ(hashtab_lookup(nullptr, sym("k"), &v), -1);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(hashtab_delete(nullptr, sym("k")), -1);
  EXPECT_EQ(hashtab_chuckkey(nullptr, sym("k")), -1);
  EXPECT_EQ(hashtab_clear(nullptr), -1);
  EXPECT_EQ(hashtab_chuck(nullptr), -1);
  EXPECT_EQ(hashtab_getsize(nullptr), 0);
  EXPECT_EQ(hashtab_getflags(nullptr), 0);
  EXPECT_EQ(hashtab_getkeys(nullptr, &count, &keys), 0);
  EXPECT_EQ(count, 0);
  // add_key would dereference the null string, so this also relies on the callback not being
  // called.
  EXPECT_EQ(hashtab_funall(nullptr, add_key, nullptr), 0);
  EXPECT_EQ(hashtab_tolinklist(nullptr, nullptr), nullptr);
}

// ---- Threads -----------------------------------------------------------------

TEST_F(Hashtab, ConcurrentStoresOfTheSameKeysKeepOneEntryEach) {
  constexpr int kKeys = 300;
  constexpr int kThreads = 4;
  std::vector<t_symbol *> keys;
  for (int i = 0; i < kKeys; i++)
    keys.push_back(sym("shared" + std::to_string(i)));
  t_hashtab *x = hashtab_new(0);
  hashtab_flags(x, QOR_HOLD_DATA);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; round++)
        for (int i = 0; i < kKeys; i++) {
          // Thread t walks the keys in strides of t + 1, shifted by the round: in round 0, thread
          // 1 visits 0, 2, 4 and so on, wrapping at 300. The threads so meet on the same keys in
          // different orders, and thread 0 still covers every key in each round.
          int k = (i * (t + 1) + round) % kKeys;
          // Values run from 1 to 4, so whichever thread wrote last, a lookup that succeeds must
          // give non-null.
          hashtab_store(x, keys[static_cast<size_t>(k)], reinterpret_cast<t_object *>(intptr_t{t + 1}));
          if (k % 10 == 0) {  // others may delete these meanwhile
            hashtab_delete(x, keys[static_cast<size_t>(k)]);
            continue;
          }
          t_object *v = nullptr;
          // Only multiples of ten are ever deleted, so any other key must be found once this
          // thread has stored it.
          EXPECT_EQ(hashtab_lookup(x, keys[static_cast<size_t>(k)], &v), 0);
          EXPECT_NE(v, nullptr);
        }
    });
  for (auto &th : threads)
    th.join();
  t_qor_int count = 0;
  t_symbol **got = nullptr;
  hashtab_getkeys(x, &count, &got);
  std::vector<t_symbol *> sorted(got, got + count);
  // Sorting the symbol pointers brings equal ones together, so adjacent_find catches a key that
  // was stored twice.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a key stored twice";
  EXPECT_EQ(count, hashtab_getsize(x));
  // The 30 multiples of ten may be gone, but the other 270 keys, which no thread deletes, must all
  // be there.
  EXPECT_GE(count, kKeys - kKeys / 10);
  sysmem_freeptr(got);
  object_free(x);
}

}  // namespace
