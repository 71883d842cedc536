// Notification: an object tells itself (when attached to itself), its
// clients and, for an object inside a box, the box's clients.
#include <vector>

#include "core/objects/obex.h"
#include "core/objects/obex_private.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"

namespace {

method lookup_notify(t_object *client) {
  method m = object_getmethod(client, obex_sym().notify);
  return m == (method)method_false ? nullptr : m;
}

bool still_attached(t_object *x, t_object *client) {
  region_guard g;
  t_reg_object *reg = reg_object_findbyptr(x);
  t_object *held = nullptr;
  return reg && reg->clients &&
         hashtab_lookup(reg->clients, (t_symbol *)client, &held) == QOR_ERR_NONE;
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
  if (fn) ((obex_notify_method)(void (*)(void))fn)(client, sender_name, msg, sender, data);
}

t_qor_err object_notify(void *xv, t_symbol *msg, void *data) {
  t_object *x = (t_object *)xv;
  if (!x || x->o_magic != QOR_OBJECT_MAGIC) return QOR_ERR_GENERIC;
  t_obex_record *r = object_obex_record(x);
  t_atom_ulong flags = obex_flags_get(r);
  bool self = flags & OBEX_FLAG_SELFATTACHED;
  // Objects without a record keep no flags: their registration tells.
  bool clients = r ? (flags & OBEX_FLAG_HASCLIENTS) != 0
                   : __atomic_load_n(&g_obex_bare_registered, __ATOMIC_SEQ_CST) > 0;
  t_class *c = object_class(x);
  t_object *box = (r && class_is_box(c) && !class_is_ui(c)) ? r->box : nullptr;

  if (self || clients) {
    t_symbol *name = nullptr;
    std::vector<t_object *> list;
    {
      region_guard g;
      t_symbol *name_space = nullptr;
      t_reg_object *reg = reg_lookup_byptr(x, &name_space, &name);
      if (clients && reg && reg->clients) {
        t_atom_long count = 0;
        t_symbol **keys = nullptr;
        hashtab_getkeys(reg->clients, &count, &keys);
        list.assign((t_object **)keys, (t_object **)keys + count);
        if (keys) sysmem_freeptr(keys);
      }
    }
    if (self) obex_notify_client(x, name, msg, x, data);
    // A client may detach another during the walk: only attached ones hear it.
    for (t_object *client : list)
      if (list.size() == 1 || still_attached(x, client)) obex_notify_client(client, name, msg, x, data);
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
