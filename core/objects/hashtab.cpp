// The hash table. The table takes no lock of its own: each slot list takes
// its mutex (none when read-only) around the search and the change of one
// store or removal, and a slot list is installed with a compare-and-swap, so
// concurrent stores of different or equal keys never lose an entry.
#include "core/objects/hashtab.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/container_private.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

using qor_containers::as_method;
using qor_containers::dispose;
using qor_containers::is_object;
using qor_containers::list_lock;

namespace {

// Maps symbols to values through a fixed array of slots, each a linked list of entry objects that
// is made when a key first needs it. A key's address picks the slot, and the operations on one key
// then search that list under its lock; walks go slot by slot. An entry carries its own flags and
// a pointer to its table, and the flags of both together decide whether its value is freed and
// whether clients are notified. Notifications go out with no slot lock held by the caller.
std::atomic<t_class *> s_hashtab_class{nullptr};
std::atomic<t_class *> s_entry_class{nullptr};
std::recursive_mutex s_class_mutex;

t_symbol *s_entry_new;   // "hashtab_entry_new"
t_symbol *s_entry_free;  // "hashtab_entry_free"
t_symbol *s_table_free;  // "hashtab_free"

// Hashes the address, not the text: with 5 slots a key at address 4112 goes to slot 2, as 4112 = 5
// * 822 + 2. The order of a walk thus follows addresses and can differ from run to run. slotcount
// must stay as hashtab_new set it, or stored keys would no longer be found.
t_qor_int slot_index(const t_hashtab *x, const t_symbol *key) {
  auto k = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
  return static_cast<t_qor_int>(k % static_cast<uint32_t>(x->slotcount));
}

// The acquire load pairs with the exchange in slot_make: a thread that sees the list also sees it
// fully built. Null means that the slot has had no key since the table was made or last cleared.
t_linklist *slot_get(const t_hashtab *x, t_qor_int i) {
  return __atomic_load_n(&x->slots[i], __ATOMIC_ACQUIRE);
}

t_linklist *slot_for(const t_hashtab *x, const t_symbol *key) {
  return slot_get(x, slot_index(x, key));
}

// The key's slot list, made (read-only when the table is) when missing.
t_linklist *slot_make(t_hashtab *x, const t_symbol *key) {
  t_linklist **p = &x->slots[slot_index(x, key)];
  t_linklist *list = __atomic_load_n(p, __ATOMIC_ACQUIRE);
  if (list)
    return list;
  list = linklist_new();
  if (!list)
    return nullptr;
  // Set before the list is installed, since other threads may use it from that moment on.
  if (x->readonly)
    linklist_readonly(list, 1);
  t_linklist *expected = nullptr;
  // On failure the exchange writes the list it found into expected, which is how the other
  // thread's list is returned.
  if (!__atomic_compare_exchange_n(p, &expected, list, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    object_free(list);  // another thread installed one first
    return expected;
  }
  return list;
}

// Either side can silence a message: the flag on the table covers all its entries, the flag on an
// entry only that one.
bool silent(const t_hashtab *x, t_qor_int entryflags) {
  return ((x->flags | entryflags) & QOR_HOLD_SILENT) != 0;
}

void notify(t_hashtab *x, t_symbol *msg, t_qor_int entryflags, t_symbol *key) {
  if (!silent(x, entryflags))
    object_notify(x, msg, key);
}

// The entry class is marked unzeroed, so each field is set here. parent lets the entry's free
// method reach the table's flags later.
t_hashtab_entry *entry_new(t_hashtab *x, t_symbol *key, t_object *val, t_qor_int flags) {
  auto *e = static_cast<t_hashtab_entry *>(object_alloc(hashtab_entry_class()));
  if (!e)
    return nullptr;
  e->key = key;
  e->value = val;
  e->flags = flags;
  e->parent = x;
  return e;
}

t_hashtab_entry *entry_of(t_llelem *n) {
  return n ? static_cast<t_hashtab_entry *>(n->thing) : nullptr;
}

// Hands key's entry to use() under its slot's lock; -1 where there is none.
template <typename Use>
t_qor_err with_entry(t_hashtab *x, t_symbol *key, Use &&use) {
  if (!x || !x->slots)
    return -1;
  t_linklist *list = slot_for(x, key);
  if (!list)
    return -1;
  // The lock covers the search and use() together, so the entry cannot be removed between being
  // found and being read or changed.
  list_lock guard(list);
  t_hashtab_entry *e = entry_of(qor_containers::node_find_hashkey_locked(list, key));
  if (!e)
    return -1;
  use(e);
  return 0;
}

// What store does with a key that is already there: dispose_old takes the new flags and disposes
// of the old value, while value_only changes the value and nothing else. A new key is stored the
// same way in either case.
enum class replace { dispose_old, keep_old, value_only };

// Adds the key or replaces its value, and answers -1 with the new value untouched when no list or
// entry can be made.
t_qor_err store(t_hashtab *x, t_symbol *key, t_object *val, t_qor_int flags, replace mode) {
  if (!x || !x->slots)
    return -1;
  t_linklist *list = slot_make(x, key);
  if (!list)
    return -1;
  // The old value and its flags are carried out of the locked block, because disposing of an
  // object may run its free method, which should not happen under the slot's lock.
  t_object *old = nullptr;
  t_qor_int oldflags = 0;
  t_qor_int notifyflags = flags;
  bool replaced = false;
  {
    list_lock guard(list);
    if (t_hashtab_entry *e = entry_of(qor_containers::node_find_hashkey_locked(list, key))) {
      old = e->value;
      oldflags = e->flags;
      e->value = val;
      // The entry keeps its own flags here, so those and not the caller's decide whether the
      // message is sent.
      if (mode == replace::value_only)
        notifyflags = e->flags;
      else
        e->flags = flags;
      replaced = true;
    } else {
      t_hashtab_entry *fresh = entry_new(x, key, val, flags);
      if (!fresh)
        return -1;
      // The entry never got into the list. Its value is nulled before it is freed so that the
      // caller still owns val, and the lock is dropped first because freeing runs other code.
      if (!qor_containers::node_append_locked(list, fresh)) {
        guard.unlock();
        hashtab_entry_null(fresh);
        freeobject(&fresh->ob);
        return -1;
      }
    }
  }
  // Storing the value the key already holds must not free it.
  if (replaced && mode == replace::dispose_old && old != val)
    dispose(x->flags | oldflags, old);
  // Sent for a replacement as well as for a new key, and after the lock is gone, so a client may
  // use the table while it handles the message.
  notify(x, s_entry_new, notifyflags, key);
  return 0;
}

// Removes the key's entry; the value is freed by the entry's destructor
// unless keep_value.
t_qor_err remove_key(t_hashtab *x, t_symbol *key, bool keep_value) {
  // Works in two locked passes with the notification between them: the first finds the entry's
  // flags, the second takes the entry out.
  if (!x || !x->slots)
    return -1;
  t_linklist *list = slot_for(x, key);
  if (!list)
    return -1;
  t_qor_int flags;
  {
    list_lock guard(list);
    t_hashtab_entry *e = entry_of(qor_containers::node_find_hashkey_locked(list, key));
    if (!e)
      return -1;
    flags = e->flags;
  }
  // Clients hear of the removal while the entry is still there.
  notify(x, s_entry_free, flags, key);
  // The key is searched again because a client or another thread may have removed it since the
  // first pass; the pointer from that pass must not be used. In that case the answer is -1
  // although the message was sent.
  list_lock guard(list);
  t_llelem *n = qor_containers::node_find_hashkey_locked(list, key);
  if (!n)
    return -1;
  t_hashtab_entry *e = entry_of(n);
  // The answer says whether the node is to be freed here; when it is false, the node must be left
  // alone.
  bool free_node = qor_containers::node_retire_locked(list, n);
  guard.unlock();
  if (free_node)
    sysmem_freeptr(n);
  if (keep_value)
    hashtab_entry_null(e);
  // Runs hashtab_entry_free, which disposes of the value by the flags. With keep_value the entry
  // holds null by now, so the value survives.
  freeobject(&e->ob);
  return 0;
}

// Frees every slot list (entries and, by the flags, their values).
void free_slots(t_hashtab *x) {
  for (t_qor_int i = 0; i < x->slotcount; i++) {
    // Taking the list out in one exchange means that two threads clearing at once cannot free the
    // same list, and that a later store finds null and makes a new one.
    t_linklist *list = __atomic_exchange_n(&x->slots[i], nullptr, __ATOMIC_ACQ_REL);
    if (list)
      object_free(list);
  }
}

t_qor_int append_to(void *item, void *list) {
  linklist_append(static_cast<t_linklist *>(list), item);
  return 0;
}

t_qor_int append_value_to(void *entry, void *list) {
  linklist_append(static_cast<t_linklist *>(list), static_cast<t_hashtab_entry *>(entry)->value);
  return 0;
}

// Walks every slot with fn(entry, arg) and appends to list (made when null
// and the table has entries).
t_linklist *collect(t_hashtab *x, t_linklist *list, t_llfn fn) {
  // A list passed in comes back as it was when the table is null or has no slots, which lets calls
  // be chained over several tables. Without a list, an empty table gives null, not an empty list.
  if (!x || !x->slots)
    return list;
  if (!list) {
    if (hashtab_getsize(x) == 0)
      return nullptr;
    list = linklist_new();
    if (!list)
      return nullptr;
    linklist_flags(list, QOR_HOLD_REF);  // the table keeps ownership
  }
  hashtab_funall(x, fn, list);
  return list;
}

// Lets a test written for values run over a slot list, whose items are entries: test_value unwraps
// the entry and passes the value on.
struct value_test {
  t_cmpfn test;
  void *arg;
};

t_qor_int test_value(void *entry, void *ctx) {
  auto *t = static_cast<value_test *>(ctx);
  return t->test(static_cast<t_hashtab_entry *>(entry)->value, t->arg);
}

// The words of a variable argument list, stored once so that each entry's value can be sent the
// same message.
struct forward_args {
  t_symbol *s;
  void *w[16];
};

t_qor_int forward_one(void *entry, void *ctx) {
  auto *f = static_cast<forward_args *>(ctx);
  hashtab_entry_forward(static_cast<t_hashtab_entry *>(entry), f->s, QOR_CONTAINER_SPREAD16(f->w));
  return 0;
}

struct objfun_args {
  t_llfn fn;
  void *arg;
};

t_qor_int objfun_one(void *entry, void *ctx) {
  auto *f = static_cast<objfun_args *>(ctx);
  hashtab_entry_objfun(static_cast<t_hashtab_entry *>(entry), f->fn, f->arg);
  return 0;
}

void make_classes() {
  // The symbols come first: the code that stores and frees entries uses them as soon as a table
  // exists.
  s_entry_new = gensym("hashtab_entry_new");
  s_entry_free = gensym("hashtab_entry_free");
  s_table_free = gensym("hashtab_free");

  t_class *c = class_new("hashtab", as_method(hashtab_new), as_method(hashtab_free), (t_qor_int)sizeof(t_hashtab),
                         nullptr, A_DEFINT, 0);
  t_class *ec = class_new("hashtab_entry", nullptr, as_method(hashtab_entry_free),
                          (t_qor_int)sizeof(t_hashtab_entry), nullptr, 0);
  // Nothing is published when either class is missing, so both class accessors go on giving null.
  if (!c || !ec)
    return;
  // Objects of these classes start with unset fields, which is why hashtab_new and entry_new
  // assign every one, zeros included. A new field must be set there too.
  c->c_flags |= QOR_CLASS_UNZEROED;
  ec->c_flags |= QOR_CLASS_UNZEROED;
  // Published before the methods are added: adding them may make tables.
  s_entry_class.store(ec, std::memory_order_release);
  // Stored after the entry class on purpose: hashtab_init tests only this pointer, so a thread
  // that sees it set must find the entry class ready as well.
  s_hashtab_class.store(c, std::memory_order_release);

  struct {
    method fn;
    const char *name;
  } const messages[] = {
      {as_method(method_true), "class_hashtab"},
      {as_method(hashtab_store), "store"},
      {as_method(hashtab_lookup), "lookup"},
      {as_method(hashtab_delete), "delete"},
      {as_method(hashtab_clear), "clear"},
      {as_method(hashtab_chuckkey), "chuckkey"},
      {as_method(hashtab_chuck), "chuck"},
      {as_method(hashtab_getsize), "getsize"},
      {as_method(hashtab_print), "print"},
      {as_method(hashtab_findfirst), "findfirst"},
      {as_method(hashtab_methodall), "methodall"},
      {as_method(hashtab_funall), "funall"},
      {as_method(hashtab_funall_sorted), "funall_sorted"},
      {as_method(hashtab_objfunall), "objfunall"},
      {as_method(hashtab_getkeys), "getkeys"},
      {as_method(hashtab_readonly), "readonly"},
      {as_method(hashtab_flags), "flags"},
      {as_method(hashtab_getflags), "getflags"},
      {as_method(hashtab_storeflags), "storeflags"},
      {as_method(hashtab_lookupflags), "lookupflags"},
      {as_method(hashtab_lookupentry), "lookupentry"},
      {as_method(hashtab_keyflags), "keyflags"},
      {as_method(hashtab_getkeyflags), "getkeyflags"},
      {as_method(hashtab_tolinklist), "tolinklist"},
  };
  for (const auto &m : messages)
    class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_addmethod(ec, as_method(hashtab_entry_forward), "forward", A_CANT, 0);
  class_addmethod(ec, as_method(hashtab_entry_objfun), "objfun", A_CANT, 0);
}

}  // namespace

// ---- Classes ----------------------------------------------------------------

void hashtab_init(void) {
  if (s_hashtab_class.load(std::memory_order_acquire))
    return;
  // Slots are linked lists, so that class has to be there before the first table.
  linklist_init();
  qor_containers::make_class_once(s_hashtab_class, s_class_mutex, make_classes);
}

t_class *hashtab_class(void) {
  hashtab_init();
  return s_hashtab_class.load(std::memory_order_acquire);
}

t_class *hashtab_entry_class(void) {
  hashtab_init();
  return s_entry_class.load(std::memory_order_acquire);
}

// ---- Creation and teardown ------------------------------------------------

t_hashtab *hashtab_new(t_qor_int slotcount) {
  auto *x = static_cast<t_hashtab *>(object_alloc(hashtab_class()));
  if (!x)
    return nullptr;
  // An even count is raised by one, 16 becoming 17. Symbol addresses are aligned, and with 16
  // slots keys at multiples of 16 would all fall into slot 0; an odd count spreads them.
  if (slotcount <= 0)
    slotcount = HASHTAB_DEFAULT_SLOTS;
  else if (!(slotcount & 1))
    slotcount++;
  x->slotcount = slotcount;
  x->readonly = 0;
  x->flags = 0;
  x->reserved = nullptr;
  x->slots = reinterpret_cast<t_linklist **>(
      sysmem_newptrclear(static_cast<t_qor_size>(slotcount) * sizeof(t_linklist *)));
  if (!x->slots) {
    x->flags = QOR_HOLD_SILENT;  // half made: nobody to tell
    object_free(x);
    return nullptr;
  }
  return x;
}

// The null slots pointer marks a table as torn down: the other functions test it, and a second
// call returns at once. Clients are told last, when the table already counts as empty.
void hashtab_free(t_hashtab *x) {
  if (!x || !x->slots)
    return;
  free_slots(x);
  sysmem_freeptr(x->slots);
  x->slots = nullptr;
  notify(x, s_table_free, 0, nullptr);
}

t_qor_err hashtab_chuck(t_hashtab *x) {
  if (!x)
    return -1;
  if (x->slots) {
    // With every value nulled first, freeing the table frees the entries but leaves the values to
    // whoever else holds them.
    hashtab_funall(x, [](void *e, void *) -> t_qor_int {
      hashtab_entry_null(static_cast<t_hashtab_entry *>(e));
      return 0;
    }, nullptr);
  }
  notify(x, s_table_free, 0, nullptr);
  object_free(x);
  return 0;
}

t_qor_err hashtab_clear(t_hashtab *x) {
  if (!x || !x->slots)
    return -1;
  // The slot array stays, so the table can be filled again at once. Clients get one message for
  // the whole table, not one for each entry.
  free_slots(x);
  notify(x, s_table_free, 0, nullptr);
  return 0;
}

// ---- Storing ----------------------------------------------------------------

t_qor_err hashtab_store(t_hashtab *x, t_symbol *key, t_object *val) {
  // Storing over a key also resets that entry's flags to 0, so flags given earlier through
  // hashtab_storeflags are lost.
  return store(x, key, val, 0, replace::dispose_old);
}

t_qor_err hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val, t_qor_int flags) {
  return store(x, key, val, flags, replace::dispose_old);
}

