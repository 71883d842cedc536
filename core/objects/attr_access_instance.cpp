// Instance attributes: the per-object table under "attributes" in the
// object's extension.
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_generation.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"

namespace {

// Keeps an object's own attributes in a hashtab inside its extension, made when the first one is
// added. Adding, deleting and chucking change the table first and bump the attribute generation
// afterwards, which tells holders of earlier lookups to ask again. object_attrhash_apply copies a
// whole table by sending a clone of each entry through object_addattr, so the copies raise the
// same "attr_added" notice.
constexpr t_qor_int kInstanceSlots = 13;

t_qor_int clone_into(void *attr, void *x) {
  t_object *copy = (t_object *)object_clone(attr);
  // A failed add has not stored the copy, so it still belongs to this function.
  if (copy && object_addattr(x, copy) != QOR_ERR_NONE) object_free(copy);
  return 0;
}

}  // namespace

t_qor_err object_addattr(void *xv, t_object *attr) {
  t_object *x = (t_object *)xv;
  if (!x || !attr) return QOR_ERR_INVALID_PTR;
  t_symbol *name = attr_access_name(attr);
  if (!name) return QOR_ERR_INVALID_PTR;
  t_hashtab *table = attr_access_instance_table(x);
  if (!table) {
    table = hashtab_new(kInstanceSlots);
    if (!table) return QOR_ERR_GENERIC;
    // The table is read back after the store: an attribute put into a table that later lookups do
    // not find would be lost.
    if (object_obex_store(x, attr_access_sym().attributes, (t_object *)table) != QOR_ERR_NONE ||
        attr_access_instance_table(x) != table) {
      object_free(table);
      return QOR_ERR_GENERIC;
    }
  }
  hashtab_store(table, name, attr);
  attr_generation_bump();  // after: a reader that saw the new count finds the attribute
  object_notify(x, attr_access_sym().attr_added, attr);
  return QOR_ERR_NONE;
}

t_qor_err object_deleteattr(void *xv, t_symbol *attrname) {
  t_object *x = (t_object *)xv;
  if (!x || !attrname) return QOR_ERR_INVALID_PTR;
  t_hashtab *table = attr_access_instance_table(x);
  if (!table) return QOR_ERR_GENERIC;
  t_object *attr = nullptr;
  hashtab_lookup(table, attrname, &attr);
  // Notified before the entry is removed, so receivers still get a live attribute. A name not in
  // the table gives no notice but still answers success.
  if (attr) object_notify(x, attr_access_sym().attr_deleted, attr);
  hashtab_delete(table, attrname);
  attr_generation_bump();
  return QOR_ERR_NONE;
}

t_qor_err object_chuckattr(void *xv, t_symbol *attrname) {
  t_object *x = (t_object *)xv;
  if (!x || !attrname) return QOR_ERR_INVALID_PTR;
  t_hashtab *table = attr_access_instance_table(x);
  if (!table) return QOR_ERR_GENERIC;
  // Takes the entry out without the "attr_deleted" notice that object_deleteattr sends.
  hashtab_chuckkey(table, attrname);
  attr_generation_bump();
  return QOR_ERR_NONE;
}

t_qor_err object_attrhash_apply(t_object *x, t_hashtab *attrhash) {
  if (!x || !attrhash) return QOR_ERR_INVALID_PTR;
  hashtab_objfunall(attrhash, clone_into, x);
  return QOR_ERR_NONE;
}
