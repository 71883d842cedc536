// Storing and removing dictionary entries.
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/object.h"
#include "core/objects/object_alloc_private.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

using namespace qor_dictionary;

namespace {

t_qor_err append_object_of_class(t_dictionary *d, t_symbol *key, t_object *value, t_symbol *classname) {
  t_atom a;
  atom_setobj(&a, value);
  // Checking the class before storing means that an object of another class leaves the dictionary
  // unchanged and stays with the caller.
  if (!object_of_class(&a, classname)) return QOR_ERR_GENERIC;
  return dictionary_appendatom_flags(d, key, &a, 0);
}

// Stores a new atom array made from argc atoms with the given array flags.
t_qor_err append_array(t_dictionary *d, t_symbol *key, t_qor_int argc, t_atom *argv, t_qor_int arrayflags) {
  t_atomarray *a = atomarray_new(argc, argv);
  if (!a) return QOR_ERR_GENERIC;
  // An array whose length differs from argc counts as a failure. It is freed before arrayflags are
  // applied, so this function has not yet asked it to free the objects that argv names.
  if (argc > 0 && argv && a->ac != argc) {
    object_free(a);
    return QOR_ERR_GENERIC;
  }
  atomarray_flags(a, arrayflags);
  t_atom v;
  atom_setobj(&v, a);
  if (dictionary_appendatom_flags(d, key, &v, 0) == QOR_ERR_NONE) return QOR_ERR_NONE;
  atomarray_flags(a, 0);  // the caller keeps its objects
  object_free(a);
  return QOR_ERR_GENERIC;
}

}  // namespace

// The other append functions end here. The atom is copied by assignment, so for an object only the
// pointer is stored. Null arguments and a failed allocation return before store_entry, so after an
// error the dictionary is unchanged and the caller must still dispose of the value.
t_qor_err dictionary_appendatom_flags(t_dictionary *d, t_symbol *key, const t_atom *value, t_qor_int flags) {
  if (!d || !key || !value) return QOR_ERR_GENERIC;
  auto *e = static_cast<t_dictionary_entry *>(qor_object::alloc_plain(dictionary_entry_class()));
  if (!e) return QOR_ERR_GENERIC;
  e->key = key;
  e->value = *value;
  e->flags = flags;
  // An entry already under this key is taken out and the new one is linked last: storing a, b and
  // then a again gives the order b, a.
  store_entry(d, e);
  return QOR_ERR_NONE;
}

t_qor_err dictionary_appendatom(t_dictionary *d, t_symbol *key, const t_atom *value) {
  return dictionary_appendatom_flags(d, key, value, 0);
}

t_qor_err dictionary_appendlong(t_dictionary *d, t_symbol *key, t_qor_int value) {
  t_atom a;
  atom_setlong(&a, value);
  return dictionary_appendatom_flags(d, key, &a, 0);
}

t_qor_err dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value) {
  t_atom a;
  atom_setfloat(&a, value);
  return dictionary_appendatom_flags(d, key, &a, 0);
}

t_qor_err dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value) {
  t_atom a;
  atom_setsym(&a, value);
  return dictionary_appendatom_flags(d, key, &a, 0);
}

t_qor_err dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value) {
  return dictionary_appendobject_flags(d, key, value, 0);
}

t_qor_err dictionary_appendobject_flags(t_dictionary *d, t_symbol *key, t_object *value, t_qor_int flags) {
  t_atom a;
  atom_setobj(&a, value);
  return dictionary_appendatom_flags(d, key, &a, flags);
}

t_qor_err dictionary_appenddictionary(t_dictionary *d, t_symbol *key, t_object *value) {
  return append_object_of_class(d, key, value, syms().dictionary);
}

t_qor_err dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_object *value) {
  return append_object_of_class(d, key, value, syms().atomarray);
}

t_qor_err dictionary_appendatoms(t_dictionary *d, t_symbol *key, t_qor_int argc, t_atom *argv) {
  return append_array(d, key, argc, argv, ATOMARRAY_FLAG_FREECHILDREN);
}

t_qor_err dictionary_appendatoms_flags(t_dictionary *d, t_symbol *key, t_qor_int argc, t_atom *argv,
                                       t_qor_int flags) {
  // Either flag is enough to leave the objects in argv with the caller. The flags only choose the
  // array's own setting; the entry that holds the array is stored with flags 0.
  bool referenced = flags & (QOR_HOLD_REF | QOR_HOLD_DATA);
  return append_array(d, key, argc, argv, referenced ? 0 : ATOMARRAY_FLAG_FREECHILDREN);
}

t_qor_err dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *text) {
  if (!d || !key) return QOR_ERR_GENERIC;
  // Null text is stored as an empty string. The object is made here, so it must be freed here when
  // the append fails.
  auto *s = static_cast<t_object *>(object_new(gensym("nobox"), syms().string, text ? text : ""));
  if (!s) return QOR_ERR_GENERIC;
  if (dictionary_appendobject_flags(d, key, s, 0) == QOR_ERR_NONE) return QOR_ERR_NONE;
  object_free(s);
  return QOR_ERR_GENERIC;
}

t_qor_err dictionary_appendbinbuf(t_dictionary *d, t_symbol *key, struct binbuf *b) {
  if (!d || !key || !b) return QOR_ERR_GENERIC;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  atom_setbinbuf(&ac, &av, b);
  // A buffer that yields no atoms is an error, not an empty array.
  if (ac <= 0 || !av) {
    sysmem_freeptr(av);
    return QOR_ERR_GENERIC;
  }
  t_qor_err err = append_array(d, key, ac, av, ATOMARRAY_FLAG_FREECHILDREN);
  sysmem_freeptr(av);
  return err;
}

// The value is released together with the entry. If a walk is running, the entry is only marked
// dead and the last walk frees it.
t_qor_err dictionary_deleteentry(t_dictionary *d, t_symbol *key) { return remove_key(d, key, false); }

// The stored value is overwritten with long 0 before the entry is freed, so an object held there
// survives and is the caller's to look after.
t_qor_err dictionary_chuckentry(t_dictionary *d, t_symbol *key) { return remove_key(d, key, true); }