// Replaces a value without disposing of the old one, which the caller must still hold or have
// dealt with. An existing entry keeps its flags; a new one gets 0.
t_qor_err hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val) {
  return store(x, key, val, 0, replace::value_only);
}

// ---- Looking up -----------------------------------------------------------

t_qor_err hashtab_lookupentry(t_hashtab *x, t_symbol *key, t_hashtab_entry **entry) {
  if (!entry)
    return -1;
  *entry = nullptr;
  // The entry still belongs to the table and is freed when its key is removed or the table is
  // cleared.
  return with_entry(x, key, [entry](t_hashtab_entry *e) { *entry = e; });
}

// A stored null and a missing key both leave *val null; only the result, 0 or -1, tells them
// apart.
t_qor_err hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val) {
  if (!val)
    return -1;
  *val = nullptr;
  return with_entry(x, key, [val](t_hashtab_entry *e) { *val = e->value; });
}

t_qor_err hashtab_lookupflags(t_hashtab *x, t_symbol *key, t_object **val, t_qor_int *flags) {
  if (val)
    *val = nullptr;
  if (flags)
    *flags = 0;
  if (!val || !flags)
    return -1;
  return with_entry(x, key, [val, flags](t_hashtab_entry *e) {
    *val = e->value;
    *flags = e->flags;
  });
}

