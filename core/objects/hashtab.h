// The hash table: a map from pointer-sized keys (symbols in practice) to
// pointer-sized values, an odd number of slots each holding a linked list of
// entry objects. Ownership of the values follows the flags of core/linklist.h.
// Clients attached to a table hear "hashtab_entry_new", "hashtab_entry_free"
// and "hashtab_free" (data: the key) unless the silent bit is set.
#pragma once

#include "core/objects/linklist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct mclass;

// Slot count of a table made with 0 (or fewer) slots.
#define HASHTAB_DEFAULT_SLOTS 59

typedef struct hashtab {
  t_object ob;
  t_qor_int slotcount;  // always odd
  t_linklist **slots;     // slotcount lists, each null until the first store into it
  t_qor_int readonly;   // nonzero: every slot list is read-only
  t_qor_int flags;      // ownership flags applied to every entry
  void *reserved;         // the object extension's record; never read or freed here
} t_hashtab;

typedef struct hashtab_entry {
  t_object ob;
  t_symbol *key;
  t_object *value;
  t_qor_int flags;        // ownership flags of this entry
  struct hashtab *parent;   // the table that holds the entry
} t_hashtab_entry;

// Class set-up: makes the classes "hashtab" and "hashtab_entry" (they are
// registered by the object-system start-up). hashtab_new makes them on first use too.
QOR_API void hashtab_init(void);
QOR_API struct mclass *hashtab_class(void);
QOR_API struct mclass *hashtab_entry_class(void);

// Creation and teardown.
QOR_API t_hashtab *hashtab_new(t_qor_int slotcount);
QOR_API void hashtab_free(t_hashtab *x);      // class destructor
QOR_API t_qor_err hashtab_chuck(t_hashtab *x);  // frees the table, no value
QOR_API t_qor_err hashtab_clear(t_hashtab *x);  // frees every entry by ownership

// Storing.
QOR_API t_qor_err hashtab_store(t_hashtab *x, t_symbol *key, t_object *val);
QOR_API t_qor_err hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val, t_qor_int flags);
// A present key only takes the new value; the old one is left alone.
QOR_API t_qor_err hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val);

// Looking up.
QOR_API t_qor_err hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val);
QOR_API t_qor_err hashtab_lookupflags(t_hashtab *x, t_symbol *key, t_object **val, t_qor_int *flags);
QOR_API t_qor_err hashtab_lookupentry(t_hashtab *x, t_symbol *key, t_hashtab_entry **entry);
QOR_API t_qor_int hashtab_getkeyflags(t_hashtab *x, t_symbol *key);
QOR_API t_qor_err hashtab_keyflags(t_hashtab *x, t_symbol *key, t_qor_int flags);
QOR_API t_qor_int hashtab_getsize(t_hashtab *x);
// With *kc 0 or *kv null a new array is made (freed with sysmem_freeptr);
// otherwise at most *kc keys go into the caller's array.
QOR_API t_qor_err hashtab_getkeys(t_hashtab *x, t_qor_int *kc, t_symbol ***kv);

// Removing.
QOR_API t_qor_err hashtab_delete(t_hashtab *x, t_symbol *key);
QOR_API t_qor_err hashtab_chuckkey(t_hashtab *x, t_symbol *key);

// Walks, slot by slot and in storing order within a slot.
QOR_API t_qor_err hashtab_funall(t_hashtab *x, t_llfn fn, void *arg);        // fn(entry, arg)
QOR_API t_qor_err hashtab_objfunall(t_hashtab *x, t_llfn fn, void *arg);     // fn(value, arg)
QOR_API t_qor_err hashtab_methodall(t_hashtab *x, t_symbol *s, ...);
#define hashtab_methodall(...) hashtab_methodall(__VA_ARGS__, QOR_PAD_WORDS)
QOR_API t_qor_err hashtab_findfirst(t_hashtab *x, void **o, t_cmpfn test, void *arg);
// fn(entry, arg) on every entry in the order of cmp(entry a, entry b).
QOR_API t_qor_err hashtab_funall_sorted(t_hashtab *x, t_llfn fn, void *arg, t_cmpfn cmp);
QOR_API t_qor_err hashtab_merge_funall_sorted(t_hashtab *x, t_hashtab *y, t_llfn fn, void *arg,
                                              t_cmpfn cmp);
// Appends the values (or the entries) to list, made when null and the table
// has entries; a list made here holds them as references.
QOR_API t_linklist *hashtab_tolinklist(t_hashtab *x, t_linklist *list);
QOR_API t_linklist *hashtab_entriestolinklist(t_hashtab *x, t_linklist *list);

// Flags and state.
QOR_API t_qor_err hashtab_flags(t_hashtab *x, t_qor_int flags);
QOR_API t_qor_int hashtab_getflags(t_hashtab *x);
QOR_API t_qor_err hashtab_readonly(t_hashtab *x, t_qor_int onoff);
QOR_API t_qor_err hashtab_print(t_hashtab *x);

// Entries.
QOR_API void hashtab_entry_free(t_hashtab_entry *e);   // class destructor: disposes of the value
QOR_API void hashtab_entry_null(t_hashtab_entry *e);   // forgets the value without freeing it
QOR_API void *hashtab_entry_forward(t_hashtab_entry *e, t_symbol *s, ...);
#define hashtab_entry_forward(...) hashtab_entry_forward(__VA_ARGS__, QOR_PAD_WORDS)
QOR_API void hashtab_entry_objfun(t_hashtab_entry *e, t_llfn fn, void *arg);
// True when the entry's key is the given non-null symbol.
QOR_API t_qor_int entry_symcompare(t_hashtab_entry *e, t_symbol *s);

QOR_END_C
