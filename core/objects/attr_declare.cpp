// Declaring attributes with an initial value, and attributes of attributes on
// classes and objects.
#include "core/objects/atom.h"
#include "core/objects/attr_private.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/console.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// ---- Attributes with an initial value ----------------------------------------

t_object *attribute_new_atoms(const char *name, t_symbol *type, t_qor_int flags, t_qor_int ac, t_atom *av) {
  t_object *attr = attribute_new(name, type, flags, nullptr, nullptr);
  if (!attr) return nullptr;
  t_atom empty;
  // A symbol attribute given no atoms starts as the empty symbol: ac becomes 1 and av points at
  // the local atom, which lives only until this function returns. Other types pass their zero
  // count on unchanged.
  if (type == attr_sym().s_symbol && ac == 0) {
    atom_setsym(&empty, attr_sym().empty);
    ac = 1;
    av = &empty;
  }
  // No owning object exists yet, so null is passed in its place.
  attr_set(attr, nullptr, ac, av);
  return attr;
}

t_object *attribute_new_attrval(const char *name, t_symbol *type, t_qor_int flags, t_symbol *attrname,
                                t_object *o) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The result is not checked. If the read leaves ac at 0, the attribute is still made, just as
  // attribute_new_atoms makes one from no atoms.
  object_attr_getvalueof(o, attrname, &ac, &av);
  t_object *attr = attribute_new_atoms(name, type, flags, ac, av);
  // The getter allocated these atoms because av was null; they are needed only until the initial
  // value has been set.
  sysmem_freeptr(av);
  return attr;
}

t_object *attribute_new_objval(const char *name, t_symbol *type, t_qor_int flags, t_object *o) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // Asks the object for its own value, not for a named attribute. For a null o, object_getvalueof
  // returns at once, leaving ac at 0 and av null.
  object_getvalueof(o, &ac, &av);
  t_object *attr = attribute_new_atoms(name, type, flags, ac, av);
  sysmem_freeptr(av);
  return attr;
}

t_qor_err class_addattr_atoms(t_class *c, const char *name, t_symbol *type, t_qor_int flags, t_qor_int ac,
                              t_atom *av) {
  // attribute_new_atoms may answer null, so attr_add_made has to accept that; the lambda supplies
  // the adding step for this kind of owner.
  return attr_add_made(attribute_new_atoms(name, type, flags, ac, av), [c](t_object *a) { return class_addattr(c, a); });
}

t_qor_err object_addattr_atoms(t_object *x, const char *name, t_symbol *type, t_qor_int flags, t_qor_int ac,
                               t_atom *av) {
  return attr_add_made(attribute_new_atoms(name, type, flags, ac, av), [x](t_object *a) { return object_addattr(x, a); });
}

// ---- Attributes of a class attribute ---------------------------------------

t_qor_err class_attr_addattr(t_class *c, t_symbol *attrname, t_object *attrattr) {
  t_object *attr = class_attr_get(c, attrname);
  if (!attr) return QOR_ERR_GENERIC;
  // The addition lands on the class's own attribute, so it shows in each object that has no local
  // attribute of that name. object_attr_addattr is the form that affects a single object.
  return object_addattr(attr, attrattr);
}

t_qor_err class_attr_addattr_atoms(t_class *c, const char *attrname, const char *attrattrname, t_symbol *type,
                                   t_qor_int flags, t_qor_int ac, t_atom *av) {
  t_symbol *name = gensym(attrname);
  return attr_add_made(attribute_new_atoms(attrattrname, type, flags, ac, av),
                  [c, name](t_object *a) { return class_attr_addattr(c, name, a); });
}

t_object *class_attr_attr_get(t_class *c, t_symbol *attrname, t_symbol *attrattrname) {
  t_object *attr = class_attr_get(c, attrname);
  // An attribute is itself an object, so the ordinary lookup finds the attributes attached to it.
  return attr ? object_attr_get(attr, attrattrname) : nullptr;
}

t_qor_err class_attr_attr_getvalueof(t_class *c, t_symbol *attrname, t_symbol *attrattrname, t_qor_int *ac,
                                     t_atom **av) {
  t_object *attr = class_attr_get(c, attrname);
  // When the class has no such attribute, ac and av are left untouched.
  return attr ? object_attr_getvalueof(attr, attrattrname, ac, av) : QOR_ERR_GENERIC;
}

