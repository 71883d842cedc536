// The older dictionary interface over linked lists.
#include "core/objects/dictionary_legacy.h"

#include <cstring>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/container_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

using qor_containers::as_method;

namespace {

// Keeps dictionaries as linked lists of key and atom entries, and arrays as growable blocks of
// atoms. Entries and arrays are objects whose free methods also free the objects in their atoms.
// Appending wraps a copy of the caller's atom in an entry and adds it to the list; the getters
// search for the first match and read its atom as the kind asked for. Array calls take an atom,
// check that it holds an array, and then go to the slot.
void entry_free(t_dictentry *e) {
  if (e->value.a_type == A_OBJ && e->value.a_w.w_obj) freeobject(e->value.a_w.w_obj);
}

// Frees the objects in the atoms first, as the pointers to them lie in the block released next.
void array_free(t_dictarray *a) {
  for (t_qor_int i = 0; i < a->count; i++)
    if (a->atoms[i].a_type == A_OBJ && a->atoms[i].a_w.w_obj) freeobject(a->atoms[i].a_w.w_obj);
  sysmem_freeptr(a->atoms);
  a->atoms = nullptr;
  a->count = 0;
}

// Small-header classes without messages, made on first use.
t_class *small_class(const char *name, method freefn, size_t size) {
  t_class *c = class_new(name, nullptr, freefn, static_cast<t_qor_int>(size), nullptr, 0);
  // Set before the first object is made: t_dictentry and t_dictarray have only o_messlist and
  // o_magic ahead of their own fields.
  if (c) c->c_tiny = 1;
  return c;
}

// The function-local static makes the class once, even when two threads are the first to ask for
// it.
t_class *entry_class() {
  static t_class *const c = small_class("dictentry", as_method(entry_free), sizeof(t_dictentry));
  return c;
}

t_class *array_class() {
  static t_class *const c = small_class("dictarray", as_method(array_free), sizeof(t_dictarray));
  return c;
}

struct key_search {
  t_symbol *key;
};

// Compares symbol pointers, not text; the functions taking a name therefore pass it through gensym
// first.
t_qor_int has_key(void *entry, void *arg) {
  return static_cast<t_dictentry *>(entry)->key == static_cast<key_search *>(arg)->key;
}

t_dictentry *first_entry(t_linklist *dict, t_symbol *key) {
  if (!dict) return nullptr;
  key_search k{key};
  void *found = nullptr;
  linklist_findfirst(dict, &found, has_key, &k);
  return static_cast<t_dictentry *>(found);
}

t_object *held_object(const t_atom *a) {
  return a && a->a_type == A_OBJ && qor_containers::is_object(a->a_w.w_obj) ? a->a_w.w_obj : nullptr;
}

// The class test must come before the cast, because an object atom may as well hold a list or some
// other object.
t_dictarray *held_array(const t_atom *a) {
  t_object *o = held_object(a);
  return o && object_class(o) == array_class() ? reinterpret_cast<t_dictarray *>(o) : nullptr;
}

// The atom at i of the array an atom holds, or null.
const t_atom *array_atom(const t_atom *array, t_qor_int i) {
  t_dictarray *a = held_array(array);
  return a && i >= 0 && i < a->count ? a->atoms + i : nullptr;
}

// Kinds other than long and float give QOR_ERR_INVALID_PTR and leave *value untouched. A float of
// 2.9 gives 2, and -2.9 gives -2.
t_qor_err number_as_long(const t_atom &a, t_qor_int *value) {
  if (a.a_type == A_INT)
    *value = a.a_w.w_long;
  else if (a.a_type == A_FLOAT)
    *value = static_cast<t_qor_int>(a.a_w.w_float);  // toward zero
  else
    return QOR_ERR_INVALID_PTR;
  return QOR_ERR_NONE;
}

t_qor_err number_as_float(const t_atom &a, double *value) {
  if (a.a_type == A_FLOAT)
    *value = a.a_w.w_float;
  else if (a.a_type == A_INT)
    *value = a.a_w.w_long;
  else
    return QOR_ERR_INVALID_PTR;
  return QOR_ERR_NONE;
}

// The slot at i, growing the array to i + 1 atoms first; null when the atom
// holds no array or memory runs out.
t_atom *array_slot(t_atom *array, t_qor_int i) {
  t_dictarray *a = held_array(array);
  if (!a || i < 0) return nullptr;
  // With count 2 and i 5 the block grows to 6 atoms: 2, 3 and 4 are cleared, and 5 is the slot
  // returned. An i below count skips this.
  if (i >= a->count) {
    auto *grown = reinterpret_cast<t_atom *>(
        sysmem_resizeptrclear(a->atoms, static_cast<t_qor_size>(i + 1) * sizeof(t_atom)));
    // A failed growth leaves atoms and count as they were.
    if (!grown) return nullptr;
    a->atoms = grown;
    a->count = i + 1;
  }
  return a->atoms + i;
}

}  // namespace