// The locals need no start values: hashtab_lookupflags sets both to zero before it searches, so a
// missing key gives 0.
t_qor_int hashtab_getkeyflags(t_hashtab *x, t_symbol *key) {
  t_object *val;
  t_qor_int flags;
  hashtab_lookupflags(x, key, &val, &flags);
  return flags;
}

// The new flags also decide how the value already stored is disposed of later.
t_qor_err hashtab_keyflags(t_hashtab *x, t_symbol *key, t_qor_int flags) {
  return with_entry(x, key, [flags](t_hashtab_entry *e) { e->flags = flags; });
}

// Adds up the slots one at a time with no lock over the whole table, so the sum is a snapshot that
// stores in other threads may overtake.
t_qor_int hashtab_getsize(t_hashtab *x) {
  if (!x || !x->slots)
    return 0;
  t_qor_int size = 0;
  for (t_qor_int i = 0; i < x->slotcount; i++)
    size += linklist_getsize(slot_get(x, i));
  return size;
}

t_qor_err hashtab_getkeys(t_hashtab *x, t_qor_int *kc, t_symbol ***kv) {
  // The result is 0 on every path, a failed allocation included: callers must look at *kc to learn
  // whether they got keys.
  if (!kc || !kv)
    return 0;
  t_qor_int size = hashtab_getsize(x);
  if (size == 0) {
    *kc = 0;
    *kv = nullptr;
    return 0;
  }
  // On entry *kc and *kv may describe the caller's own array, which then receives at most *kc
  // keys: room for 4 out of 10 keys gives 4. Otherwise an array is allocated here and passes to
  // the caller. For an empty table *kv has been set to null even if an array was passed in.
  t_qor_int room = *kc;
  t_symbol **keys = *kv;
  if (room <= 0 || !keys) {
    room = size;
    keys = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_qor_size>(size) * sizeof(t_symbol *)));
    if (!keys) {
      *kc = 0;
      *kv = nullptr;
      return 0;
    }
  }
  t_qor_int written = 0;
  // Bounded by room as well as by the slots, since keys added after the count would otherwise run
  // past the end of the array.
  for (t_qor_int i = 0; i < x->slotcount && written < room; i++) {
    t_linklist *list = slot_get(x, i);
    if (!list)
      continue;
    list_lock guard(list);
    for (t_llelem *n = list->head; n && written < room; n = n->next)
      keys[written++] = entry_of(n)->key;
  }
  *kc = written;
  *kv = keys;
  return 0;
}