t_qor_err class_attr_attr_setvalueof(t_class *c, t_symbol *attrname, t_symbol *attrattrname, t_qor_int ac,
                                     t_atom *av) {
  t_object *attr = class_attr_get(c, attrname);
  // The class attribute is the object being set here, so the "attr_modified" notice comes from it
  // and not from instances of the class.
  return attr ? object_attr_setvalueof(attr, attrattrname, ac, av) : QOR_ERR_GENERIC;
}

// ---- Attributes of an object's attribute --------------------------------------

t_qor_err object_attr_enforcelocal(t_object *x, t_symbol *attrname) {
  t_object *table = nullptr;
  // Looks in x's own table directly, because object_attr_get would also answer with a class
  // attribute and hide the fact that x has no local one.
  object_obex_lookup(x, attr_sym().attributes, &table);
  t_object *local = nullptr;
  if (table && hashtab_lookup((t_hashtab *)table, attrname, &local) == QOR_ERR_NONE && local) return QOR_ERR_NONE;
  // Finds the class's attribute or the answer of its hook. Once added, the clone hides the class
  // attribute in lookups on x, and a second call returns at the check above without cloning again.
  t_object *attr = object_attr_get(x, attrname);
  t_object *copy = attr ? attr_clone(attr) : nullptr;
  if (copy) {
    t_qor_err err = object_addattr(x, copy);
    // A copy that was not added has no other owner.
    if (err != QOR_ERR_NONE) object_free(copy);
    return err;
  }
  // Reached when no attribute was found or it could not be cloned. Either argument may be null
  // here, hence the substitutes in the text.
  error("object_attr_enforcelocal: could not enforce %s in %s", attrname ? attrname->s_name : "(null)",
        x ? object_classname(x)->s_name : "(null)");
  return QOR_ERR_GENERIC;
}

t_qor_err object_attr_addattr(t_object *x, t_symbol *attrname, t_object *attrattr) {
  // The local copy must exist first, so that the lookup below finds it and attrattr is attached
  // for x alone. The copy stays on x even if the later add fails.
  if (object_attr_enforcelocal(x, attrname) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  t_object *attr = object_attr_get(x, attrname);
  if (!attr) return QOR_ERR_GENERIC;
  return object_addattr(attr, attrattr);
}

t_qor_err object_attr_addattr_atoms(t_object *x, const char *attrname, const char *attrattrname, t_symbol *type,
                                    t_qor_int flags, t_qor_int ac, t_atom *av) {
  t_symbol *name = gensym(attrname);
  return attr_add_made(attribute_new_atoms(attrattrname, type, flags, ac, av),
                  [x, name](t_object *a) { return object_attr_addattr(x, name, a); });
}

t_object *object_attr_attr_get(t_object *x, t_symbol *attrname, t_symbol *attrattrname) {
  t_object *attr = object_attr_get(x, attrname);
  // Reading makes no local copy, so the answer may come from the class's attribute.
  return attr ? object_attr_get(attr, attrattrname) : nullptr;
}

t_qor_err object_attr_attr_getvalueof(t_object *x, t_symbol *attrname, t_symbol *attrattrname, t_qor_int *ac,
                                      t_atom **av) {
  t_object *attr = object_attr_get(x, attrname);
  return attr ? object_attr_getvalueof(attr, attrattrname, ac, av) : QOR_ERR_GENERIC;
}

t_qor_err object_attr_attr_setvalueof(t_object *x, t_symbol *attrname, t_symbol *attrattrname, t_qor_int ac,
                                      t_atom *av) {
  t_object *attr = object_attr_get(x, attrname);
  // Sets the value on whichever attribute the lookup finds and makes no local copy. When x has
  // none of its own, the class's attribute changes, and other objects that use it see the new
  // value.
  return attr ? object_attr_setvalueof(attr, attrattrname, ac, av) : QOR_ERR_GENERIC;
}

t_qor_int object_attr_attr_getlong(t_object *x, t_symbol *attrname, t_symbol *attrattrname) {
  t_object *attr = object_attr_get(x, attrname);
  // A missing attribute reads as 0, the same as a stored 0; object_attr_attr_getvalueof tells the
  // two apart through its error code.
  return attr ? object_attr_getlong(attr, attrattrname) : 0;
}
