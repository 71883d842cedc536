// Registration of objects by name in namespaces, the registration records
// and the pointer map.
//
// Two counts: the registration record counts the registrations of the name,
// the extension's reference count counts the holders of the object. A call of
// object_register that hands out an object already registered adds one to
// both (a new holder that registered); object_unregister takes one
// registration away; object_free takes one holder away, and when the last
// holder is gone the name goes with it, so both counts reach zero together.
#include <stdio.h>
#include <string.h>

#include "core/runtime/console.h"
#include "core/runtime/critical.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/obex_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// Files objects under a namespace and a name, and finds them again by name through the namespace's
// table or by address through the pointer map. object_register fills the registration record, the
// object's extension record and the map inside the global region, then attaches waiting
// subscribers. object_unregister and the removal of a whole namespace both end in
// reg_record_dissolve, which clears the same places again. These places must change together,
// since a look-up by address follows the map to a name and accepts the record there only if it
// points back to the object.
int32_t g_obex_bare_registered = 0;

namespace {

// Runs when a record is deleted from its name table. reg_record_dissolve has by then emptied the
// clients table but left the table itself to be released here.
void reg_object_free(t_reg_object *x) {
  region_guard g;
  if (x->clients) {
    hashtab_chuck(x->clients);  // the clients belong to others
    x->clients = nullptr;
  }
}

// Freed, not chucked as the clients table is, because the subscriber records belong to this table
// and go with it.
void reg_object_subscription_entry_free(t_reg_object_subscription_entry *x) {
  if (x->subscribers) object_free(x->subscribers);
  x->subscribers = nullptr;
}

t_class *record_class(const char *name, method freefun, size_t size) {
  return class_new(name, nullptr, freefun, (t_qor_int)size, nullptr, 0);
}

t_qor_int namespace_slots(t_symbol *name_space) {
  const obex_symbols &s = obex_sym();
  if (name_space == s.box_ns || name_space == s.nobox || name_space == s.glimra) return 1999;
  return 0;
}

t_reg_object *lookup_name(t_hashtab *table, t_symbol *name) {
  t_object *v = nullptr;
  if (!table || !name) return nullptr;
  hashtab_lookup(table, name, &v);
  return (t_reg_object *)v;
}

}  // namespace

// The class is made on the first call, and the language guarantees that racing threads initialise
// the static only once. A failed creation is kept too: later calls then answer null again.
t_class *reg_object_class() {
  static t_class *const c = record_class("reg_object", QOR_METHOD(reg_object_free), sizeof(t_reg_object));
  return c;
}

t_class *reg_object_pmap_class() {
  static t_class *const c = record_class("reg_object_pmap", nullptr, sizeof(t_reg_object_pmap));
  return c;
}

t_class *reg_object_subscription_entry_class() {
  static t_class *const c =
      record_class("reg_object_subscription_entry", QOR_METHOD(reg_object_subscription_entry_free),
                   sizeof(t_reg_object_subscription_entry));
  return c;
}

t_class *reg_object_subscriber_class() {
  static t_class *const c =
      record_class("reg_object_subscriber", nullptr, sizeof(t_reg_object_subscriber));
  return c;
}

// Needs the class namespace, so obex_init calls it after that registry exists. A class that could
// not be made is skipped and reported in the result, while the others are still registered.
t_qor_err reg_object_init(void) {
  t_symbol *nobox = obex_sym().nobox;
  t_class *classes[] = {reg_object_class(), reg_object_pmap_class(),
                        reg_object_subscription_entry_class(), reg_object_subscriber_class(),
                        obex_container_class()};
  t_qor_err result = QOR_ERR_NONE;
  for (t_class *c : classes) {
    if (!c) {
      result = QOR_ERR_GENERIC;
      continue;
    }
    class_register(nobox, c);
  }
  gensym("subscribe_attach");
  gensym("subscribe_detach");
  return result;
}

// ---------------------------------------------------------------------------
// Namespaces and look-ups.

t_hashtab *reg_namespace_table(t_symbol *name_space, bool make) {
  t_hashtab *registry = obex_reg_namespace();
  if (!registry || !name_space) return nullptr;
  t_object *v = nullptr;
  hashtab_lookup(registry, name_space, &v);
  if (v || !make) return (t_hashtab *)v;
  region_guard g;
  // Looked up again inside the region: two threads may both have missed the table above, and
  // without this the second would store a new table over the first one's.
  hashtab_lookup(registry, name_space, &v);
  if (!v) {
    v = (t_object *)obex_table_new(namespace_slots(name_space), 0);
    if (v) hashtab_store(registry, name_space, v);
  }
  return (t_hashtab *)v;
}