// ---- Removing ---------------------------------------------------------------

t_qor_err hashtab_delete(t_hashtab *x, t_symbol *key) {
  return remove_key(x, key, false);
}

t_qor_err hashtab_chuckkey(t_hashtab *x, t_symbol *key) {
  // The entry goes but the value is not freed; it is the caller's from here on.
  return remove_key(x, key, true);
}

// ---- Walking ----------------------------------------------------------------

t_qor_err hashtab_funall(t_hashtab *x, t_llfn fn, void *arg) {
  // fn gets the entries, not their values; hashtab_objfunall is the walk that passes on the
  // values.
  if (!x || !x->slots || !fn)
    return 0;
  for (t_qor_int i = 0; i < x->slotcount; i++)
    linklist_funall(slot_get(x, i), fn, arg);
  return 0;
}

// Calls fn with each value that is an object and skips the others.
t_qor_err hashtab_objfunall(t_hashtab *x, t_llfn fn, void *arg) {
  objfun_args a{fn, arg};
  if (fn)
    hashtab_funall(x, objfun_one, &a);
  return 0;
}

t_qor_err (hashtab_methodall)(t_hashtab *x, t_symbol *s, ...) {
  if (!x || !s)
    return 0;
  forward_args a;
  a.s = s;
  // The arguments are read once, here, because a variable argument list cannot be read again for
  // each entry.
  QOR_CONTAINER_WORDS16(s, a.w);
  hashtab_funall(x, forward_one, &a);
  return 0;
}

