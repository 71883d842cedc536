// Attribute values moved between objects and dictionaries.
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/dictionary_attribute_private.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

using namespace qor_dictionary;

namespace {

bool is_number(const t_atom &a) { return a.a_type == A_INT || a.a_type == A_FLOAT; }

// Longs and floats count as one kind, so a stored 1 can match a current 0.5.
bool same_kind(const t_atom &a, const t_atom &b) {
  return a.a_type == b.a_type || (is_number(a) && is_number(b));
}

// Whether n atoms have the shape of the attribute's current value.
bool fits(t_qor_int n, const t_atom *av, t_symbol *style, t_qor_int curc, const t_atom *curv) {
  if (n <= 0 || n != curc) return false;
  if (n == 1 && style == syms().onoff) return av[0].a_type == A_INT && av[0].a_w.w_long < 2;
  // The first atom must be a float, so 10 20 100 50 as longs is refused, while 0.2 0.4 0.6 1
  // passes although its last atom is a long.
  if (n == 4 && style == syms().rgba) {
    if (av[0].a_type != A_FLOAT) return false;
    for (int i = 0; i < 4; i++)
      if (atom_getfloat(av + i) > 1.f) return false;
    return true;
  }
  for (t_qor_int i = 0; i < n; i++)
    if (!same_kind(av[i], curv[i])) return false;
  return true;
}

// The atoms stay the dictionary's own, which is why nothing is freed after the setter has read
// them.
t_qor_err set_from(t_dictionary *d, t_symbol *key, t_object *obj, t_symbol *attr) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(d, key, &ac, &av) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  return object_attr_setvalueof(obj, attr, ac, av);
}

}  // namespace

t_qor_err dictionary_appendattribute(t_dictionary *d, t_symbol *key, t_symbol *attr, t_object *obj) {
  return dictionary_appendattribute_frozen(d, key, attr, 0, obj);
}

t_qor_err dictionary_appendattribute_frozen(t_dictionary *d, t_symbol *key, t_symbol *attr, t_qor_int frozen,
                                            t_object *obj) {
  if (!d || !key || !attr || !obj) return QOR_ERR_GENERIC;
  t_object *a = object_attr_get(obj, attr);
  if (!a) return QOR_ERR_GENERIC;
  return dictionary_appendfoundattribute(d, key, attr, a, frozen, obj);
}

t_qor_err dictionary_appendfoundattribute(t_dictionary *d, t_symbol *key, t_symbol *attr, t_object *a,
                                          t_qor_int frozen, t_object *obj) {
  // Starting from 0 and null makes the getter supply the array, which is freed below once its
  // atoms have been stored.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The attribute is obj's own, so it is read where object_attr_getvalueof
  // would find it, without a second look-up.
  t_qor_err err = frozen ? object_attr_getvalueof_frozen(obj, attr, 0, &ac, &av)
                         : attr_access_getvalue(obj, a, attr, &ac, &av);
  // An array attribute that holds a single atom is still stored as an atom array, so its stored
  // form does not change with its length.
  if (err == QOR_ERR_NONE && ac >= 1 && av) {
    bool array_attr = object_classname(a) == syms().attr_offset_array;
    // The attribute keeps its objects: the dictionary holds them by reference.
    err = ac == 1 && !array_attr ? dictionary_appendatom_flags(d, key, av, QOR_HOLD_REF)
                                 : dictionary_appendatoms_flags(d, key, ac, av, QOR_HOLD_REF);
  } else if (err == QOR_ERR_NONE) {
    // A getter that succeeds but gives no atoms counts as a failure, and the key is not stored.
    err = QOR_ERR_GENERIC;
  }
  sysmem_freeptr(av);
  return err;
}

t_qor_err dictionary_getattribute(t_dictionary *d, t_symbol *key, t_symbol *attr, t_object *obj) {
  if (!obj) return QOR_ERR_GENERIC;
  t_dictionary *proto = nullptr;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (!dictionary_attribute_atoms(d, object_class(obj), &proto, key, &ac, &av)) return QOR_ERR_GENERIC;
  return object_attr_setvalueof(obj, attr, ac, av);
}

// The prototype is looked up only at the first key that d cannot answer, then reused through
// *proto. With keys a, b, c and only a in d, b triggers the look-up and c finds it done.
bool dictionary_attribute_atoms(t_dictionary *d, t_class *c, t_dictionary **proto, t_symbol *key,
                                t_qor_int *argc, t_atom **argv) {
  if (d && dictionary_getatoms(d, key, argc, argv) == QOR_ERR_NONE) return true;
  if (!*proto && c) *proto = dictionary_prototypefromclass(c);
  return *proto && dictionary_getatoms(*proto, key, argc, argv) == QOR_ERR_NONE;
}

t_qor_err dictionary_applyattributes(t_dictionary *d, t_object *obj, t_symbol *attr) {
  if (!d || !obj || !attr) return QOR_ERR_GENERIC;
  // A key named like the attribute settles the matter: the setter's result is returned even if it
  // is an error, and no other key is tried.
  if (dictionary_hasentry(d, attr)) return set_from(d, attr, obj, attr);

  t_qor_int sc = 0;
  t_atom *sv = nullptr;
  t_symbol *style = nullptr;
  // Without a style attribute style stays null, and values are then compared with the current ones
  // atom by atom.
  if (object_attr_attr_getvalueof(obj, attr, syms().style, &sc, &sv) == QOR_ERR_NONE && sc > 0 && sv)
    style = atom_getsym(sv);
  sysmem_freeptr(sv);
  t_qor_int curc = 0;
  t_atom *curv = nullptr;
  // If this read gives nothing, curc stays 0, fits refuses every candidate and the result is an
  // error.
  object_attr_getvalueof(obj, attr, &curc, &curv);

  t_qor_int nkeys = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys(d, &nkeys, &keys);
  t_symbol *match = nullptr;
  // Stops at the first key that fits. Each key tried is read as atoms, so its string value becomes
  // a symbol even when it does not match.
  for (t_qor_int i = 0; i < nkeys && !match; i++) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, keys[i], &ac, &av) == QOR_ERR_NONE && fits(ac, av, style, curc, curv))
      match = keys[i];
  }
  dictionary_freekeys(d, nkeys, keys);
  sysmem_freeptr(curv);
  // match is a symbol, not a pointer into the freed key array, so it can still be used here to
  // read the value again.
  return match ? set_from(d, match, obj, attr) : QOR_ERR_GENERIC;
}
