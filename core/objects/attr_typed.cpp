// Single-value and array wrappers of the attribute value protocol.
#include "core/objects/attr_typed.h"

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/runtime/sysmem.h"

namespace {

// Reads the first atom of read(&count, &atoms) into a caller atom; false
// when there is none.
template <typename Read>
bool first_atom(t_atom *a, Read read) {
  // Offers the caller's atom as an array of one, so a getter that fills the array it is given
  // needs no allocation.
  t_qor_int ac = 1;
  t_atom *av = a;
  // A successful read can still bring no atom, as from an attribute whose count is 0; the caller's
  // fallback then applies.
  if (read(&ac, &av) != QOR_ERR_NONE || ac < 1 || !av) return false;
  if (av != a) {
    // A getter that ignored the caller's atom.
    *a = av[0];
    // The array came from the getter and is owned here once its first atom is copied out.
    sysmem_freeptr(av);
  }
  return true;
}

bool get_one(void *x, t_symbol *s, t_atom *a) {
  if (!x || !s) return false;
  return first_atom(a, [&](t_qor_int *ac, t_atom **av) { return object_attr_getvalueof(x, s, ac, av); });
}

t_qor_err set_one(void *x, t_symbol *s, const t_atom &a) {
  if (!x || !s) return QOR_ERR_GENERIC;
  // The setter takes a mutable atom, so it is given a local copy rather than the caller's const
  // one.
  t_atom copy = a;
  return object_attr_setvalueof(x, s, 1, &copy);
}

template <typename T, typename Fill>
t_qor_err set_array(void *x, t_symbol *s, t_qor_int count, const T *vals, Fill fill) {
  if (!x || !s || !vals) return QOR_ERR_GENERIC;
  // A fixed array on the stack spares an allocation and is the reason for the limit on the count.
  t_atom av[ATTR_TYPED_MAX_ARRAY];
  // A count of -5 becomes 0 and 300 becomes 256; values past the limit are dropped without an
  // error. A count of 0 still reaches the setter, and own_set takes it as clearing the value.
  t_qor_int n = count < 0 ? 0 : (count > ATTR_TYPED_MAX_ARRAY ? ATTR_TYPED_MAX_ARRAY : count);
  fill(n, av, n, vals);
  return object_attr_setvalueof(x, s, n, av);
}

template <typename T, typename Take>
t_qor_int get_array(void *x, t_symbol *s, t_qor_int max, T *vals, Take take) {
  if (!x || !s || !vals) return 0;
  // A zero count and a null array ask the getter to allocate, so the full number of atoms is known
  // even when max is smaller.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (object_attr_getvalueof(x, s, &ac, &av) != QOR_ERR_NONE) {
    // A getter may have allocated before it failed.
    sysmem_freeptr(av);
    return 0;
  }
  if (!av) return 0;
  // With 10 atoms and max 4, four values are written and 10 is answered. A max of 0 or less writes
  // nothing but still answers the count. On a failed read vals is left untouched.
  t_qor_int n = ac < max ? ac : max;
  if (n > 0) take(n, av, n, vals);
  sysmem_freeptr(av);
  return ac;
}

}  // namespace

// ---- Single values -----------------------------------------------------------

t_qor_int object_attr_getlong(void *x, t_symbol *s) {
  t_atom a;
  // Gives the atom a defined value before its address is handed to the getter.
  atom_setlong(&a, 0);
  return get_one(x, s, &a) ? atom_getlong(&a) : 0;
}

t_qor_float object_attr_getfloat(void *x, t_symbol *s) {
  t_atom a = {};
  return get_one(x, s, &a) ? atom_getfloat(&a) : 0;
}

char object_attr_getchar(void *x, t_symbol *s) {
  t_atom a = {};
  // Keeps the low byte and reads it as signed: 200 gives -56 and 300 gives 44.
  return get_one(x, s, &a) ? (char)(int8_t)(atom_getlong(&a) & 0xFF) : 0;
}

t_symbol *object_attr_getsym(void *x, t_symbol *s) {
  t_atom a = {};
  return get_one(x, s, &a) ? atom_getsym(&a) : nullptr;
}