// "First" means first in slot order, which has nothing to do with the order of storing. The test
// sees values, and *o receives the value, not its entry.
t_qor_err hashtab_findfirst(t_hashtab *x, void **o, t_cmpfn test, void *arg) {
  if (!o)
    return -1;
  *o = nullptr;
  if (!x || !x->slots || !test)
    return -1;
  value_test t{test, arg};
  for (t_qor_int i = 0; i < x->slotcount; i++) {
    void *entry = nullptr;
    if (linklist_findfirst(slot_get(x, i), &entry, test_value, &t) >= 0 && entry) {
      *o = static_cast<t_hashtab_entry *>(entry)->value;
      return 0;
    }
  }
  return -1;
}

t_linklist *hashtab_entriestolinklist(t_hashtab *x, t_linklist *list) {
  return collect(x, list, append_to);
}

t_linklist *hashtab_tolinklist(t_hashtab *x, t_linklist *list) {
  return collect(x, list, append_value_to);
}

// Sorts the entries of both tables together, so cmp and fn receive entries, and a key present in
// both tables is visited twice. Either table may be null or empty.
t_qor_err hashtab_merge_funall_sorted(t_hashtab *x, t_hashtab *y, t_llfn fn, void *arg, t_cmpfn cmp) {
  if (!fn)
    return 0;
  t_linklist *list = hashtab_entriestolinklist(x, nullptr);
  list = hashtab_entriestolinklist(y, list);
  if (!list)
    return 0;
  linklist_sort(list, cmp);
  linklist_funall(list, fn, arg);
  // Discards only the temporary list: the entries in it still belong to their tables.
  linklist_chuck(list);
  return 0;
}

