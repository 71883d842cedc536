// 32-bit integer arithmetic of the operator and expression objects: two's
// complement with wrap-around, shift counts modulo 32, and the conversion of
// a float to an integer by truncation toward zero.
#pragma once

#include <stdint.h>

#include "core/objects/qor_types.h"

namespace qor_arith {

inline t_qor_int wrap(uint32_t v) { return (t_qor_int)v; }

inline t_qor_int add(t_qor_int a, t_qor_int b) { return wrap((uint32_t)a + (uint32_t)b); }
inline t_qor_int sub(t_qor_int a, t_qor_int b) { return wrap((uint32_t)a - (uint32_t)b); }
inline t_qor_int mul(t_qor_int a, t_qor_int b) { return wrap((uint32_t)a * (uint32_t)b); }
inline t_qor_int neg(t_qor_int a) { return wrap(0u - (uint32_t)a); }

// The quotient truncated toward zero; b is never 0 here. The one quotient
// that overflows (the most negative integer by -1) wraps to itself.
inline t_qor_int div(t_qor_int a, t_qor_int b) { return b == -1 ? neg(a) : a / b; }
// The remainder with the sign of a; b is never 0 here. By -1 it is 0.
inline t_qor_int mod(t_qor_int a, t_qor_int b) { return b == -1 ? 0 : a % b; }

inline t_qor_int shl(t_qor_int a, t_qor_int b) { return wrap((uint32_t)a << ((uint32_t)b & 31u)); }
// Arithmetic: the sign bit is copied in.
inline t_qor_int shr(t_qor_int a, t_qor_int b) { return a >> ((uint32_t)b & 31u); }

// Truncation toward zero; values beyond the 32-bit range give its nearest
// end, not-a-number gives 0.
inline t_qor_int trunc(double f) {
  if (f != f) return 0;
  if (f >= 2147483647.0) return INT32_MAX;
  if (f <= -2147483648.0) return INT32_MIN;
  return (t_qor_int)f;
}

}  // namespace qor_arith
