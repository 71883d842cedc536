#include "core/runtime/bitset.h"

namespace {

// Number of words that hold the first count bits.
t_qor_int words_for(t_qor_int count) { return count > 0 ? (count + 31) / 32 : 0; }

// The index read as a 16-bit signed number.
int32_t bit_index(t_qor_int n) { return (int16_t)n; }

// Whether the n-bit field whose highest bit is p lies within 32 bits.
bool field_ok(t_qor_int p, t_qor_int n) { return n >= 1 && p <= 31 && p + 1 - n >= 0; }
// The low n bits set.
t_qor_uint low_mask(t_qor_int n) { return n >= 32 ? ~0u : (1u << n) - 1u; }

}  // namespace

extern "C" {

void BClearAll(t_qor_uint *bits, t_qor_int count) {
  if (!bits) return;
  for (t_qor_int i = 0, w = words_for(count); i < w; ++i) bits[i] = 0;
}

void BSetAll(t_qor_uint *bits, t_qor_int count) {
  if (!bits) return;
  for (t_qor_int i = 0, w = words_for(count); i < w; ++i) bits[i] = ~0u;
}

void BSet1(t_qor_uint *bits, t_qor_int n) {
  int32_t i = bit_index(n);
  if (!bits || i < 0) return;
  bits[i / 32] |= 1u << (i % 32);
}

t_qor_int BGet1(const t_qor_uint *bits, t_qor_int n) {
  int32_t i = bit_index(n);
  if (!bits || i < 0) return 0;
  return (bits[i / 32] >> (i % 32)) & 1u;
}

t_qor_uint getbits(t_qor_uint x, t_qor_int p, t_qor_int n) {
  if (!field_ok(p, n)) return 0;
  return (x >> (p + 1 - n)) & low_mask(n);
}

t_qor_uint setbits(t_qor_uint x, t_qor_int p, t_qor_int n, t_qor_uint y) {
  if (!field_ok(p, n)) return x;
  int shift = (int)(p + 1 - n);
  t_qor_uint mask = low_mask(n) << shift;
  return (x & ~mask) | ((y << shift) & mask);
}

}  // extern "C"
