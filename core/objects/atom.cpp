// Atom setters, getters and their conversions, argument getters and equality.
#include "core/objects/atom.h"

#include <cmath>
#include <cstdio>

#include "core/runtime/console.h"
#include "core/objects/symbol.h"

namespace {

// Truncation toward zero into the 32-bit long, saturating instead of
// overflowing for values out of range (NaN gives 0).
t_qor_int trunc_to_long(double v) {
  // NaN is the one value that differs from itself. It has to be caught first, because both range
  // tests below are false for it and the cast would then be undefined.
  if (!(v == v)) return 0;
  // Both limits are exact as doubles, and testing them before the cast matters because converting
  // an out-of-range double to an integer is undefined. 3e9 gives INT32_MAX, while -3.7 passes both
  // tests and becomes -3.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<t_qor_int>(v);
}

// A null symbol or name reads as "", in which sscanf finds no number, so the numeric getters warn
// and return 0 instead of dereferencing null.
const char *sym_text(const t_symbol *s) { return s && s->s_name ? s->s_name : ""; }

}  // namespace

t_qor_err atom_setlong(t_atom *a, t_qor_int b) {
  if (!a) return QOR_ERR_INVALID_PTR;
  a->a_type = A_INT;
  a->a_w.w_long = b;
  return QOR_ERR_NONE;
}

t_qor_err atom_setfloat(t_atom *a, double b) {
  if (!a) return QOR_ERR_INVALID_PTR;
  a->a_type = A_FLOAT;
  // The value keeps only single precision: 0.1 read back as a double is no longer exactly 0.1.
  a->a_w.w_float = static_cast<t_qor_float>(b);
  return QOR_ERR_NONE;
}

// A null symbol is stored as it is, and atom_getsym then returns null rather than ps_.
t_qor_err atom_setsym(t_atom *a, t_symbol *b) {
  if (!a) return QOR_ERR_INVALID_PTR;
  a->a_type = A_SYM;
  a->a_w.w_sym = b;
  return QOR_ERR_NONE;
}

// Only the pointer is stored and no reference is taken here, so the object must stay alive for as
// long as the atom is used.
t_qor_err atom_setobj(t_atom *a, void *b) {
  if (!a) return QOR_ERR_INVALID_PTR;
  a->a_type = A_OBJ;
  a->a_w.w_obj = static_cast<t_object *>(b);
  return QOR_ERR_NONE;
}

t_qor_int atom_gettype(const t_atom *a) { return a ? a->a_type : static_cast<t_qor_int>(A_NOTHING); }

t_qor_int atom_getlong(const t_atom *a) {
  if (!a) return 0;
  switch (a->a_type) {
    case A_INT: return a->a_w.w_long;
    case A_FLOAT: return trunc_to_long(a->a_w.w_float);
    case A_SYM: {
      const char *text = sym_text(a->a_w.w_sym);
      long v = 0;
      // Only a leading number is needed: "12abc" gives 12 and "3.9" gives 3, both without a
      // warning. The result goes into a long, which can be wider than the atom's 32 bits, hence
      // the clamping afterwards.
      if (std::sscanf(text, "%ld", &v) != 1) {
        warn("%s: bad number", text);
        return 0;
      }
      // A number beyond 32 bits reads as the nearest 32-bit value.
      if (v > INT32_MAX) return INT32_MAX;
      if (v < INT32_MIN) return INT32_MIN;
      return static_cast<t_qor_int>(v);
    }
    default: return 0;
  }
}

// Integers beyond 2^24 can lose their last digits in the float result: 16777217 comes back as
// 16777216.
t_qor_float atom_getfloat(const t_atom *a) {
  if (!a) return 0;
  switch (a->a_type) {
    case A_INT: return static_cast<t_qor_float>(a->a_w.w_long);
    case A_FLOAT: return a->a_w.w_float;
    case A_SYM: {
      const char *text = sym_text(a->a_w.w_sym);
      float v = 0;
      // Unlike the integer getter, this accepts fractions and exponents, so the symbol "1e3" reads
      // as 1000 here but as 1 in atom_getlong.
      if (std::sscanf(text, "%f", &v) != 1) {
        warn("%s: bad number", text);
        return 0;
      }
      return v;
    }
    default: return 0;
  }
}

t_symbol *atom_getsym(const t_atom *a) {
  if (a && a->a_type == A_SYM) return a->a_w.w_sym;
  return ps_;
}

void *atom_getobj(const t_atom *a) {
  if (a && a->a_type == A_OBJ) return a->a_w.w_obj;
  return nullptr;
}

