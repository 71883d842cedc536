// Declaring attributes and attributes of attributes from text.
#include "core/objects/atom_text.h"
#include "core/objects/attr_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// Makes attributes whose first value is written as text, and adds them to a class, an object or
// one of their attributes. attribute_new_parse has the text turned into a temporary atom array,
// builds the attribute from it and frees the array once the attribute has been made. The adding
// functions call it first and give the result to attr_add_made with a lambda that holds the
// receiver.
t_object *attribute_new_parse(const char *name, t_symbol *type, t_qor_int flags, const char *text) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  atom_setparse(&ac, &av, text);
  t_object *attr = attribute_new_atoms(name, type, flags, ac, av);
  sysmem_freeptr(av);
  return attr;
}

t_qor_err class_addattr_parse(t_class *c, const char *name, t_symbol *type, t_qor_int flags, const char *text) {
  return attr_add_made(attribute_new_parse(name, type, flags, text), [c](t_object *a) { return class_addattr(c, a); });
}

t_qor_err object_addattr_parse(t_object *x, const char *name, t_symbol *type, t_qor_int flags, const char *text) {
  return attr_add_made(attribute_new_parse(name, type, flags, text), [x](t_object *a) { return object_addattr(x, a); });
}

t_qor_err class_attr_addattr_parse(t_class *c, const char *attrname, const char *attrattrname, t_symbol *type,
                                   t_qor_int flags, const char *text) {
  // The receiving attribute is found by symbol, while the new one's name stays a C string, because
  // attribute_new_parse takes it that way.
  t_symbol *name = gensym(attrname);
  return attr_add_made(attribute_new_parse(attrattrname, type, flags, text), [c, name](t_object *a) { return class_attr_addattr(c, name, a); });
}

t_qor_err object_attr_addattr_parse(t_object *x, const char *attrname, const char *attrattrname, t_symbol *type,
                                    t_qor_int flags, const char *text) {
  t_symbol *name = gensym(attrname);
  return attr_add_made(attribute_new_parse(attrattrname, type, flags, text),
                    [x, name](t_object *a) { return object_attr_addattr(x, name, a); });
}
