// Shared internals of the object-extension files.
#pragma once

#include "core/objects/class.h"
#include "core/runtime/critical.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/qor_types.h"

// Holds the global critical region for a scope.
struct region_guard {
  region_guard() { critical_enter(CRITICAL_GLOBAL); }
  ~region_guard() { critical_exit(CRITICAL_GLOBAL); }
  region_guard(const region_guard &) = delete;
  region_guard &operator=(const region_guard &) = delete;
};

// Symbols used across the extension code, interned once on first use.
struct obex_symbols {
  t_symbol *attributes, *patcher, *box, *time, *scheduler, *dumpout;
  t_symbol *nobox, *box_ns, *glimra, *question, *notify, *newcopy;
  t_symbol *free, *subscribe_attach, *subscribe_detach;
};
const obex_symbols &obex_sym();

// The kernel debug flag (verbose registration traces). Off until the debug
// counters switch it.
bool obex_kernel_debug();

// Table owned by the registry code, silent (nobody attaches to it).
t_hashtab *obex_table_new(t_qor_int slots, t_qor_int flags);

// The name table of a namespace, made when missing and make is set.
t_hashtab *reg_namespace_table(t_symbol *name_space, bool make);

// Where an object is registered, from its extension record or else from the
// pointer map. Returns the registration record or null.
t_reg_object *reg_lookup_byptr(t_object *x, t_symbol **name_space, t_symbol **name);

// Detaches every client from a registration record and clears the object's
// registration fields and pointer-map entry. Caller holds the global region.
void reg_record_dissolve(t_reg_object *reg, t_symbol *name_space);

// Classes of the registration records (made by reg_object_init).
t_class *reg_object_class();
t_class *reg_object_pmap_class();
t_class *reg_object_subscription_entry_class();
t_class *reg_object_subscriber_class();

// The subscribers of a name, snapshot for attaching at registration.
void reg_subscriptions_attach(t_symbol *name_space, t_symbol *name, t_object *x);

// Server list of a client: add or remove one registered object.
void obex_servers_add(t_object *client, t_object *server);
void obex_servers_remove(t_object *client, t_object *server);

// Calls one client's notify method (cached in its extension record).
void obex_notify_client(t_object *client, t_symbol *sender_name, t_symbol *msg, t_object *sender,
                        void *data);

// Flags of a record, read atomically (0 for null).
inline t_qor_uint obex_flags_get(const t_obex_record *r) {
  return r ? __atomic_load_n(&r->flags, __ATOMIC_ACQUIRE) : 0;
}
void obex_flags_change(t_obex_record *r, t_qor_uint bit, bool on);

// Number of registered objects that have no extension record (their clients
// are then found through the pointer map).
extern int32_t g_obex_bare_registered;

// False when the object whose record this is (null: it has none) is surely
// not registered: its record says so, or it has no record and no object
// without one is registered. Needs no lock.
inline bool obex_record_maybe_registered(const t_obex_record *r) {
  return r ? (obex_flags_get(r) & OBEX_FLAG_REGISTERED) != 0
           : __atomic_load_n(&g_obex_bare_registered, __ATOMIC_SEQ_CST) > 0;
}
inline bool obex_maybe_registered(t_object *x) { return obex_record_maybe_registered(object_obex_record(x)); }

// False when unregistering the object at its free would do nothing: it is
// surely not registered and does not receive its own notices.
inline bool obex_maybe_unregister(const t_obex_record *record) {
  return obex_record_maybe_registered(record) || (obex_flags_get(record) & OBEX_FLAG_SELFATTACHED) != 0;
}
