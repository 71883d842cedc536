// Atom producers over other containers: a message buffer's atoms, an
// object's value and an object's attribute value.
#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/binbuf.h"
#include "core/runtime/sysmem.h"

t_qor_err atom_setbinbuf(t_qor_int *count, t_atom **array, t_binbuf *b) {
  if (!count || !array) return QOR_ERR_NONE;
  t_qor_int n = b ? binbuf_countatoms(b) : 0;
  if (n <= 0) {
    *count = 0;
    return QOR_ERR_NONE;
  }
  t_qor_int capacity = *count;
  if (capacity <= 0 || !*array) {
    *count = 0;
    t_atom *made = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * static_cast<size_t>(n)));
    if (!made) return QOR_ERR_NONE;
    *array = made;
    capacity = n;
  }
  t_qor_int typepos = 0, valuepos = 0, filled = 0;
  t_atom a;
  while (filled < capacity && binbuf_getatom(b, &typepos, &valuepos, &a) == 0) (*array)[filled++] = a;
  *count = filled;
  return QOR_ERR_NONE;
}

t_qor_err atom_setobjval(t_qor_int *count, t_atom **array, t_object *o) {
  return object_getvalueof(o, count, array);
}

t_qor_err atom_setattrval(t_qor_int *count, t_atom **array, t_symbol *attrname, t_object *o) {
  return object_attr_getvalueof(o, attrname, count, array);
}
