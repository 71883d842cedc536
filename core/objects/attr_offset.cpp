// The attribute classes `attr_offset` and `attr_offset_array`: the value is a
// field, or an array field, of the owning object. The owner guards its fields.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_generation.h"
#include "core/objects/attr_private.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"

namespace {

// Implements attributes whose value lies in the owning object's memory, found by adding a stored
// byte offset to the object's address. The default getters turn memory into atoms with attr_load
// and the setters go back with attr_store, the type symbol choosing the conversion. The array
// class adds a capacity and, if wanted, a second field that holds the current count. The makers
// keep their classes in s_offset and s_array, which the constructors need, so these call attr_init
// first.
t_class *s_offset = nullptr;
t_class *s_array = nullptr;

t_attr_offset *as_offset(t_object *attr) { return (t_attr_offset *)attr; }
t_attr_offset_array *as_array(t_object *attr) { return (t_attr_offset_array *)attr; }

// The offset counts bytes and is not compared with the object's size, so it must belong to the
// struct that x really is.
char *field(t_object *x, t_qor_int offset) { return (char *)x + offset; }

// ---- attr_offset -------------------------------------------------------------

t_qor_err offset_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_attr_offset *a = as_offset(attr);
  if (!a || !x || !ac || !av) return QOR_ERR_INVALID_PTR;
  t_qor_err err = atom_alloc(ac, av, nullptr);
  if (err) return err;
  *ac = 1;
  attr_load(attr_kind_of(a->a.type), field(x, a->offset), *av);
  return QOR_ERR_NONE;
}

t_qor_err offset_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_attr_offset *a = as_offset(attr);
  // A write without atoms is an error here, while array_set takes it as an empty array. Atoms
  // after the first are ignored.
  if (!a || !x || ac <= 0 || !av) return QOR_ERR_INVALID_PTR;
  attr_store(attr_kind_of(a->a.type), field(x, a->offset), av);
  return QOR_ERR_NONE;
}

t_object *offset_clone(t_object *attr) {
  if (!attr) return nullptr;
  t_attr_offset *copy = (t_attr_offset *)object_clone_generic(attr);
  // The generic copy shares the filter pointers, so the copy needs filters of its own.
  if (copy) attr_clone_filters(&copy->a);
  return (t_object *)copy;
}

t_qor_int offset_getsize(t_object *attr) { return attr ? 1 : 0; }

// ---- attr_offset_array ---------------------------------------------------------

// Elements the array holds: the count field, kept within 0..size, or size.
t_qor_int array_count(t_object *x, const t_attr_offset_array *a) {
  t_qor_int size = a->size > 0 ? a->size : 0;
  // Offset 0 means there is no count field, so a count cannot lie at the very start of the object.
  if (!a->countoffset) return size;
  t_qor_int n;
  // The count field must be a t_qor_int. With size 8, a stored 12 counts as 8 and a stored -1 as
  // 0.
  memcpy(&n, field(x, a->countoffset), sizeof(n));
  if (n < 0) return 0;
  return n < size ? n : size;
}

t_qor_err array_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_attr_offset_array *a = as_array(attr);
  if (!a || !x || !ac || !av) return QOR_ERR_INVALID_PTR;
  t_qor_int n = array_count(x, a);
  // If the caller brings an array, *ac is its room: with room for 4 and 10 elements, 4 are
  // written. Otherwise an array is allocated, which the caller frees with sysmem_freeptr.
  if (*ac && *av) {
    if (*ac < n) n = *ac;
    *ac = n;
  } else {
    *ac = n;
    if (!n) {
      *av = nullptr;
      // An empty array is a success with a null pointer, so callers must check the count before
      // reading.
      return QOR_ERR_NONE;
    }
    *av = (t_atom *)sysmem_newptr((size_t)n * sizeof(t_atom));
    if (!*av) {
      *ac = 0;
      return QOR_ERR_OUT_OF_MEM;
    }
  }
  attr_kind k = attr_kind_of(a->a.type);
  size_t size = attr_kind_size(k);
  const char *base = field(x, a->offset);
  for (t_qor_int i = 0; i < n; i++) attr_load(k, base + (size_t)i * size, *av + i);
  return QOR_ERR_NONE;
}

t_qor_err array_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_attr_offset_array *a = as_array(attr);
  if (!a || !x) return QOR_ERR_INVALID_PTR;
  t_qor_int size = a->size > 0 ? a->size : 0;
  // Atoms beyond the capacity are dropped: 10 atoms for size 8 store 8. A negative size counts as
  // 0.
  t_qor_int n = av && ac > 0 ? (ac < size ? ac : size) : 0;
  attr_kind k = attr_kind_of(a->a.type);
  size_t esize = attr_element_size(a->a.type);
  char *base = field(x, a->offset);
  for (t_qor_int i = 0; i < n; i++) attr_store(k, base + (size_t)i * esize, av + i);
  // With a count field the new count is stored and old elements past it stay in memory. Without
  // one the rest is zeroed, so 2 floats written to size 4 clear elements 2 and 3; elements of atom
  // type are left as they are.
  if (a->countoffset)
    memcpy(field(x, a->countoffset), &n, sizeof(n));
  else if (k != attr_kind::atm && n < size)
    memset(base + (size_t)n * esize, 0, (size_t)(size - n) * esize);
  return QOR_ERR_NONE;
}

t_object *array_clone(t_object *attr) {
  if (!attr) return nullptr;
  t_attr_offset_array *copy = (t_attr_offset_array *)object_clone_generic(attr);
  if (copy) attr_clone_filters(&copy->a);
  return (t_object *)copy;
}

