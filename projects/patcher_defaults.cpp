// A table from key to a table from patcher to a counted copy of atoms.
#include "projects/patcher_defaults.h"

#include <string.h>

#include <mutex>

#include "core/objects/atombuf.h"
#include "core/objects/attr_typed.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Keeps default values in two levels of hash tables, key first and then patcher, with a private
// copy of the atoms as each entry. The four public functions take this lock before touching the
// tables, and the helpers below rely on that. Reads go through find, which walks up the parents;
// storing and removing act on one exact patcher.
std::recursive_mutex s_lock;
t_hashtab *s_keys = nullptr;  // key -> patcher table (owned)

t_symbol *as_key(t_object *patcher) { return (t_symbol *)patcher; }

// With make false an unknown key answers null and adds no table, which is how a removal asks.
t_hashtab *patchers_for(t_symbol *key, bool make) {
  if (!s_keys) s_keys = hashtab_new(0);
  if (!s_keys || !key) return nullptr;
  t_object *table = nullptr;
  hashtab_lookup(s_keys, key, &table);
  if (!table && make) {
    table = (t_object *)hashtab_new(0);
    if (!table) return nullptr;
    // The entries are t_atombuf copies, which this code releases itself with atombuf_free.
    hashtab_flags((t_hashtab *)table, QOR_HOLD_DATA);
    hashtab_store(s_keys, key, table);
  }
  return (t_hashtab *)table;
}

t_atombuf *stored(t_hashtab *table, t_object *patcher) {
  t_object *value = nullptr;
  hashtab_lookup(table, as_key(patcher), &value);
  return (t_atombuf *)value;
}

// The value in force: the patcher's, else the nearest ancestor's, else the
// application-wide one.
const t_atombuf *find(t_object *patcher, t_symbol *key) {
  t_hashtab *table = patchers_for(key, true);
  if (!table) return nullptr;
  static t_symbol *const ps_parentpatcher = gensym("parentpatcher");
  // The application-wide patcher value is no patcher: it has no parent.
  for (t_object *p = patcher; p && p != PATCHER_DEFAULT_APPLICATION;
       p = (t_object *)object_attr_getobj(p, ps_parentpatcher))
    if (const t_atombuf *v = stored(table, p)) return v;
  // A null patcher skips the loop and lands here directly.
  return stored(table, PATCHER_DEFAULT_APPLICATION);
}

}  // namespace

t_qor_err patcher_setdefault(t_object *patcher, t_symbol *key, t_qor_int argc, t_atom *argv) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  t_hashtab *table = patchers_for(key, true);
  if (!table) return QOR_ERR_GENERIC;
  // The copy is made before the old value is touched, so a failed allocation leaves the previous
  // default in force.
  t_atombuf *value = atombuf_new(argc, argc > 0 ? argv : nullptr);
  if (!value) return QOR_ERR_OUT_OF_MEM;
  if (t_atombuf *old = stored(table, patcher)) {
    // The entry leaves the table before its buffer is freed, so the table does not point at freed
    // memory.
    hashtab_chuckkey(table, as_key(patcher));
    atombuf_free(old);
  }
  hashtab_store(table, as_key(patcher), (t_object *)value);
  return QOR_ERR_NONE;
}

t_qor_err patcher_getdefault(t_object *patcher, t_symbol *key, t_qor_int *argc, t_atom *argv) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  const t_atombuf *v = find(patcher, key);
  if (!v) return QOR_ERR_GENERIC;
  if (argc) *argc = v->a_argc;
  if (argv && v->a_argc > 0) memcpy(argv, v->a_argv, (size_t)v->a_argc * sizeof(t_atom));
  return QOR_ERR_NONE;
}

t_qor_err patcher_getdefault_bounded(t_object *patcher, t_symbol *key, t_qor_int maxcount, t_qor_int *argc,
                                     t_atom *argv) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  const t_atombuf *v = find(patcher, key);
  if (!v) return QOR_ERR_GENERIC;
  if (argc) *argc = v->a_argc;
  // A value of 5 atoms with maxcount 3 copies 3 and still reports 5 in *argc.
  t_qor_int n = v->a_argc < maxcount ? v->a_argc : maxcount;
  if (argv && n > 0) memcpy(argv, v->a_argv, (size_t)n * sizeof(t_atom));
  return QOR_ERR_NONE;
}

t_qor_err patcher_removedefault(t_object *patcher, t_symbol *key) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  t_hashtab *table = patchers_for(key, false);
  t_atombuf *old = table ? stored(table, patcher) : nullptr;
  if (!old) return QOR_ERR_GENERIC;
  hashtab_chuckkey(table, as_key(patcher));
  atombuf_free(old);
  return QOR_ERR_NONE;
}
