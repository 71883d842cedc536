// Bulk conversion between atom arrays and plain arrays.
#include "core/objects/atom.h"

namespace {

// Converts min(ac, count) elements with one(dst, src, i); -1 when the
// destination (dst_n) is shorter than the source (src_n).
template <typename Fn>
t_qor_err convert(t_qor_int ac, const void *av, t_qor_int count, const void *vals, t_qor_int dst_n,
                  t_qor_int src_n, Fn one) {
  // A missing pointer or a count of 0 or less converts nothing and leaves the destination as it
  // was.
  if (ac > 0 && count > 0 && av && vals) {
    t_qor_int n = ac < count ? ac : count;
    for (t_qor_int i = 0; i < n; i++) one(i);
  }
  // The status depends on the two lengths alone. Six values into four slots converts the first
  // four and then returns the error; four into six succeeds and leaves the last two slots
  // untouched.
  return dst_n < src_n ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

}  // namespace

// In the setters ac is the destination's capacity and count the source's length. The getters
// further down pass the two in the opposite order, because there the atoms are the source.
t_qor_err atom_setlong_array(t_qor_int ac, t_atom *av, t_qor_int count, const t_qor_int *vals) {
  return convert(ac, av, count, vals, ac, count, [&](t_qor_int i) { atom_setlong(av + i, vals[i]); });
}

// Bytes are unsigned, so they become integer atoms from 0 to 255.
t_qor_err atom_setchar_array(t_qor_int ac, t_atom *av, t_qor_int count, const unsigned char *vals) {
  return convert(ac, av, count, vals, ac, count, [&](t_qor_int i) { atom_setlong(av + i, vals[i]); });
}

t_qor_err atom_setfloat_array(t_qor_int ac, t_atom *av, t_qor_int count, const float *vals) {
  return convert(ac, av, count, vals, ac, count, [&](t_qor_int i) { atom_setfloat(av + i, vals[i]); });
}

// Each double is rounded to single precision by atom_setfloat.
t_qor_err atom_setdouble_array(t_qor_int ac, t_atom *av, t_qor_int count, const double *vals) {
  return convert(ac, av, count, vals, ac, count, [&](t_qor_int i) { atom_setfloat(av + i, vals[i]); });
}

t_qor_err atom_setsym_array(t_qor_int ac, t_atom *av, t_qor_int count, t_symbol *const *vals) {
  return convert(ac, av, count, vals, ac, count, [&](t_qor_int i) { atom_setsym(av + i, vals[i]); });
}

// Object pointers are stored without taking references, so the array's objects must outlive the
// atoms' use.
t_qor_err atom_setobj_array(t_qor_int ac, t_atom *av, t_qor_int count, t_object *const *vals) {
  return convert(ac, av, count, vals, ac, count, [&](t_qor_int i) { atom_setobj(av + i, vals[i]); });
}

// Atoms are copied whole, type included, with no conversion. Copying runs upward, so a destination
// that overlaps the source from above would read elements already overwritten.
t_qor_err atom_setatom_array(t_qor_int ac, t_atom *av, t_qor_int count, const t_atom *vals) {
  return convert(ac, av, count, vals, ac, count, [&](t_qor_int i) { av[i] = vals[i]; });
}

// Each element follows atom_getlong's rules, so symbols are parsed and every unreadable one gives
// its own warning.
t_qor_err atom_getlong_array(t_qor_int ac, const t_atom *av, t_qor_int count, t_qor_int *vals) {
  return convert(ac, av, count, vals, count, ac, [&](t_qor_int i) { vals[i] = atom_getlong(av + i); });
}

// Keeps the low byte instead of clamping as atom_getcharfix does: 300 becomes 44 and -1 becomes
// 255. Floats are truncated, not scaled by 255.
t_qor_err atom_getchar_array(t_qor_int ac, const t_atom *av, t_qor_int count, unsigned char *vals) {
  return convert(ac, av, count, vals, count, ac,
                 [&](t_qor_int i) { vals[i] = static_cast<unsigned char>(atom_getlong(av + i) & 0xff); });
}

t_qor_err atom_getfloat_array(t_qor_int ac, const t_atom *av, t_qor_int count, float *vals) {
  return convert(ac, av, count, vals, count, ac, [&](t_qor_int i) { vals[i] = atom_getfloat(av + i); });
}

// Integers also pass through float, so 16777217 arrives as 16777216.0.
t_qor_err atom_getdouble_array(t_qor_int ac, const t_atom *av, t_qor_int count, double *vals) {
  return convert(ac, av, count, vals, count, ac, [&](t_qor_int i) { vals[i] = atom_getfloat(av + i); });
}

// An element that is not a symbol yields ps_, so its slot is still written.
t_qor_err atom_getsym_array(t_qor_int ac, const t_atom *av, t_qor_int count, t_symbol **vals) {
  return convert(ac, av, count, vals, count, ac, [&](t_qor_int i) { vals[i] = atom_getsym(av + i); });
}

// Elements that are not objects give null; the pointers handed out carry no new reference.
t_qor_err atom_getobj_array(t_qor_int ac, const t_atom *av, t_qor_int count, t_object **vals) {
  return convert(ac, av, count, vals, count, ac,
                 [&](t_qor_int i) { vals[i] = static_cast<t_object *>(atom_getobj(av + i)); });
}

t_qor_err atom_getatom_array(t_qor_int ac, const t_atom *av, t_qor_int count, t_atom *vals) {
  return convert(ac, av, count, vals, count, ac, [&](t_qor_int i) { vals[i] = av[i]; });
}
