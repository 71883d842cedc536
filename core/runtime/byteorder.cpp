/*
 * Reverses bytes through a small buffer, or assembles a big-endian number by shifts and copies its
 * bits into a floating-point value. The reversing calls swap whatever order they are given, while
 * the two reading calls give the same value on any host.
 */
#include "core/runtime/byteorder.h"

#include <string.h>

namespace {

void reverse_copy(const void *src, void *dst, size_t n) {
  // The copy lets src and dst be the same address, as the in-place calls need; n must not exceed
  // 8.
  unsigned char tmp[8];
  memcpy(tmp, src, n);
  unsigned char *d = (unsigned char *)dst;
  for (size_t i = 0; i < n; ++i) d[i] = tmp[n - 1 - i];
}

// Big-endian bytes as an unsigned integer of n bytes.
uint64_t read_big_endian(const void *p, size_t n) {
  const unsigned char *b = (const unsigned char *)p;
  uint64_t v = 0;
  // Bytes 3F 80 00 00 build 0x3F800000, which is 1.0 as a float.
  for (size_t i = 0; i < n; ++i) v = (v << 8) | b[i];
  return v;
}

}  // namespace

extern "C" {

float swapf32(t_qor_uint bits) {
  float f;
  // Bits of 0x0000803F reverse to 0x3F800000, so the answer is 1.0.
  reverse_copy(&bits, &f, 4);
  return f;
}

double swapf64(double value) {
  double d;
  reverse_copy(&value, &d, 8);
  return d;
}

void *swap_pointer_16(void *p) {
  if (p) reverse_copy(p, p, 2);
  return p;
}

void *swap_pointer_32(void *p) {
  if (p) reverse_copy(p, p, 4);
  return p;
}

void *swap_pointer_64(void *p) {
  if (p) reverse_copy(p, p, 8);
  return p;
}

void *swap_pointer_16_copy(const void *src, void *dst) {
  // With either pointer null nothing is written, yet dst is still the answer.
  if (src && dst) reverse_copy(src, dst, 2);
  return dst;
}

void *swap_pointer_32_copy(const void *src, void *dst) {
  if (src && dst) reverse_copy(src, dst, 4);
  return dst;
}

void *swap_pointer_64_copy(const void *src, void *dst) {
  if (src && dst) reverse_copy(src, dst, 8);
  return dst;
}

float swap_pointer_32_to_float32(const void *p) {
  if (!p) return 0.f;
  uint32_t bits = (uint32_t)read_big_endian(p, 4);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

double swap_pointer_64_to_float64(const void *p) {
  if (!p) return 0.;
  uint64_t bits = read_big_endian(p, 8);
  double d;
  memcpy(&d, &bits, 8);
  return d;
}

}  // extern "C"
