// Declaring attributes and attributes of attributes from format letters or a
// message buffer.
#include <stdarg.h>

#include "core/objects/atom_text.h"
#include "core/objects/attr_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Builds an attribute object whose first atoms come from a format string with arguments or from a
// message buffer, and can hand it on to a class, an object or one of their attributes. Both
// sources are turned into a temporary atom array, which goes to attribute_new_atoms and is freed
// afterwards. The variadic functions open and close their va_list around new_format_va, then let
// attr_add_made pass the new attribute to the matching add function.
t_object *new_format_va(const char *name, t_symbol *type, t_qor_int flags, const char *fmt, va_list args) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (atom_setformat_va(&ac, &av, fmt, args) != QOR_ERR_NONE) ac = 0;
  t_object *attr = attribute_new_atoms(name, type, flags, ac, av);
  sysmem_freeptr(av);
  return attr;
}

}  // namespace

t_object *attribute_new_format(const char *name, t_symbol *type, t_qor_int flags, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  t_object *attr = new_format_va(name, type, flags, fmt, args);
  va_end(args);
  return attr;
}

t_object *attribute_new_binbuf(const char *name, t_symbol *type, t_qor_int flags, struct binbuf *b) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // A failed conversion does not stop the attribute from being made: the count is forced to 0, so
  // it starts without atoms.
  if (atom_setbinbuf(&ac, &av, b) != QOR_ERR_NONE) ac = 0;
  t_object *attr = attribute_new_atoms(name, type, flags, ac, av);
  sysmem_freeptr(av);
  return attr;
}

t_qor_err class_addattr_format(t_class *c, const char *name, t_symbol *type, t_qor_int flags, const char *fmt,
                               ...) {
  va_list args;
  va_start(args, fmt);
  t_object *attr = new_format_va(name, type, flags, fmt, args);
  va_end(args);
  // The lambda carries the receiver, so attr_add_made needs only the attribute; the add variants
  // differ just in this call.
  return attr_add_made(attr, [c](t_object *a) { return class_addattr(c, a); });
}

t_qor_err object_addattr_format(t_object *x, const char *name, t_symbol *type, t_qor_int flags, const char *fmt,
                                ...) {
  va_list args;
  va_start(args, fmt);
  t_object *attr = new_format_va(name, type, flags, fmt, args);
  va_end(args);
  return attr_add_made(attr, [x](t_object *a) { return object_addattr(x, a); });
}

t_qor_err class_attr_addattr_format(t_class *c, const char *attrname, const char *attrattrname, t_symbol *type,
                                    t_qor_int flags, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  t_object *attr = new_format_va(attrattrname, type, flags, fmt, args);
  va_end(args);
  // attrname is the attribute that receives the new one, looked up by symbol; attrattrname is the
  // name the new one bears.
  t_symbol *name = gensym(attrname);
  return attr_add_made(attr, [c, name](t_object *a) { return class_attr_addattr(c, name, a); });
}

t_qor_err object_attr_addattr_format(t_object *x, const char *attrname, const char *attrattrname, t_symbol *type,
                                     t_qor_int flags, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  t_object *attr = new_format_va(attrattrname, type, flags, fmt, args);
  va_end(args);
  t_symbol *name = gensym(attrname);
  return attr_add_made(attr, [x, name](t_object *a) { return object_attr_addattr(x, name, a); });
}
