// Attaching clients to registered objects, the clients' server lists, and
// subscriptions to names that may be registered later.
#include "core/runtime/console.h"
#include "core/objects/obex.h"
#include "core/objects/obex_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

#include <vector>

namespace {

// Links clients to objects that are registered by namespace and name, and keeps each link on two
// sides: in the registration record's clients table and in the client's own server list. Attaching
// and detaching find the record and change both sides inside the global region, so that they stay
// in step. Subscriptions live in a separate two-level table and do not depend on the name being
// registered: object_subscribe attaches at once if a matching object exists, and
// reg_subscriptions_attach does it when one is registered later. An object attached to itself is
// kept out of both lists.
t_reg_object *registered(t_symbol *name_space, t_symbol *s) {
  t_object *v = nullptr;
  t_hashtab *table = reg_namespace_table(name_space, false);
  if (table && s) hashtab_lookup(table, s, &v);
  return (t_reg_object *)v;
}

// A null namespace means nobox, so calls that give no namespace meet under one key.
t_symbol *namespace_or_nobox(t_symbol *name_space) {
  return name_space ? name_space : obex_sym().nobox;
}

// A null class name or the question symbol accepts an object of any class; otherwise the two class
// name symbols must be the same pointer.
bool class_filter_matches(t_symbol *classname, t_object *x) {
  return !classname || classname == obex_sym().question || classname == object_classname(x);
}

}  // namespace

// ---------------------------------------------------------------------------
// Server lists: one registered object is kept directly, more in a list.

void obex_servers_add(t_object *client, t_object *server) {
  t_obex_record *r = obex_record_get(object_obex_enforce(client));
  if (!r) return;
  // The count tells what servers points to: nothing at 0, the object itself at 1, a linklist from
  // 2 on. Adding A and then B stores A directly, then replaces it with a list of A and B and a
  // count of 2.
  if (r->servercount == 0) {
    r->servers = server;
  } else if (r->servercount == 1) {
    t_linklist *list = linklist_new();
    if (!list) return;
    linklist_flags(list, QOR_HOLD_REF);
    linklist_append(list, r->servers);
    linklist_append(list, server);
    r->servers = list;
  } else {
    linklist_append((t_linklist *)r->servers, server);
  }
  r->servercount++;
}

void obex_servers_remove(t_object *client, t_object *server) {
  t_obex_record *r = object_obex_record(client);
  if (!r || r->servercount <= 0) return;
  if (r->servercount == 1) {
    if (r->servers == server) {
      r->servers = nullptr;
      r->servercount = 0;
    }
    return;
  }
  t_linklist *list = (t_linklist *)r->servers;
  // A server that is not in the list leaves the count untouched, so the count keeps matching the
  // list.
  if (linklist_chuckobject(list, server) != 0) return;
  // Going from two to one returns to the direct form: with A and B listed, removing A leaves
  // servers pointing at B. The survivor must be read before the list is chucked.
  if (--r->servercount == 1) {
    r->servers = linklist_getindex(list, 0);
    linklist_chuck(list);
  }
}

// ---------------------------------------------------------------------------
// Attaching.

void *object_attach(t_symbol *name_space, t_symbol *s, void *clientv) {
  t_object *client = (t_object *)clientv;
  if (!client) return nullptr;
  region_guard g;
  t_reg_object *reg = registered(namespace_or_nobox(name_space), s);
  if (!reg) return nullptr;
  t_object *x = reg->object;
  // Self-attachment makes no entry in the clients table or the server list; object_detach ends it
  // by clearing a flag.
  if (client == x) {
    object_obex_autostimulate_set(x, 1);
    return x;
  }
  // object_notify reads this flag before it enters the region and collects no clients from an
  // object whose record has it clear, so it must be set whenever the table has entries.
  object_obex_has_clients_set(x, 1);
  if (!reg->clients) reg->clients = obex_table_new(13, QOR_HOLD_REF);
  if (!reg->clients) return x;
  t_object *held = nullptr;
  // A second attach of the same client changes nothing, so one detach is enough to end it and the
  // server list gets no duplicate.
  if (hashtab_lookup(reg->clients, (t_symbol *)client, &held) == QOR_ERR_NONE) {
    if (obex_kernel_debug())
      post("object_attach: object %p is already attached to object %p", (void *)client, (void *)x);
    return x;
  }
  // The client's address serves as the key; notification and reg_record_dissolve read the clients
  // back from the keys.
  hashtab_store(reg->clients, (t_symbol *)client, client);
  obex_servers_add(client, x);
  return x;
}