void free_filters(t_object *attr) {
  // Moving the count tells readers that kept answers from this attribute to fetch them again.
  attr_generation_bump();
  attr_free_filters((t_attr *)attr);
}

}  // namespace

t_class *attr_make_offset_class() {
  // The shared messages come with attr_class_new; only those that depend on the offset layout are
  // added below.
  t_class *c = attr_class_new("attr_offset", attr_as_method(attr_offset_new), attr_as_method(free_filters),
                              sizeof(t_attr_offset));
  if (!c) return nullptr;
  class_addmethod(c, attr_as_method(offset_getsize), "getsize", A_CANT, 0);
  class_addmethod(c, attr_as_method(attr_offset_offset), "offset", A_CANT, 0);
  class_addmethod(c, attr_as_method(attr_offset_getoffset), "getoffset", A_CANT, 0);
  class_addmethod(c, attr_as_method(offset_clone), "object_clone", A_CANT, 0);
  // Until this is set, attr_offset_new returns null.
  s_offset = c;
  return c;
}

t_class *attr_make_offset_array_class() {
  t_class *c = attr_class_new("attr_offset_array", attr_as_method(attr_offset_array_new),
                              attr_as_method(free_filters), sizeof(t_attr_offset_array));
  if (!c) return nullptr;
  class_addmethod(c, attr_as_method(attr_offset_array_offset), "offset", A_CANT, 0);
  class_addmethod(c, attr_as_method(attr_offset_array_getoffset), "getoffset", A_CANT, 0);
  class_addmethod(c, attr_as_method(attr_offset_array_offsetcount), "offsetcount", A_CANT, 0);
  class_addmethod(c, attr_as_method(attr_offset_array_getoffsetcount), "getoffsetcount", A_CANT, 0);
  class_addmethod(c, attr_as_method(attr_offset_array_size), "size", A_CANT, 0);
  class_addmethod(c, attr_as_method(attr_offset_array_getsize), "getsize", A_CANT, 0);
  class_addmethod(c, attr_as_method(array_clone), "object_clone", A_CANT, 0);
  s_array = c;
  return c;
}

bool attr_offset_plainfield(t_object *attr, t_qor_int *offset, t_symbol **type) {
  if (!attr || !s_offset || object_class(attr) != s_offset) return false;
  const t_attr_offset *a = as_offset(attr);
  // True only if reading the field directly gives the same as attr_get: exactly this class, the
  // default getter and no get filter. A custom setter does not matter, and the outputs are written
  // only on success.
  if (a->a.filterget || a->a.get != attr_as_method(offset_get)) return false;
  *offset = a->offset;
  *type = a->a.type;
  return true;
}

t_object *attr_offset_new(const char *name, t_symbol *type, t_qor_int flags, method get, method set,
                          t_qor_int offset) {
  if (attr_init() != QOR_ERR_NONE || !s_offset) return nullptr;
  t_attr_offset *a = (t_attr_offset *)object_alloc(s_offset);
  if (!a) return nullptr;
  attr_setup(&a->a, name, type, flags, get, set, attr_as_method(offset_get), attr_as_method(offset_set));
  a->offset = offset;
  return (t_object *)a;
}

// size stands before flags and countoffset before offset; all four have the same type, so the
// compiler does not notice a swap.
t_object *attr_offset_array_new(const char *name, t_symbol *type, t_qor_int size, t_qor_int flags, method get,
                                method set, t_qor_int countoffset, t_qor_int offset) {
  if (attr_init() != QOR_ERR_NONE || !s_array) return nullptr;
  t_attr_offset_array *a = (t_attr_offset_array *)object_alloc(s_array);
  if (!a) return nullptr;
  attr_setup(&a->a, name, type, flags, get, set, attr_as_method(array_get), attr_as_method(array_set));
  a->offset = offset;
  a->size = size;
  a->countoffset = countoffset;
  return (t_object *)a;
}

// The result 0 can mean a null attribute or a field at the start of the object.
t_qor_int attr_offset_getoffset(t_object *attr) { return attr ? as_offset(attr)->offset : 0; }

t_qor_err attr_offset_offset(t_object *attr, t_qor_int offset) {
  if (!attr) return QOR_ERR_INVALID_PTR;
  // Only the place that later reads and writes use is changed; no value is moved from the old
  // field to the new one.
  as_offset(attr)->offset = offset;
  return QOR_ERR_NONE;
}

t_qor_int attr_offset_array_getoffset(t_object *attr) { return attr ? as_array(attr)->offset : 0; }

t_qor_err attr_offset_array_offset(t_object *attr, t_qor_int offset) {
  if (!attr) return QOR_ERR_INVALID_PTR;
  as_array(attr)->offset = offset;
  return QOR_ERR_NONE;
}

t_qor_int attr_offset_array_getoffsetcount(t_object *attr) { return attr ? as_array(attr)->countoffset : 0; }

t_qor_err attr_offset_array_offsetcount(t_object *attr, t_qor_int countoffset) {
  if (!attr) return QOR_ERR_INVALID_PTR;
  // Setting 0 switches the count field off, and reads then return the full size.
  as_array(attr)->countoffset = countoffset;
  return QOR_ERR_NONE;
}

// This is the capacity, not the number of elements in use, which depends on an object and comes
// from array_count.
t_qor_int attr_offset_array_getsize(t_object *attr) { return attr ? as_array(attr)->size : 0; }

t_qor_err attr_offset_array_size(t_object *attr, t_qor_int size) {
  if (!attr) return QOR_ERR_INVALID_PTR;
  // The size is the only bound array_get and array_set apply, so it must not exceed the length of
  // the real array field.
  as_array(attr)->size = size;
  return QOR_ERR_NONE;
}
