// Object extensions, registration by name, attachment and notification.
//
// An object's extension is a small hash table of per-object values (instance
// attributes, "#P", "#B", "#S", "dumpout", ...) whose reserved pointer holds a
// record of fast fields (flags, registered name and namespace, cached notify
// method, reference count, servers). It lives at the class's extension offset
// or, for classes without one, in an obex_container hung in the first-inlet
// slot.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct hashtab;
struct linklist;

// Flags of the extension record.
enum e_obex_flags {
  OBEX_FLAG_SELFATTACHED = 0x1,  // receives its own notifications
  OBEX_FLAG_REGISTERED = 0x2,
  OBEX_FLAG_HASCLIENTS = 0x4
};

// Value of the cached notify slot before it has been looked up.
#define OBEX_NOTIFY_UNKNOWN ((method)(intptr_t)74)

// Fast fields of an extension, kept in the table's reserved pointer.
typedef struct obex_record {
  t_qor_uint flags;
  t_symbol *ns;                 // registered namespace or null
  t_symbol *name;               // registered name or null
  method notify;                // OBEX_NOTIFY_UNKNOWN, null (none) or the method
  struct hashtab *attributes;   // copy of "attributes"
  t_object *patcher;            // "#P"
  t_object *box;                // "#B"
  void *time;                   // copy of "time"
  volatile int32_t refcount;    // changed only through obex_record_refcount_add
  t_object *scheduler;          // "#S"
  t_qor_int servercount;      // registered objects this one is attached to
  void *servers;                // count 1: that object; 2 or more: a linklist
} t_obex_record;

// Inlet-shaped holder of the extension of an object whose class has no
// extension offset. Its layout is that of an inlet (small header, to, owner,
// type, method, next, incoming, flags, obex), so inlet code reads `obex` the
// same way from a real first inlet.
typedef struct obex_container {
  struct messlist *o_messlist;  // small header: message list, validity word
  t_qor_uint o_magic;
  t_object *to;
  t_object *owner;              // the object whose extension this holds
  t_symbol *type;
  method fn;
  void *next;
  void *incoming;
  char flags;
  struct hashtab *obex;         // the extension
} t_obex_container;

// --- Extensions ---------------------------------------------------------
QOR_API struct hashtab *obex_new(void);                 // 7 slots, record made
QOR_API void obex_free(struct hashtab *extension);
QOR_API t_obex_record *obex_record_get(struct hashtab *extension);
// Atomic add with a full barrier; answers the new count (0 for null).
QOR_API int32_t obex_record_refcount_add(t_obex_record *record, int32_t delta);

QOR_API struct hashtab *object_obex_get(t_object *o);
QOR_API t_qor_err object_obex_set(t_object *o, struct hashtab *extension);
QOR_API struct hashtab *object_obex_enforce(t_object *o);
QOR_API struct hashtab *object_obex_get_sneaky(t_object *o);
// The record of an object's extension, or null; never makes one.
QOR_API t_obex_record *object_obex_record(t_object *o);

QOR_API t_qor_err object_obex_lookup(t_object *o, t_symbol *key, t_object **value);
QOR_API t_qor_err object_obex_store(void *o, t_symbol *key, t_object *value);
QOR_API t_qor_err object_obex_storeflags(void *o, t_symbol *key, t_object *value,
                                 t_qor_int flags);
QOR_API t_qor_err object_obex_chuck(t_object *o, t_symbol *key);
QOR_API void object_obex_free(t_object *o);
QOR_API t_qor_err object_obex_dumpout(t_object *o, t_symbol *selector, t_qor_int count,
                              t_atom *atoms);
QOR_API void object_obex_quickref(void *o, t_qor_int *count, t_symbol **names);

QOR_API t_qor_int object_obex_registered_get(t_object *o);
QOR_API void object_obex_registered_set(t_object *o, t_qor_int flag);
QOR_API void object_obex_has_clients_set(t_object *o, t_qor_int flag);
QOR_API t_qor_err object_obex_autostimulate_set(t_object *o, t_qor_int flag);