t_qor_err hashtab_funall_sorted(t_hashtab *x, t_llfn fn, void *arg, t_cmpfn cmp) {
  return hashtab_merge_funall_sorted(x, nullptr, fn, arg, cmp);
}

// ---- Flags and state --------------------------------------------------------

t_qor_err hashtab_flags(t_hashtab *x, t_qor_int flags) {
  if (!x)
    return -1;
  // Applies to entries already stored too, because the table's flags are combined with an entry's
  // own when they are needed, not when it is stored.
  x->flags = flags;
  return 0;
}

t_qor_int hashtab_getflags(t_hashtab *x) {
  return x ? x->flags : 0;
}

t_qor_err hashtab_readonly(t_hashtab *x, t_qor_int onoff) {
  if (!x)
    return -1;
  // The table keeps the setting as well as passing it on, so that lists made later by slot_make
  // receive it.
  x->readonly = onoff;
  if (x->slots)
    for (t_qor_int i = 0; i < x->slotcount; i++)
      linklist_readonly(slot_get(x, i), onoff);
  return 0;
}

t_qor_err hashtab_print(t_hashtab *x) {
  if (!x || !x->slots)
    return -1;
  // Slots holding 3, 0 and 1 entries give total 4, used 2, most 3 and an average of 2.0; empty
  // slots do not lower the average.
  t_qor_int total = 0, used = 0, most = 0;
  for (t_qor_int i = 0; i < x->slotcount; i++) {
    t_qor_int n = linklist_getsize(slot_get(x, i));
    if (n <= 0)
      continue;
    post("slot[%d] contains %d entries", (int)i, (int)n);
    total += n;
    used++;
    if (n > most)
      most = n;
  }
  post("total size is %d entries", (int)total);
  post("using %d out of %d slots", (int)used, (int)x->slotcount);
  post("average entries per non-empty slot is %f", used ? (double)total / (double)used : 0.0);
  post("maximum entries in a slot is %d", (int)most);
  return 0;
}