t_reg_object *reg_lookup_byptr(t_object *x, t_symbol **name_space, t_symbol **name) {
  t_hashtab *pointermap = obex_reg_pointermap();
  if (!x || !pointermap) return nullptr;
  // A check without the lock, so that asking about an object that is surely not registered never
  // enters the region.
  if (!obex_maybe_registered(x)) return nullptr;
  region_guard g;
  t_object *v = nullptr;
  hashtab_lookup(pointermap, (t_symbol *)x, &v);
  t_reg_object_pmap *pmap = (t_reg_object_pmap *)v;
  if (!pmap) return nullptr;
  // The map entry holds names, not the record. The record is fetched through them and must point
  // back to x, so an outdated entry gives null instead of another object's record.
  t_reg_object *reg = lookup_name(reg_namespace_table(pmap->ns, false), pmap->name);
  if (!reg || reg->object != x) return nullptr;
  // The outputs are written only on success; on a null result the caller's variables keep their
  // old values.
  if (name_space) *name_space = pmap->ns;
  if (name) *name = pmap->name;
  return reg;
}

t_reg_object *reg_object_findbyptr(t_object *x) { return reg_lookup_byptr(x, nullptr, nullptr); }

void reg_record_dissolve(t_reg_object *reg, t_symbol *name_space) {
  t_object *x = reg->object;
  if (reg->clients) {
    t_qor_int count = 0;
    t_symbol **clients = nullptr;
    // The keys are copied out first because the loop removes entries from the same table.
    hashtab_getkeys(reg->clients, &count, &clients);
    for (t_qor_int i = 0; i < count; i++) {
      hashtab_chuckkey(reg->clients, clients[i]);
      // Without this the client's server list would go on pointing at x after the link is gone.
      obex_servers_remove((t_object *)clients[i], x);
    }
    if (clients) sysmem_freeptr(clients);
  }
  t_obex_record *r = object_obex_record(x);
  if (r) {
    obex_flags_change(r, OBEX_FLAG_REGISTERED | OBEX_FLAG_HASCLIENTS, false);
    r->ns = nullptr;
    r->name = nullptr;
  } else {
    // Matches the addition in object_register. The count stays right only if an object registered
    // without an extension record still has none when it is dissolved.
    __atomic_sub_fetch(&g_obex_bare_registered, 1, __ATOMIC_SEQ_CST);
  }
  if (t_hashtab *pointermap = obex_reg_pointermap()) hashtab_delete(pointermap, (t_symbol *)x);
  // The record itself survives this function; the caller deletes it or leaves it. A null object
  // marks it as empty, which reg_object_subscriber_detach checks for.
  reg->object = nullptr;
}

// ---------------------------------------------------------------------------
// Registering.

namespace {

// Takes one registration of x away. When the last holder of x is gone
// (freeing) the whole registration goes. Answers the registrations left;
// caller holds the region.
t_qor_int release_registration(t_object *x, t_reg_object *reg, t_symbol *name_space,
                                 t_symbol *name, bool freeing) {
  // With a refcount of 3, an ordinary call leaves 2 and the name stays in place; with freeing set
  // the same call leaves 0 and the name goes.
  t_qor_int left = freeing ? 0 : reg->refcount - 1;
  reg->refcount = left > 0 ? left : 0;
  if (obex_kernel_debug())
    post("unregistering: %s in %x. ref count now %d", name->s_name,
         (unsigned)(uintptr_t)name_space, (int)reg->refcount);
  if (left > 0) return left;
  // The notice must come first, since object_notify finds the clients through the record that the
  // next two lines take apart. After the delete, reg is no longer valid.
  object_notify(x, obex_sym().free, nullptr);
  reg_record_dissolve(reg, name_space);
  hashtab_delete(reg_namespace_table(name_space, false), name);  // frees the record
  if (symbol_is_unique(name)) {
    if (obex_kernel_debug()) post("object_unregister: slating unique sym %s for reuse", name->s_name);
    // Released last, when neither the name table nor the pointer map uses the symbol as a name any
    // more and it can be handed out again.
    symbol_unique_release(name);
  }
  return 0;
}

// An object without an extension record has no holder count, so it is treated as having no holders
// left, and a single object_unregister removes its whole registration.
bool extension_allows_free(t_object *x) {
  t_obex_record *r = object_obex_record(x);
  return !r || __atomic_load_n(&r->refcount, __ATOMIC_SEQ_CST) <= 0;
}

}  // namespace