// The class of extension containers ("nobox", small header).
QOR_API struct mclass *obex_container_class(void);

// --- Registration -------------------------------------------------------
// Answers the object now registered under the name: x, an object of the same
// class that already held the name (with one more hold on it), or null. x is
// never freed here: when the answer is another object, x stays the caller's.
QOR_API void *object_register(t_symbol *name_space, t_symbol *s, void *x);
QOR_API t_symbol *object_register_unique(t_symbol *name_space, t_symbol *s, void *x);
// Takes one registration away (all of them once x has no holder left);
// -1 while the name stays registered.
QOR_API t_qor_err object_unregister(void *x);
QOR_API void *object_findregistered(t_symbol *name_space, t_symbol *s);
QOR_API t_qor_err object_findregisteredbyptr(t_symbol **name_space, t_symbol **s,
                                     void *x);
QOR_API t_qor_err object_register_getnames(t_symbol *name_space, t_qor_int *count,
                                   t_symbol ***names);
QOR_API struct hashtab *reg_object_namespace_lookup(t_symbol *name_space);
QOR_API t_qor_err reg_object_namespace_delete(t_symbol *name_space);
QOR_API t_qor_err reg_object_namespace_chuck(t_symbol *name_space);

// Registration record and its companions (objects of "nobox" classes).
typedef struct reg_object {
  t_object r_ob;
  t_symbol *name;
  t_object *object;
  t_qor_int refcount;
  struct hashtab *clients;      // client -> client; null before first attach
} t_reg_object;

typedef struct reg_object_pmap {
  t_object p_ob;
  t_object *object;
  t_symbol *name;
  t_symbol *ns;
} t_reg_object_pmap;

typedef struct reg_object_subscription_entry {
  t_object e_ob;
  t_symbol *ns;
  t_symbol *name;
  struct hashtab *subscribers;  // client -> t_reg_object_subscriber
} t_reg_object_subscription_entry;

typedef struct reg_object_subscriber {
  t_object s_ob;
  t_symbol *ns;
  t_symbol *name;
  t_symbol *classname;          // null or "?" matches any class
  t_object *client;
} t_reg_object_subscriber;

QOR_API t_reg_object *reg_object_findbyptr(t_object *x);
QOR_API t_qor_int reg_object_symcompare(t_reg_object *record, t_symbol *name);
QOR_API t_qor_int reg_object_obcompare(t_reg_object *record, t_object *x);
QOR_API void reg_object_subscriber_detach(t_reg_object_subscriber *subscriber,
                                  t_reg_object *record);
// Makes the registration classes and the registries; run by obex_init.
QOR_API t_qor_err reg_object_init(void);

// --- Attachment ---------------------------------------------------------
QOR_API void *object_attach(t_symbol *name_space, t_symbol *s, void *client);
QOR_API t_qor_err object_attach_byptr(void *client, void *x);
QOR_API t_qor_err object_attach_byptr_register(void *client, void *x,
                                       t_symbol *name_space);
QOR_API t_qor_err object_detach(t_symbol *name_space, t_symbol *s, void *client);
QOR_API t_qor_err object_detach_byptr(void *client, void *x);
QOR_API void *object_subscribe(t_symbol *name_space, t_symbol *s, t_symbol *classname,
                       void *client);
QOR_API t_qor_err object_unsubscribe(t_symbol *name_space, t_symbol *s,
                             t_symbol *classname, void *client);

// --- Notification -------------------------------------------------------
// A client's notify method: notify(client, sender name, message, sender, data).
typedef t_qor_err (*obex_notify_method)(void *client, t_symbol *sender_name,
                                        t_symbol *msg, void *sender,
                                        void *data);
QOR_API t_qor_err object_notify(void *x, t_symbol *msg, void *data);
QOR_API t_qor_err object_notify_specific(void *x, t_symbol *msg, void *data,
                                 void *client);

QOR_END_C