// Finds the attribute object first and reads through attr_access_getvalue, where the other readers
// here go through object_attr_getvalueof. False when x is null, the attribute is not found or it
// yields no atom.
bool attr_access_getown(t_object *x, t_symbol *name, t_atom *a) {
  t_object *attr = x ? object_attr_get(x, name) : nullptr;
  return attr && first_atom(a, [&](t_qor_int *ac, t_atom **av) { return attr_access_getvalue(x, attr, name, ac, av); });
}

void *object_attr_getobj(void *x, t_symbol *s) {
  t_atom a = {};
  return get_one(x, s, &a) ? atom_getobj(&a) : nullptr;
}

t_qor_err object_attr_setlong(void *x, t_symbol *s, t_qor_int c) {
  t_atom a;
  atom_setlong(&a, c);
  return set_one(x, s, a);
}

t_qor_err object_attr_setfloat(void *x, t_symbol *s, t_qor_float c) {
  t_atom a;
  atom_setfloat(&a, c);
  return set_one(x, s, a);
}

t_qor_err object_attr_setchar(void *x, t_symbol *s, char c) {
  t_atom a;
  // The cast fixes the sign where plain char is unsigned: byte 0xC8 is stored as -56 on every
  // platform.
  atom_setlong(&a, (int8_t)c);
  return set_one(x, s, a);
}

t_qor_err object_attr_setsym(void *x, t_symbol *s, t_symbol *c) {
  t_atom a;
  atom_setsym(&a, c);
  return set_one(x, s, a);
}

// Passes only the pointer on in an atom; no reference is taken here, so the object must live as
// long as the attribute's setter requires.
t_qor_err object_attr_setobj(void *x, t_symbol *s, void *o) {
  t_atom a;
  atom_setobj(&a, o);
  return set_one(x, s, a);
}

// ---- Arrays ------------------------------------------------------------------

t_qor_err object_attr_setlong_array(void *x, t_symbol *s, t_qor_int count, const t_qor_int *vals) {
  return set_array(x, s, count, vals, atom_setlong_array);
}

// Takes unsigned bytes, unlike object_attr_setchar, which stores its character as signed.
t_qor_err object_attr_setchar_array(void *x, t_symbol *s, t_qor_int count, const unsigned char *vals) {
  return set_array(x, s, count, vals, atom_setchar_array);
}

// For 32-bit floats; 64-bit values go through object_attr_setdouble_array.
t_qor_err object_attr_setfloat_array(void *x, t_symbol *s, t_qor_int count, const float *vals) {
  return set_array(x, s, count, vals, atom_setfloat_array);
}

t_qor_err object_attr_setdouble_array(void *x, t_symbol *s, t_qor_int count, const double *vals) {
  return set_array(x, s, count, vals, atom_setdouble_array);
}

t_qor_err object_attr_setsym_array(void *x, t_symbol *s, t_qor_int count, t_symbol *const *vals) {
  return set_array(x, s, count, vals, atom_setsym_array);
}

// The answer may exceed max, so a caller must bound its loop by the smaller of the two.
t_qor_int object_attr_getlong_array(void *x, t_symbol *s, t_qor_int max, t_qor_int *vals) {
  return get_array(x, s, max, vals, atom_getlong_array);
}

t_qor_int object_attr_getchar_array(void *x, t_symbol *s, t_qor_int max, unsigned char *vals) {
  return get_array(x, s, max, vals, atom_getchar_array);
}

// Results are narrowed to 32-bit floats; object_attr_getdouble_array keeps more precision.
t_qor_int object_attr_getfloat_array(void *x, t_symbol *s, t_qor_int max, float *vals) {
  return get_array(x, s, max, vals, atom_getfloat_array);
}

t_qor_int object_attr_getdouble_array(void *x, t_symbol *s, t_qor_int max, double *vals) {
  return get_array(x, s, max, vals, atom_getdouble_array);
}

// Fills vals with symbol pointers, not text; entries past the number written keep their old
// content.
t_qor_int object_attr_getsym_array(void *x, t_symbol *s, t_qor_int max, t_symbol **vals) {
  return get_array(x, s, max, vals, atom_getsym_array);
}
