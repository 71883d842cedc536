// Freezing an attribute's value for one object, and hiding or disabling it.
// Each keeps its state in attributes of the object's own copy of the
// attribute ("frozen", "freezevalue", "invisible", "disabled").
#include "core/objects/atom.h"
#include "core/objects/attr_private.h"
#include "core/objects/obex.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Sets per-object flags on attributes and keeps a snapshot of a value while it is frozen. Freezing
// reads the live value and stores it beside the flag; object_attr_getvalueof_frozen tests the flag
// to choose between snapshot and live value, and object_attr_copyfrozenvalue writes the snapshot
// back to the live attribute. A successful change of state ends with a notification to the object.
t_qor_err set_long(t_object *attr, t_symbol *attrattrname, t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  return object_attr_setvalueof(attr, attrattrname, 1, &a);
}

// Sets a "char" flag of the attribute, adding it to the object's own copy
// when the attribute does not carry one yet; then notifies.
t_qor_err set_flag(t_object *x, t_symbol *attrname, t_symbol *flagname, t_qor_int value, t_symbol *notice) {
  t_object *attr = object_attr_get(x, attrname);
  if (!attr) return QOR_ERR_GENERIC;
  if (object_attr_get(attr, flagname)) {
    set_long(attr, flagname, value);
  } else {
    t_atom a;
    atom_setlong(&a, value);
    object_attr_addattr_atoms(x, attrname->s_name, flagname->s_name, attr_sym().s_char, 0, 1, &a);
  }
  // The attribute is looked up again because adding the flag may have given the object its own
  // copy, which attr would not point to.
  object_notify(x, notice, object_attr_get(x, attrname));
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err object_attr_freeze(t_object *x, t_symbol *attrname, t_qor_int freeze) {
  static t_symbol *const ps_attr_freeze = gensym("attr_freeze");
  const attr_symbols &s = attr_sym();
  t_object *attr = object_attr_get(x, attrname);
  if (!attr) return QOR_ERR_GENERIC;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The live value is taken before any state changes, so the snapshot holds what the object had at
  // the time of the call.
  object_attr_getvalueof(x, attrname, &ac, &av);
  if (object_attr_get(attr, s.frozen)) {
    set_long(attr, s.frozen, freeze);
    // Unfreezing only clears the flag. The old snapshot stays stored but is not read while the
    // flag is 0, and the next freeze overwrites it.
    if (freeze) object_attr_setvalueof(attr, s.freezevalue, ac, av);
  } else if (!freeze) {
    sysmem_freeptr(av);
    // An attribute that was never frozen cannot be unfrozen: the call fails and no notice is sent.
    return QOR_ERR_GENERIC;
  } else {
    t_atom one;
    atom_setlong(&one, 1);
    // The snapshot is added before the flag, so the flag does not announce a value that is not
    // there yet.
    object_attr_addattr_atoms(x, attrname->s_name, "freezevalue", s.s_atom, 0, ac, av);
    object_attr_addattr_atoms(x, attrname->s_name, "frozen", s.s_char, 0, 1, &one);
  }
  sysmem_freeptr(av);
  object_notify(x, ps_attr_freeze, object_attr_get(x, attrname));
  return QOR_ERR_NONE;
}

t_qor_err object_attr_setinvisible(t_object *x, t_symbol *attrname, t_qor_int invisible) {
  static t_symbol *const ps_notice = gensym("attr_setinvisible");
  return set_flag(x, attrname, attr_sym().invisible, invisible, ps_notice);
}

t_qor_err object_attr_setdisabled(t_object *x, t_symbol *attrname, t_qor_int disabled) {
  static t_symbol *const ps_notice = gensym("attr_setdisabled");
  return set_flag(x, attrname, attr_sym().disabled, disabled, ps_notice);
}

t_qor_err object_attr_getvalueof_frozen(t_object *x, t_symbol *attrname, t_qor_int onlyfrozen, t_qor_int *ac,
                                        t_atom **av) {
  const attr_symbols &s = attr_sym();
  t_qor_int fc = 0;
  t_atom *fv = nullptr;
  t_qor_err err = object_attr_attr_getvalueof(x, attrname, s.frozen, &fc, &fv);
  // A missing flag, an empty one and a zero all count as not frozen.
  bool frozen = err == QOR_ERR_NONE && fc > 0 && fv && atom_getlong(fv) != 0;
  sysmem_freeptr(fv);
  if (frozen) return object_attr_attr_getvalueof(x, attrname, s.freezevalue, ac, av);
  if (onlyfrozen) return QOR_ERR_GENERIC;
  return object_attr_getvalueof(x, attrname, ac, av);
}

t_qor_err object_attr_copyfrozenvalue(t_object *x, t_symbol *attrname) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // Asking for frozen values only makes an unfrozen attribute end in an error here, instead of
  // writing the live value onto itself.
  t_qor_err err = object_attr_getvalueof_frozen(x, attrname, 1, &ac, &av);
  if (err != QOR_ERR_NONE) return err;
  // An empty snapshot leaves the live value alone. The attribute stays frozen after the copy.
  if (ac > 0 && av) object_attr_setvalueof(x, attrname, ac, av);
  sysmem_freeptr(av);
  return QOR_ERR_NONE;
}