// ---- Dictionary ----------------------------------------------------------------

t_linklist *dict_new(t_atom *atom) {
  t_linklist *list = linklist_new();
  if (list && atom) atom_setobj(atom, list);
  return list;
}

// The new entry takes over an object value and frees it with itself. A null list or value, or a
// failed allocation, gives -1. A second entry of the same key goes behind the first, where the
// getters do not reach it.
t_qor_int dict_appendatom2(t_linklist *dict, t_symbol *key, t_atom *value) {
  t_class *c = entry_class();
  if (!dict || !value || !c) return -1;
  auto *e = static_cast<t_dictentry *>(object_alloc(c));
  if (!e) return -1;
  e->key = key;
  e->value = *value;
  t_qor_int n = linklist_append(dict, e);
  if (n < 0) {
    e->value.a_type = A_NOTHING;  // the caller keeps its value
    freeobject(reinterpret_cast<t_object *>(e));
  }
  return n;
}

t_qor_int dict_appendatom(t_linklist *dict, const char *name, t_atom *value) {
  // A null name is stored under the empty string's symbol; dict_getatom maps null the same way, so
  // the entry can be found again.
  return dict_appendatom2(dict, gensym(name ? name : ""), value);
}

t_qor_int dict_appendsym(t_linklist *dict, const char *name, t_symbol *value) {
  t_atom a;
  atom_setsym(&a, value);
  return dict_appendatom(dict, name, &a);
}

t_qor_int dict_appendlong(t_linklist *dict, const char *name, t_qor_int value) {
  t_atom a;
  atom_setlong(&a, value);
  return dict_appendatom(dict, name, &a);
}

t_qor_int dict_appendfloat(t_linklist *dict, const char *name, double value) {
  t_atom a;
  atom_setfloat(&a, value);
  return dict_appendatom(dict, name, &a);
}

// The atom is copied, but an object in it still belongs to the entry and goes when the entry is
// freed.
t_qor_err dict_getatom2(t_linklist *dict, t_symbol *key, t_atom *value) {
  t_dictentry *e = first_entry(dict, key);
  if (!e || !value) return QOR_ERR_GENERIC;
  *value = e->value;
  return QOR_ERR_NONE;
}

t_qor_err dict_getatom(t_linklist *dict, const char *name, t_atom *value) {
  return dict_getatom2(dict, gensym(name ? name : ""), value);
}