void *object_register(t_symbol *name_space, t_symbol *s, void *xv) {
  // The object returned may differ from the one passed: it can be an earlier holder of the name or
  // a fresh copy. Callers must go on with the result, and null means nothing was registered under
  // the name by this call.
  t_object *x = (t_object *)xv;
  if (!x) return nullptr;
  const obex_symbols &sym = obex_sym();
  // A missing extension record only brings a message. Such an object is still registered and is
  // counted in g_obex_bare_registered.
  if (!object_obex_enforce(x)) cpost("trying to register object, but no obex pointer\n");
  // The question symbol is a request to unregister, so it never becomes a registered name;
  // object_findregistered answers null for it.
  if (s == sym.question) {
    object_unregister(x);
    return x;
  }
  if (!s) s = symbol_unique();
  if (!name_space) name_space = sym.nobox;
  if (obex_kernel_debug()) post("registering: %s in %x", s->s_name, (unsigned)(uintptr_t)name_space);
  t_hashtab *table = reg_namespace_table(name_space, true);
  t_hashtab *pointermap = obex_reg_pointermap();
  if (!table || !pointermap || !s) return nullptr;

  t_object *target = x;
  {
    region_guard g;
    t_symbol *old_ns = nullptr, *old_name = nullptr;
    t_reg_object *old = reg_lookup_byptr(x, &old_ns, &old_name);
    // An object lives in one namespace at a time. It may change its name within that namespace,
    // but has to be unregistered before it moves to another.
    if (old && old_ns != name_space) {
      error("object_register: object already registered in %s, cannot reregister in %s",
            old_ns->s_name, name_space->s_name);
      return nullptr;
    }
    if (old && old_name == s) {
      object_retain(x);
      old->refcount++;
      return x;
    }
    // A name held by another object: one of the same class is shared, the
    // object passed stays with its owner either way.
    if (t_reg_object *taken = lookup_name(table, s)) {
      // If A holds the name with a count of 1 and B of the same class is passed, the count becomes
      // 2 and A is returned. An object of another class gets null.
      t_object *held = taken->object;
      if (object_classname(held) != object_classname(x)) return nullptr;
      object_retain(held);
      taken->refcount++;
      return held;
    }
    // This is a change of name. With a count of 1 the old registration disappears and x itself
    // takes the new name; with 2, one registration is left under the old name.
    if (old && release_registration(x, old, old_ns, old_name, false) > 0) {
      // Others still use x under its old name: register a copy instead.
      target = (t_object *)object_method(x, sym.newcopy);
      if (!target) return nullptr;
      object_obex_enforce(target);
    }
    t_reg_object *reg = (t_reg_object *)object_alloc(reg_object_class());
    if (!reg) return nullptr;
    reg->name = s;
    reg->object = target;
    reg->refcount = 1;
    reg->clients = nullptr;
    // Stored before any flag is set, so a failed store can free the record without leaving the
    // target marked as registered.
    if (hashtab_store(table, s, (t_object *)reg) != QOR_ERR_NONE) {
      object_free(reg);
      return nullptr;
    }
    // The flag has to be on for reg_lookup_byptr to consult the pointer map at all; objects
    // without a record are let through by the count instead.
    if (t_obex_record *r = object_obex_record(target)) {
      r->ns = name_space;
      r->name = s;
      obex_flags_change(r, OBEX_FLAG_REGISTERED, true);
    } else {
      __atomic_add_fetch(&g_obex_bare_registered, 1, __ATOMIC_SEQ_CST);
    }
    t_reg_object_pmap *pmap = (t_reg_object_pmap *)object_alloc(reg_object_pmap_class());
    if (pmap) {
      pmap->object = target;
      pmap->name = s;
      pmap->ns = name_space;
    }
    if (!pmap || hashtab_store(pointermap, (t_symbol *)target, (t_object *)pmap) != QOR_ERR_NONE)
      error("object_register: could not create pointer map object for %s", s->s_name);
  }
  // Called after the block has ended, so this function's own hold on the region is over when
  // subscribers are attached and notified.
  reg_subscriptions_attach(name_space, s, target);
  return target;
}

t_symbol *object_register_unique(t_symbol *name_space, t_symbol *s, void *x) {
  if (!name_space || !s || !x) return nullptr;
  region_guard g;  // the free name found stays free until registered
  t_symbol *name = s;
  if (object_findregistered(name_space, name)) {
    char base[256];
    snprintf(base, sizeof base, "%s", s->s_name);
    // A number already in the name is cut off first: if "osc[3]" is taken, the loop tries
    // "osc[1]", then "osc[2]", and stops at the first free one.
    if (char *bracket = strchr(base, '[')) *bracket = 0;
    // 233 characters, two brackets and at most 19 digits make 254, so the cut at 255 below never
    // removes the closing bracket.
    base[233] = 0;  // room for "[n]" within 255 characters
    char text[256 + 24];
    for (long i = 1;; i++) {
      snprintf(text, sizeof text, "%s[%ld]", base, i);
      text[255] = 0;
      name = gensym(text);
      if (!object_findregistered(name_space, name)) break;
    }
  }
  object_register(name_space, name, x);
  // The symbol is returned, not the object, so that the caller learns which number was chosen.
  return name;
}

