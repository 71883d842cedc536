// "getformat": a template of dollar atoms for editing an attribute's value.
#include "core/objects/atom.h"
#include "core/objects/attr_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// Allocates dollar atoms numbered from 1, one for each value of the attribute but at least 1 and
// at most 9.
t_qor_err attr_getformat(t_object *attr, t_object *x, t_qor_int *ac, t_atom **av) {
  if (!attr) return QOR_ERR_INVALID_PTR;
  static t_symbol *const ps_getsize = gensym("getsize");
  t_qor_int n = (t_qor_int)(intptr_t)object_method(attr, ps_getsize);
  // For larger sizes the value itself is read, and its count replaces the size unless the read
  // yields nothing.
  if (n > 4) {
    t_qor_int count = 0;
    t_atom *value = nullptr;
    attr_get(attr, x, &count, &value);
    if (count > 0 && value) n = count;
    sysmem_freeptr(value);
  }
  // So 0 gives 1, 3 gives 3, and 20 gives 9.
  t_qor_int k = n <= 1 ? 1 : (n < 9 ? n : 9);
  t_qor_err err = atom_alloc_array(k, ac, av, nullptr);
  if (err) return err;
  for (t_qor_int i = 0; i < k; i++) {
    (*av)[i].a_type = A_DOLLAR;
    (*av)[i].a_w.w_long = i + 1;
  }
  return QOR_ERR_NONE;
}