// The kind is checked before the write, so *value is set only on success.
t_qor_err dict_getsym(t_linklist *dict, const char *name, t_symbol **value) {
  t_atom a;
  if (!value || dict_getatom(dict, name, &a) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  if (a.a_type != A_SYM) return QOR_ERR_INVALID_PTR;
  *value = a.a_w.w_sym;
  return QOR_ERR_NONE;
}

t_qor_err dict_getlong(t_linklist *dict, const char *name, t_qor_int *value) {
  t_atom a;
  if (!value || dict_getatom(dict, name, &a) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  return number_as_long(a, value);
}

t_qor_err dict_getfloat(t_linklist *dict, const char *name, double *value) {
  t_atom a;
  if (!value || dict_getatom(dict, name, &a) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  return number_as_float(a, value);
}

t_qor_int dict_getentrycount(t_linklist *dict) { return dict ? linklist_getsize(dict) : 0; }

t_qor_int dict_entryisarray(t_linklist *dict, t_symbol *key) {
  t_dictentry *e = first_entry(dict, key);
  return e && held_array(&e->value) ? 1 : 0;
}

// A nested dictionary is recognised by its class name alone, so any linklist object in the atom
// counts as one.
t_qor_int dict_entryisdict(t_linklist *dict, t_symbol *key) {
  static t_symbol *const ps_linklist = gensym("linklist");
  t_dictentry *e = first_entry(dict, key);
  t_object *o = e ? held_object(&e->value) : nullptr;
  return o && object_classname(o) == ps_linklist ? 1 : 0;
}

// ---- Array ---------------------------------------------------------------------

t_dictarray *dictarray_new(t_qor_int n, t_atom *atoms, t_atom *atom) {
  t_class *c = array_class();
  auto *a = c ? static_cast<t_dictarray *>(object_alloc(c)) : nullptr;
  if (!a) return nullptr;
  // Both fields must be set before any exit that frees the array, because array_free reads them.
  a->atoms = nullptr;
  a->count = 0;
  if (n > 0) {
    a->atoms = reinterpret_cast<t_atom *>(sysmem_newptrclear(static_cast<t_qor_size>(n) * sizeof(t_atom)));
    if (!a->atoms) {
      // The caller's atoms have not been copied yet, so their objects stay with the caller.
      freeobject(reinterpret_cast<t_object *>(a));
      return nullptr;
    }
    // Objects in the copied atoms now belong to the array, and array_free frees them.
    if (atoms) std::memcpy(a->atoms, atoms, static_cast<size_t>(n) * sizeof(t_atom));
    a->count = n;
  }
  // Done last, so a failed call leaves the caller's atom unchanged.
  if (atom) atom_setobj(atom, a);
  return a;
}

t_qor_err dictarray_getlength(t_atom *array, t_qor_int *n) {
  t_dictarray *a = held_array(array);
  if (!a || !n) return QOR_ERR_GENERIC;
  *n = a->count;
  return QOR_ERR_NONE;
}

t_qor_err dictarray_getatom(t_atom *array, t_qor_int i, t_atom *value) {
  const t_atom *v = array_atom(array, i);
  if (!v || !value) return QOR_ERR_GENERIC;
  *value = *v;
  return QOR_ERR_NONE;
}

t_qor_err dictarray_getsym(t_atom *array, t_qor_int i, t_symbol **value) {
  const t_atom *v = array_atom(array, i);
  if (!v || !value) return QOR_ERR_GENERIC;
  if (v->a_type != A_SYM) return QOR_ERR_INVALID_PTR;
  *value = v->a_w.w_sym;
  return QOR_ERR_NONE;
}

t_qor_err dictarray_getlong(t_atom *array, t_qor_int i, t_qor_int *value) {
  const t_atom *v = array_atom(array, i);
  if (!v || !value) return QOR_ERR_GENERIC;
  return number_as_long(*v, value);
}

t_qor_err dictarray_getfloat(t_atom *array, t_qor_int i, double *value) {
  const t_atom *v = array_atom(array, i);
  if (!v || !value) return QOR_ERR_GENERIC;
  return number_as_float(*v, value);
}

t_qor_int dictarray_gettype(t_atom *array, t_qor_int i) {
  const t_atom *v = array_atom(array, i);
  return v ? v->a_type : 0;
}

void dictarray_setatom(t_atom *array, t_qor_int i, t_atom *value) {
  if (!value) return;
  // array_slot gives null for an atom without an array, a negative index or a failed growth;
  // nothing is stored then.
  if (t_atom *slot = array_slot(array, i)) *slot = *value;
}

void dictarray_setlong(t_atom *array, t_qor_int i, t_qor_int value) {
  t_atom a;
  atom_setlong(&a, value);
  dictarray_setatom(array, i, &a);
}

void dictarray_setsym(t_atom *array, t_qor_int i, t_symbol *value) {
  t_atom a;
  atom_setsym(&a, value);
  dictarray_setatom(array, i, &a);
}