// Floats are scaled from 0..1 to 0..255 while integers are taken as they are: float 1.0 gives 255
// but integer 1 gives 1. Float 0.5 becomes 127.5 and truncates to 127. Symbols give 0 without
// being parsed.
t_qor_int atom_getcharfix(const t_atom *a) {
  if (!a) return 0;
  t_qor_int v;
  if (a->a_type == A_INT)
    v = a->a_w.w_long;
  else if (a->a_type == A_FLOAT)
    v = trunc_to_long(static_cast<double>(a->a_w.w_float) * 255.0);
  else
    return 0;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

t_qor_int atom_toint(const t_atom *a) {
  if (!a) return 0;
  if (a->a_type == A_INT) return a->a_w.w_long;
  if (a->a_type == A_FLOAT) return trunc_to_long(a->a_w.w_float);
  return 0;
}

// The double result holds any 32-bit integer exactly, which atom_getfloat cannot do.
double atom_tofloat(const t_atom *a) {
  if (!a) return 0;
  if (a->a_type == A_INT) return a->a_w.w_long;
  if (a->a_type == A_FLOAT) return a->a_w.w_float;
  return 0;
}

namespace {
// Shared precondition of the argument getters, tested before they write anything, so a default
// already in the output survives a missing argument.
bool arg_present(const void *out, t_qor_int idx, t_qor_int ac, const t_atom *av) {
  return out && av && ac > 0 && idx >= 0 && idx < ac;
}
}  // namespace

// Success means only that the argument exists. One of an unsuitable type still returns
// QOR_ERR_NONE, with 0 stored.
t_qor_err atom_arg_getlong(t_qor_int *c, t_qor_int idx, t_qor_int ac, const t_atom *av) {
  if (!arg_present(c, idx, ac, av)) return QOR_ERR_GENERIC;
  *c = atom_getlong(av + idx);
  return QOR_ERR_NONE;
}

t_qor_err atom_arg_getfloat(float *c, t_qor_int idx, t_qor_int ac, const t_atom *av) {
  if (!arg_present(c, idx, ac, av)) return QOR_ERR_GENERIC;
  *c = atom_getfloat(av + idx);
  return QOR_ERR_NONE;
}

// The value passes through the single-precision getter, so the double carries no more than float
// accuracy.
t_qor_err atom_arg_getdouble(double *c, t_qor_int idx, t_qor_int ac, const t_atom *av) {
  if (!arg_present(c, idx, ac, av)) return QOR_ERR_GENERIC;
  *c = atom_getfloat(av + idx);
  return QOR_ERR_NONE;
}

t_qor_err atom_arg_getsym(t_symbol **c, t_qor_int idx, t_qor_int ac, const t_atom *av) {
  if (!arg_present(c, idx, ac, av)) return QOR_ERR_GENERIC;
  *c = atom_getsym(av + idx);
  return QOR_ERR_NONE;
}

namespace {
// A long equals a float that truncates to it with a fractional part below 0.001.
bool long_equals_float(t_qor_int l, t_qor_float f) {
  // The tolerance works on one side only, away from zero: 3.0005 equals 3, but 2.9999 truncates to
  // 2 and does not. NaN and infinities match no integer.
  double d = f;
  double whole = std::trunc(d);
  return whole == static_cast<double>(l) && std::fabs(d - whole) < 0.001;
}
}  // namespace

// Mixed integer and float pairs reach the same helper in either order, so the result is symmetric.
// A null atom equals nothing, not even another null.
t_qor_int atom_equal(const t_atom *a, const t_atom *b) {
  if (!a || !b) return 0;
  switch (a->a_type) {
    case A_INT:
      if (b->a_type == A_INT) return a->a_w.w_long == b->a_w.w_long;
      if (b->a_type == A_FLOAT) return long_equals_float(a->a_w.w_long, b->a_w.w_float);
      return 0;
    case A_FLOAT:
      // Two floats are compared exactly; the 0.001 tolerance applies only between a float and an
      // integer.
      if (b->a_type == A_FLOAT) return a->a_w.w_float == b->a_w.w_float;
      if (b->a_type == A_INT) return long_equals_float(b->a_w.w_long, a->a_w.w_float);
      return 0;
    case A_SYM: return b->a_type == A_SYM && a->a_w.w_sym == b->a_w.w_sym;
    // Two atoms holding the same object are equal.
    case A_OBJ: return b->a_type == A_OBJ && a->a_w.w_obj == b->a_w.w_obj;
    default: return 0;
  }
}

// Bounds are read as integers without conversion, so they must be integer atoms. The lower bound
// is tested first, which matters when the bounds cross: with lo 10 and hi 7, v = 5 gives 10 and v
// = 12 gives 7.
t_qor_int aconstrain(t_qor_int v, const t_atom *lo, const t_atom *hi) {
  if (lo && lo->a_type && lo->a_w.w_long > v) return lo->a_w.w_long;
  if (hi && hi->a_type) return hi->a_w.w_long < v ? hi->a_w.w_long : v;
  return v;
}

// Here the bounds must be float atoms. A NaN v fails both comparisons and is returned unchanged.
double fconstrain(double v, const t_atom *lo, const t_atom *hi) {
  if (lo && lo->a_type && lo->a_w.w_float > v) return lo->a_w.w_float;
  if (hi && hi->a_type) return hi->a_w.w_float < v ? hi->a_w.w_float : v;
  return v;
}
