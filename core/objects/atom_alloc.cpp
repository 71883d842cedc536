// Copying atoms and the caller-or-callee array convention.
#include <cstring>

#include "core/objects/atom.h"
#include "core/runtime/sysmem.h"

namespace {
// Null means either an empty request or a failed allocation, so a caller that accepts n = 0 has to
// tell the two apart.
t_atom *new_atoms(t_qor_int n) {
  if (n <= 0) return nullptr;
  return reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_qor_size>(n) * sizeof(t_atom)));
}
// Dereferences both arguments, so they must be checked for null first. A leftover pointer with a
// count of 0 still asks for an allocation.
bool caller_supplied(const t_qor_int *count, t_atom *const *array) { return *count != 0 && *array; }
}  // namespace

t_qor_err copyatoms(t_qor_int n, const t_atom *src, t_qor_int *count, t_atom **array) {
  if (!count || !array) return QOR_ERR_GENERIC;
  if (n < 0) n = 0;
  if (n > 0 && !src) return QOR_ERR_GENERIC;
  if (caller_supplied(count, array)) {
    // A short caller array is not an error: 5 atoms into room for 3 copies 3 and reports 3.
    // memmove is used so that source and destination may overlap.
    t_qor_int k = n < *count ? n : *count;
    if (k > 0) std::memmove(*array, src, static_cast<size_t>(k) * sizeof(t_atom));
    *count = k;
    return QOR_ERR_NONE;
  }
  t_atom *block = new_atoms(n);
  // With n = 0 the null block is a valid result, leaving a null array and a count of 0.
  if (n > 0 && !block) {
    *count = 0;
    return QOR_ERR_GENERIC;
  }
  if (n > 0) std::memcpy(block, src, static_cast<size_t>(n) * sizeof(t_atom));
  *array = block;
  *count = n;
  return QOR_ERR_NONE;
}

t_qor_err atom_alloc(t_qor_int *count, t_atom **array, char *allocated) {
  if (!count || !array) return QOR_ERR_INVALID_PTR;
  if (caller_supplied(count, array)) {
    if (allocated) *allocated = 0;
    return QOR_ERR_NONE;
  }
  t_atom *block = new_atoms(1);
  if (!block) {
    *count = 0;
    return QOR_ERR_OUT_OF_MEM;
  }
  *array = block;
  *count = 1;
  if (allocated) *allocated = 1;
  return QOR_ERR_NONE;
}

t_qor_err atom_alloc_array(t_qor_int n, t_qor_int *count, t_atom **array, char *allocated) {
  if (!count || !array) return QOR_ERR_INVALID_PTR;
  if (caller_supplied(count, array)) {
    if (allocated) *allocated = 0;
    // Too small an array fails with the count unchanged; otherwise the count shrinks from the
    // capacity to n.
    if (*count < n) return QOR_ERR_GENERIC;
    *count = n;
    return QOR_ERR_NONE;
  }
  *count = 0;
  t_atom *block = new_atoms(n);
  if (!block) return QOR_ERR_OUT_OF_MEM;
  *array = block;
  *count = n;
  if (allocated) *allocated = 1;
  return QOR_ERR_NONE;
}

t_atom *atom_dynamic_start(const t_atom *local, t_qor_int count, t_qor_int needed) {
  // The heap path can return null, so the result needs a test before use.
  if (needed > 0 && needed > count) return new_atoms(needed);
  return const_cast<t_atom *>(local);
}

void atom_dynamic_end(const t_atom *local, t_atom *array) {
  // Only the pointer comparison tells a heap array from the local one, so pass the same local as
  // at the start.
  if (array && array != local) sysmem_freeptr(array);
}