t_qor_err object_unregister(void *xv) {
  t_object *x = (t_object *)xv;
  if (!x) return QOR_ERR_NONE;
  // Decides whether the name is dropped whatever its count: true when no holder of the object is
  // left.
  bool freeing = extension_allows_free(x);
  if (obex_maybe_registered(x)) {
    region_guard g;
    t_symbol *name_space = nullptr, *name = nullptr;
    // An error answer here means that registrations of x remain, not that the call failed.
    if (t_reg_object *reg = reg_lookup_byptr(x, &name_space, &name))
      return release_registration(x, reg, name_space, name, freeing) > 0 ? QOR_ERR_GENERIC
                                                                         : QOR_ERR_NONE;
  }
  // An unregistered object has no record to go through release_registration, so one that listens
  // to itself gets its free notice here, and only when it is really going away.
  if (freeing && (obex_flags_get(object_obex_record(x)) & OBEX_FLAG_SELFATTACHED))
    object_notify(x, obex_sym().free, nullptr);
  return QOR_ERR_NONE;
}

void *object_findregistered(t_symbol *name_space, t_symbol *s) {
  if (!s || s == obex_sym().question) return nullptr;
  if (!name_space) name_space = obex_sym().nobox;
  region_guard g;
  t_reg_object *reg = lookup_name(reg_namespace_table(name_space, false), s);
  return reg ? reg->object : nullptr;
}

t_qor_err object_findregisteredbyptr(t_symbol **name_space, t_symbol **s, void *xv) {
  t_object *x = (t_object *)xv;
  if (!name_space || !s || !x) return QOR_ERR_GENERIC;
  region_guard g;
  t_obex_record *r = object_obex_record(x);
  // The extension record answers directly; the pointer map below serves objects that keep no names
  // of their own.
  if ((obex_flags_get(r) & OBEX_FLAG_REGISTERED) && r->ns && r->name) {
    *name_space = r->ns;
    *s = r->name;
    return QOR_ERR_NONE;
  }
  if (!reg_lookup_byptr(x, name_space, s)) return QOR_ERR_GENERIC;
  if (r) cpost("warning. registered object doesn't have name set in mobex\n");
  return QOR_ERR_NONE;
}

t_qor_err object_register_getnames(t_symbol *name_space, t_qor_int *count, t_symbol ***names) {
  // The table is made when missing, so asking for the names of an unused namespace creates that
  // namespace.
  t_hashtab *table = reg_namespace_table(name_space ? name_space : obex_sym().nobox, true);
  if (!table) return QOR_ERR_GENERIC;
  return hashtab_getkeys(table, count, names);
}

// ---------------------------------------------------------------------------
// Whole namespaces.

t_hashtab *reg_object_namespace_lookup(t_symbol *name_space) {
  return reg_namespace_table(name_space, false);
}

namespace {

// Takes a namespace out of the registry; its objects lose their registration
// and their clients. The records are freed when free_records is set.
t_qor_err namespace_remove(t_symbol *name_space, bool free_records) {
  t_hashtab *registry = obex_reg_namespace();
  region_guard g;
  t_hashtab *table = reg_namespace_table(name_space, false);
  if (!table) return QOR_ERR_GENERIC;
  t_qor_int count = 0;
  t_symbol **names = nullptr;
  hashtab_getkeys(table, &count, &names);
  // Each object is separated from its record before the table goes. No free notice is sent on this
  // path, unlike in release_registration, so clients are detached silently.
  for (t_qor_int i = 0; i < count; i++)
    if (t_reg_object *reg = lookup_name(table, names[i])) reg_record_dissolve(reg, name_space);
  if (names) sysmem_freeptr(names);
  // Only the key is taken out of the registry; the table must stay alive because it is printed and
  // released below.
  hashtab_chuckkey(registry, name_space);
  if (!free_records && obex_kernel_debug()) {
    post("removing namespace %x", (unsigned)(uintptr_t)name_space);
    hashtab_print(table);
    post("---------------global namespace hashtab info-------------");
    hashtab_print(registry);
  }
  // Freeing the table frees the registration records with it, while chucking it leaves them in
  // existence. The registered objects themselves are not freed either way.
  if (free_records) object_free(table);
  else hashtab_chuck(table);
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err reg_object_namespace_delete(t_symbol *name_space) { return namespace_remove(name_space, true); }

t_qor_err reg_object_namespace_chuck(t_symbol *name_space) { return namespace_remove(name_space, false); }

// ---------------------------------------------------------------------------
// Search helpers.

t_qor_int reg_object_symcompare(t_reg_object *record, t_symbol *name) {
  return record && name && record->name == name;
}

t_qor_int reg_object_obcompare(t_reg_object *record, t_object *x) {
  // A dissolved record has a null object, and the test of x keeps a null argument from matching
  // it.
  return record && x && record->object == x;
}
