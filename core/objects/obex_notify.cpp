// Notification: an object tells itself (when attached to itself), its
// clients and, for an object inside a box, the box's clients.
#include <vector>
#include "core/objects/dispatch.h"

#include "core/objects/obex.h"
#include "core/objects/obex_private.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"

namespace {

method lookup_notify(t_object *client) {
  method m = object_getmethod(client, obex_sym().notify);
  return m == QOR_METHOD(method_false) ? nullptr : m;
}

bool still_attached(t_object *x, t_object *client) {
  region_guard g;
  t_reg_object *reg = reg_object_findbyptr(x);
  t_object *held = nullptr;
  return reg && reg->clients &&
         hashtab_lookup(reg->clients, (t_symbol *)client, &held) == QOR_ERR_NONE;
}

// The clients of one notice: a few inline, more on the heap, so that a
// notice to an object with few clients allocates nothing.
struct client_list {
  static constexpr size_t k_inline = 16;
  t_object *inline_items[k_inline];
  std::vector<t_object *> more;
  size_t count = 0;
  void add(t_object *o) {
    if (count < k_inline) inline_items[count] = o;
    else more.push_back(o);
    count++;
  }
  t_object *at(size_t i) const { return i < k_inline ? inline_items[i] : more[i - k_inline]; }
};

t_qor_int collect_client(void *entry, void *arg) {
  static_cast<client_list *>(arg)->add((t_object *)static_cast<t_hashtab_entry *>(entry)->key);
  return 0;
}

}  // namespace

void obex_notify_client(t_object *client, t_symbol *sender_name, t_symbol *msg, t_object *sender,
                        void *data) {
  if (!client || client->o_magic != QOR_OBJECT_MAGIC) return;
  method fn;
  if (t_obex_record *r = object_obex_record(client)) {
    fn = __atomic_load_n(&r->notify, __ATOMIC_ACQUIRE);
    if (fn == OBEX_NOTIFY_UNKNOWN) {
      fn = lookup_notify(client);
      __atomic_store_n(&r->notify, fn, __ATOMIC_RELEASE);
    }
  } else {
    fn = lookup_notify(client);
  }
  if (fn) dispatch_call<t_qor_err>(fn, client, sender_name, msg, sender, data);
}

t_qor_err object_notify(void *xv, t_symbol *msg, void *data) {
  t_object *x = (t_object *)xv;
  if (!x || x->o_magic != QOR_OBJECT_MAGIC) return QOR_ERR_GENERIC;
  t_obex_record *r = object_obex_record(x);
  t_qor_uint flags = obex_flags_get(r);
  bool self = flags & OBEX_FLAG_SELFATTACHED;
  // Objects without a record keep no flags: their registration tells.
  bool clients = r ? (flags & OBEX_FLAG_HASCLIENTS) != 0
                   : __atomic_load_n(&g_obex_bare_registered, __ATOMIC_SEQ_CST) > 0;
  t_class *c = object_class(x);
  t_object *box = (r && class_is_box(c) && !class_is_ui(c)) ? r->box : nullptr;

  if (self || clients) {
    t_symbol *name = nullptr;
    client_list list;
    {
      region_guard g;
      t_symbol *name_space = nullptr;
      t_reg_object *reg = reg_lookup_byptr(x, &name_space, &name);
      if (clients && reg && reg->clients) hashtab_funall(reg->clients, collect_client, &list);
    }
    if (self) obex_notify_client(x, name, msg, x, data);
    // A client may detach another during the walk: only attached ones hear it.
    for (size_t i = 0; i < list.count; i++) {
      t_object *client = list.at(i);
      if (list.count == 1 || still_attached(x, client)) obex_notify_client(client, name, msg, x, data);
    }
  }
  if (box && box != x) object_notify(box, msg, data);
  return QOR_ERR_NONE;
}

t_qor_err object_notify_specific(void *xv, t_symbol *msg, void *data, void *client) {
  t_object *x = (t_object *)xv;
  if (!x || x->o_magic != QOR_OBJECT_MAGIC) return QOR_ERR_GENERIC;
  t_symbol *name_space = nullptr, *name = nullptr;
  reg_lookup_byptr(x, &name_space, &name);
  obex_notify_client((t_object *)client, name, msg, x, data);
  return QOR_ERR_NONE;
}