// ---- Entries ----------------------------------------------------------------

void hashtab_entry_free(t_hashtab_entry *e) {
  if (!e)
    return;
  // The table's flags are read at this moment, so the table must outlive its entries. An entry
  // without a parent goes by its own flags.
  t_qor_int flags = e->flags | (e->parent ? e->parent->flags : 0);
  dispose(flags, e->value);
  e->value = nullptr;
  e->flags = 0;
  e->parent = nullptr;
}

// Called before an entry is freed when its value must live on.
void hashtab_entry_null(t_hashtab_entry *e) {
  if (e)
    e->value = nullptr;
}

void *(hashtab_entry_forward)(t_hashtab_entry *e, t_symbol *s, ...) {
  if (!e || !s || !is_object(e->value))
    return nullptr;
  t_qor_int flags = e->flags | (e->parent ? e->parent->flags : 0);
  // Values marked as plain data or memory are not objects and cannot take a message.
  if (flags & (QOR_HOLD_DATA | QOR_HOLD_MEMORY))
    return nullptr;
  void *w[16];
  QOR_CONTAINER_WORDS16(s, w);
  return object_method(e->value, s, QOR_CONTAINER_SPREAD16(w));
}

void hashtab_entry_objfun(t_hashtab_entry *e, t_llfn fn, void *arg) {
  if (e && fn && is_object(e->value))
    fn(e->value, arg);
}

// Compares symbols by pointer, which is enough because equal names share one symbol. Gives 1 for a
// match, and 0 when either argument is null.
t_qor_int entry_symcompare(t_hashtab_entry *e, t_symbol *s) {
  return e && s && e->key == s;
}
