// Instance methods (method objects under "methods" in the object's extension)
// and sticky values (per kind, a table in the extension).
#include <stdarg.h>

#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/method_object.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"

namespace {

// Keeps method objects and sticky values in tables stored under symbols in an object's extension.
// Adding goes through extension_table_enforce, which makes a missing table, while lookups and
// removals use extension_table and leave the extension as it is. The two halves meet in
// object_addmethod, which puts clones of the "sticky_method" entries on each method object it
// stores; object_addmethod_object stores the caller's object without them.
constexpr t_qor_int kMethodObjectSlots = 13;

t_hashtab *extension_table(t_object *x, t_symbol *key) {
  t_object *t = nullptr;
  // t starts as null so that a key with no entry reads as "no table".
  object_obex_lookup(x, key, &t);
  return (t_hashtab *)t;
}

// The table under key in x's extension, made with the given slots when
// missing; null when it cannot be had.
t_hashtab *extension_table_enforce(t_object *x, t_symbol *key, t_qor_int slots) {
  t_hashtab *t = extension_table(x, key);
  if (t) return t;
  t = hashtab_new(slots);
  if (!t) return nullptr;
  // The extension owns the table only once the store succeeds; until then it must be freed here.
  if (object_obex_store(x, key, (t_object *)t) != QOR_ERR_NONE) {
    object_free(t);
    return nullptr;
  }
  return t;
}

}  // namespace

// ---- Instance methods --------------------------------------------------------

t_qor_err object_addmethod(void *xv, method m, const char *name, ...) {
  t_object *x = (t_object *)xv;
  if (!x) return QOR_ERR_INVALID_PTR;
  int types[7] = {};
  va_list ap;
  va_start(ap, name);
  // Reads types up to the terminating 0, seven at most. With A_LONG, A_SYM, 0 the loop stops at i
  // = 2 and the remaining slots keep their initial 0. A caller passing fewer than seven types must
  // end the list with 0, or va_arg reads past the arguments.
  for (int i = 0; i < 7; i++) {
    types[i] = va_arg(ap, int);
    if (!types[i]) break;
  }
  va_end(ap);
  t_method_object *mo =
      method_object_new(m, name, types[0], types[1], types[2], types[3], types[4], types[5], types[6], 0);
  if (!mo) return QOR_ERR_NONE;
  t_hashtab *sticky = extension_table(x, attr_access_sym().sticky_method);
  // The sticky entries are cloned on before the method is stored, so lookups find it complete.
  // Later changes to the sticky table do not reach methods already made.
  if (sticky) object_attrhash_apply(&mo->mo_ob, sticky);
  t_hashtab *table = extension_table_enforce(x, attr_access_sym().methods, 0);
  if (!table || !mo->mo_messlist.m_sym) {
    object_free(mo);
    return QOR_ERR_NONE;
  }
  hashtab_store(table, mo->mo_messlist.m_sym, &mo->mo_ob);
  return QOR_ERR_NONE;
}

t_qor_err object_addmethod_object(void *xv, t_object *mo) {
  t_object *x = (t_object *)xv;
  if (!x || !mo) return QOR_ERR_INVALID_PTR;
  // The key comes from the object's own answer to "getname". On the error returns mo has not been
  // stored and is still the caller's.
  t_symbol *name = (t_symbol *)object_method(mo, attr_access_sym().getname);
  if (!name) return QOR_ERR_INVALID_PTR;
  t_hashtab *table = extension_table_enforce(x, attr_access_sym().methods, kMethodObjectSlots);
  if (!table) return QOR_ERR_GENERIC;
  hashtab_store(table, name, mo);
  return QOR_ERR_NONE;
}

t_qor_err object_deletemethod(void *xv, t_symbol *methodname) {
  t_object *x = (t_object *)xv;
  if (!x || !methodname) return QOR_ERR_INVALID_PTR;
  t_hashtab *table = extension_table(x, attr_access_sym().methods);
  if (!table) return QOR_ERR_GENERIC;
  // Only a missing table is an error; the result of deleting an unknown name is not passed on.
  hashtab_delete(table, methodname);
  return QOR_ERR_NONE;
}

t_qor_err object_chuckmethod(void *xv, t_symbol *methodname) {
  t_object *x = (t_object *)xv;
  if (!x || !methodname) return QOR_ERR_INVALID_PTR;
  t_hashtab *table = extension_table(x, attr_access_sym().methods);
  if (!table) return QOR_ERR_GENERIC;
  hashtab_chuckkey(table, methodname);
  return QOR_ERR_NONE;
}

t_object *object_getmethod_object(void *xv, t_symbol *methodname) {
  t_object *x = (t_object *)xv;
  if (!x || !x->o_messlist) return nullptr;
  t_hashtab *table = extension_table(x, attr_access_sym().methods);
  t_object *mo = nullptr;
  if (table) hashtab_lookup(table, methodname, &mo);
  // An instance method hides the class method of the same name; the class is asked only when x has
  // none.
  return mo ? mo : class_getmethod_object(object_class(x), methodname);
}

// ---- Sticky values -----------------------------------------------------------

t_qor_err object_sticky(void *xv, t_symbol *stickykind, t_symbol *stickyname, t_object *stickything) {
  t_object *x = (t_object *)xv;
  if (!x || !stickykind || !stickyname || !stickything) return QOR_ERR_INVALID_PTR;
  t_hashtab *table = extension_table_enforce(x, stickykind, 0);
  if (!table) return QOR_ERR_GENERIC;
  // Stores the caller's object itself; clones are made when the table is applied.
  hashtab_store(table, stickyname, stickything);
  return QOR_ERR_NONE;
}

t_qor_err object_sticky_clear(void *xv, t_symbol *stickykind, t_symbol *stickyname) {
  t_object *x = (t_object *)xv;
  if (!x || !stickykind) return QOR_ERR_INVALID_PTR;
  t_hashtab *table = extension_table(x, stickykind);
  if (!table) return QOR_ERR_GENERIC;
  // A null name or the symbol in all falls through and drops the whole kind. Another name removes
  // one entry and leaves the table in place, even if it is then empty.
  if (stickyname && stickyname != attr_access_sym().all) return hashtab_delete(table, stickyname);
  // The extension frees the table with the entry.
  return hashtab_delete(object_obex_get(x), stickykind);
}
