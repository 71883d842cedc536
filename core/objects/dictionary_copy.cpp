// Copying dictionaries: clones, chosen keys, keys the target lacks.
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/object.h"

namespace qor_dictionary {

// Plain atoms and held objects are stored again with their flags; an owned object is cloned, and
// the clone is stored with flags 0 so that dst owns it.
t_qor_err copy_value(t_dictionary *dst, t_symbol *key, const t_atom *value, t_qor_int flags, const char *who) {
  if (value->a_type != A_OBJ) return dictionary_appendatom_flags(dst, key, value, flags);
  // A held object belongs to someone else, so both dictionaries point to the same one and neither
  // frees it.
  if (flags & (QOR_HOLD_REF | QOR_HOLD_DATA)) return dictionary_appendatom_flags(dst, key, value, flags);
  t_object *o = value->a_w.w_obj;
  void *copy = o && object_clonable(o) ? object_clone(o) : nullptr;
  // The key is kept even when cloning fails: the message is posted and a null object is stored
  // under it.
  if (!copy)
    cpost("%s: non-clonable entity for key %s; class is %s\n", who, key->s_name,
          o ? object_classname(o)->s_name : "<NULL>");
  t_atom a;
  atom_setobj(&a, copy);
  t_qor_err err = dictionary_appendatom_flags(dst, key, &a, 0);
  // A clone that could not be stored has no owner yet, so it is freed here.
  if (err != QOR_ERR_NONE && copy) object_free(copy);
  return err;
}

}  // namespace qor_dictionary

using namespace qor_dictionary;

namespace {

enum class pick { all, listed, missing };

struct copy_walk {
  t_dictionary *dst;
  pick which;
  t_symbol **keys;  // null-terminated, for pick::listed
  const char *who;
};

bool listed(t_symbol **keys, t_symbol *key) {
  for (t_symbol **k = keys; k && *k; k++)
    if (*k == key) return true;
  return false;
}

t_qor_int copy_one(void *entry, void *arg) {
  auto *e = static_cast<t_dictionary_entry *>(entry);
  auto *w = static_cast<copy_walk *>(arg);
  if (w->which == pick::listed && !listed(w->keys, e->key)) return 0;
  // A key dst already has keeps its value and its place in the order.
  if (w->which == pick::missing && dictionary_hasentry(w->dst, e->key)) return 0;
  copy_value(w->dst, e->key, &e->value, e->flags, w->who);
  return 0;
}

// The walk follows src's key order and new keys go to the end of dst, so a full clone has the same
// order as its source.
void copy_entries(t_dictionary *src, copy_walk w) { dictionary_funall(src, copy_one, &w); }

}  // namespace

t_dictionary *dictionary_clone(t_dictionary *d) {
  if (!d) return nullptr;
  t_dictionary *copy = dictionary_new();
  if (copy) dictionary_clone_to_existing(d, copy);
  return copy;
}

t_qor_err dictionary_clone_to_existing(t_dictionary *src, t_dictionary *dst) {
  if (!src || !dst) return QOR_ERR_GENERIC;
  if (src == dst) return QOR_ERR_NONE;  // clearing dst first would lose everything
  dictionary_clear(dst);
  copy_entries(src, {dst, pick::all, nullptr, "dictionary_clone_cb"});
  return QOR_ERR_NONE;
}

// Entries arrive in src's order, not in that of keys. Listed keys that src lacks are ignored, and
// one dst already has is replaced and moves to the end.
t_qor_err dictionary_copyentries(t_dictionary *src, t_dictionary *dst, t_symbol **keys) {
  if (!src || !dst) return QOR_ERR_GENERIC;
  if (src == dst || !keys) return QOR_ERR_NONE;
  copy_entries(src, {dst, pick::listed, keys, "dictionary_clone_cb"});
  return QOR_ERR_NONE;
}

// The target comes first here, the reverse of dictionary_copyentries and
// dictionary_clone_to_existing.
t_qor_err dictionary_copyunique(t_dictionary *dst, t_dictionary *src) {
  if (!src || !dst) return QOR_ERR_GENERIC;
  if (src == dst) return QOR_ERR_NONE;
  copy_entries(src, {dst, pick::missing, nullptr, "dictionary_copyunique_cb"});
  return QOR_ERR_NONE;
}