t_qor_err object_attach_byptr(void *client, void *x) {
  t_symbol *name_space = nullptr, *name = nullptr;
  // Held from the look-up to the attach, so the name found still belongs to x. object_attach
  // enters the region again, which therefore has to allow nested entry by its holder.
  region_guard g;
  if (!reg_lookup_byptr((t_object *)x, &name_space, &name)) {
    error("object_attach_byptr: %s is not registered. trying to attach %s",
          object_classname(x)->s_name, object_classname(client)->s_name);
    return QOR_ERR_GENERIC;
  }
  return object_attach(name_space, name, client) ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err object_attach_byptr_register(void *client, void *x, t_symbol *name_space) {
  region_guard g;
  // An x that is already registered keeps its namespace and name, and name_space is then ignored.
  if (!reg_object_findbyptr((t_object *)x)) object_register(name_space, symbol_unique(), x);
  object_attach_byptr(client, x);
  return QOR_ERR_NONE;
}

t_qor_err object_detach(t_symbol *name_space, t_symbol *s, void *clientv) {
  t_object *client = (t_object *)clientv;
  if (!client) return QOR_ERR_GENERIC;
  region_guard g;
  t_reg_object *reg = registered(namespace_or_nobox(name_space), s);
  if (!reg) return QOR_ERR_GENERIC;
  t_object *x = reg->object;
  if (client == x) {
    obex_flags_change(object_obex_record(x), OBEX_FLAG_SELFATTACHED, false);
    return QOR_ERR_NONE;
  }
  if (!reg->clients) {
    object_obex_has_clients_set(x, 0);
    return QOR_ERR_GENERIC;
  }
  t_object *held = nullptr;
  if (hashtab_lookup(reg->clients, (t_symbol *)client, &held) == QOR_ERR_NONE) {
    // Chucking the key drops the entry without freeing the client, which belongs to others.
    hashtab_chuckkey(reg->clients, (t_symbol *)client);
    obex_servers_remove(client, x);
  } else if (obex_kernel_debug()) {
    post("object_detach: object %p wasn't attached to object %p", (void *)client, (void *)x);
  }
  // With the last client gone the flag goes off, which spares object_notify the walk; the empty
  // table stays for the next attach.
  if (hashtab_getsize(reg->clients) == 0) object_obex_has_clients_set(x, 0);
  return QOR_ERR_NONE;
}

t_qor_err object_detach_byptr(void *client, void *x) {
  t_symbol *name_space = nullptr, *name = nullptr;
  region_guard g;
  if (!reg_lookup_byptr((t_object *)x, &name_space, &name)) return QOR_ERR_GENERIC;
  return object_detach(name_space, name, client);
}

// ---------------------------------------------------------------------------
// Subscriptions: namespace -> (name -> subscription entry).

namespace {

t_hashtab *s_subscriptions = nullptr;

// Walks from namespace to name to entry and, when make is set, creates each missing level. Callers
// hold the global region.
t_reg_object_subscription_entry *subscription(t_symbol *name_space, t_symbol *s, bool make) {
  if (!s_subscriptions) {
    if (!make) return nullptr;
    s_subscriptions = obex_table_new(0, 0);
    if (!s_subscriptions) return nullptr;
  }
  t_object *v = nullptr;
  hashtab_lookup(s_subscriptions, name_space, &v);
  t_hashtab *names = (t_hashtab *)v;
  if (!names) {
    if (!make) return nullptr;
    names = obex_table_new(0, 0);
    if (!names) return nullptr;
    hashtab_store(s_subscriptions, name_space, (t_object *)names);
  }
  v = nullptr;
  hashtab_lookup(names, s, &v);
  t_reg_object_subscription_entry *entry = (t_reg_object_subscription_entry *)v;
  if (!entry && make) {
    entry = (t_reg_object_subscription_entry *)object_alloc(reg_object_subscription_entry_class());
    if (!entry) return nullptr;
    entry->ns = name_space;
    entry->name = s;
    // This table can be null after a failed allocation, so callers test subscribers as well as the
    // entry.
    entry->subscribers = obex_table_new(13, 0);
    hashtab_store(names, s, (t_object *)entry);
  }
  return entry;
}

void subscription_remove(t_symbol *name_space, t_symbol *s) {
  t_object *names = nullptr;
  if (s_subscriptions && hashtab_lookup(s_subscriptions, name_space, &names) == QOR_ERR_NONE)
    hashtab_delete((t_hashtab *)names, s);  // frees the entry and its subscribers
}

}  // namespace

void reg_subscriptions_attach(t_symbol *name_space, t_symbol *s, t_object *x) {
  bool attached = false;
  {
    region_guard g;
    t_reg_object_subscription_entry *entry = subscription(name_space, s, false);
    if (!entry || !entry->subscribers) return;
    t_qor_int count = 0;
    t_symbol **clients = nullptr;
    hashtab_getkeys(entry->subscribers, &count, &clients);
    for (t_qor_int i = 0; i < count; i++) {
      t_object *v = nullptr;
      hashtab_lookup(entry->subscribers, clients[i], &v);
      t_reg_object_subscriber *sub = (t_reg_object_subscriber *)v;
      if (sub && class_filter_matches(sub->classname, x) && object_attach(name_space, s, sub->client))
        attached = true;
    }
    if (clients) sysmem_freeptr(clients);
  }
  // However many subscribers were attached, one notice goes out, and it reaches every client of x.
  // It is sent after the block above has given up its hold on the region.
  if (attached) object_notify(x, obex_sym().subscribe_attach, x);
}

void *object_subscribe(t_symbol *name_space, t_symbol *s, t_symbol *classname, void *clientv) {
  t_object *client = (t_object *)clientv;
  // A null result does not always mean failure: it also comes back when the subscription was
  // stored but no matching object is registered yet.
  if (!client || !s) return nullptr;
  name_space = namespace_or_nobox(name_space);
  t_object *x = nullptr;
  {
    region_guard g;
    t_reg_object_subscription_entry *entry = subscription(name_space, s, true);
    if (!entry || !entry->subscribers) return nullptr;
    t_object *held = nullptr;
    // A client has one subscription per name; a second one, even with another class name, is
    // refused and the first filter stays.
    if (hashtab_lookup(entry->subscribers, (t_symbol *)client, &held) == QOR_ERR_NONE) return nullptr;
    t_reg_object_subscriber *sub =
        (t_reg_object_subscriber *)object_alloc(reg_object_subscriber_class());
    if (!sub) return nullptr;
    sub->ns = name_space;
    sub->name = s;
    sub->classname = classname;
    sub->client = client;
    hashtab_store(entry->subscribers, (t_symbol *)client, (t_object *)sub);
    t_reg_object *reg = registered(name_space, s);
    if (!reg || !class_filter_matches(classname, reg->object)) return nullptr;
    x = (t_object *)object_attach(name_space, s, client);
  }
  // Only the new client is told, as the object's other clients gain nothing from this attach.
  if (x) object_notify_specific(x, obex_sym().subscribe_attach, x, client);
  return x;
}

t_qor_err object_unsubscribe(t_symbol *name_space, t_symbol *s, t_symbol *classname, void *client) {
  if (!client || !s) return QOR_ERR_GENERIC;
  name_space = namespace_or_nobox(name_space);
  region_guard g;
  t_reg_object_subscription_entry *entry = subscription(name_space, s, false);
  t_object *held = nullptr;
  if (!entry || !entry->subscribers ||
      hashtab_lookup(entry->subscribers, (t_symbol *)client, &held) != QOR_ERR_NONE)
    return QOR_ERR_GENERIC;
  hashtab_delete(entry->subscribers, (t_symbol *)client);
  // The result is ignored because the name may have no registered object, or one that the class
  // filter had turned away.
  object_detach(name_space, s, client);
  // Removing the entry frees it, so entry must not be used after this line.
  if (hashtab_getsize(entry->subscribers) == 0) subscription_remove(name_space, s);
  return QOR_ERR_NONE;
}

void reg_object_subscriber_detach(t_reg_object_subscriber *subscriber, t_reg_object *record) {
  if (!subscriber || !record || !record->object) return;
  // An object that the filter rejects was not attached through this subscription, so a link made
  // by a direct object_attach is left alone.
  if (class_filter_matches(subscriber->classname, record->object))
    object_detach(subscriber->ns, subscriber->name, subscriber->client);
}
