// Shared internals of the attribute-access files: the questions put to an
// attribute object, answered by direct calls for the kernel's attribute
// classes and by message for any other object.
#pragma once

#include "core/objects/qor_types.h"

struct hashtab;
struct mclass;

struct attr_access_symbols {
  t_symbol *getname, *gettype, *getmethod, *usercanget, *usercanset, *get, *set;
  t_symbol *attributes, *methods, *dumpout, *attr_modified, *attr_added, *attr_deleted;
  t_symbol *attr_get, *attr_gettarget, *attr_getnames, *object_clone, *getvalueof, *setvalueof;
  t_symbol *getvalueof_ext, *setvalueof_ext, *sticky_method, *all, *newobj, *decorator;
  t_symbol *attribute, *attr_offset, *attr_offset_array, *attribute_threadspecific;
};
const attr_access_symbols &attr_access_sym();

// Name, getter or setter, and user permission of an attribute object.
t_symbol *attr_access_name(t_object *attr);
method attr_access_fn(t_object *attr, bool get);
bool attr_access_usercan(t_object *attr, bool get);

// The instance attribute table of an object, or null; never makes one.
struct hashtab *attr_access_instance_table(t_object *x);
// The object's own (instance) attribute of that name, or null.
t_object *attr_access_instance_attr(t_object *x, t_symbol *name);
// What object_attr_get(x, name) answers into *found, and whether the answer
// comes from x's own table or its class's alone (no class hook asked), so
// that it holds while the attribute generation and the class cache's stay.
bool attr_access_tabled(t_object *x, t_symbol *name, t_object **found);

// Runs the getter of attr, found on x under name, as object_attr_getvalueof
// does once it has found the attribute (on the object "attr_gettarget" names).
t_qor_err attr_access_getvalue(t_object *x, t_object *attr, t_symbol *name, t_qor_int *argc, t_atom **argv);
// Whether x's attributes run on x itself (its class names no other target).
bool attr_access_targets_self(t_object *x);
// The value of attr, found on x, into *a when attr is a plain field of x
// itself (attr_offset_plainfield): what its getter answers, without the
// getter; false, *a untouched, when it must be read through the getter.
bool attr_access_readfield(t_object *x, t_object *attr, t_atom *a);
// Runs the setter of attr, found on x under name by object_attr_get, as
// object_attr_setvalueof does once it has found it (the same notices).
t_qor_err attr_access_setvalue(t_object *x, t_object *attr, t_symbol *name, t_qor_int argc, t_atom *argv);
// The first value of the attribute x itself has under name (not one of an
// object it boxes) into *a, as object_attr_getsym and its kin read it, the
// attribute found once; false when x has none or it reads none.
bool attr_access_getown(t_object *x, t_symbol *name, t_atom *a);

// Whether x is an object box, and the object it holds.
t_object *attr_access_boxed(t_object *x);
