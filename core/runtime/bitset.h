// Bit sets over arrays of 32-bit words: bit n sits in word n / 32 at bit
// n % 32 (bit 0 the least significant); indices are 16-bit signed numbers,
// and a negative index is ignored. Bit fields of one 32-bit word.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Clear / set every word holding one of the first count bits (a partly used
// last word entirely).
QOR_API void BClearAll(t_qor_uint *bits, t_qor_int count);
QOR_API void BSetAll(t_qor_uint *bits, t_qor_int count);
QOR_API void BSet1(t_qor_uint *bits, t_qor_int n);
// 0 or 1.
QOR_API t_qor_int BGet1(const t_qor_uint *bits, t_qor_int n);
// The n bits of x whose highest is bit p, shifted down; 0 unless
// 1 <= n and n - 1 <= p <= 31.
QOR_API t_qor_uint getbits(t_qor_uint x, t_qor_int p, t_qor_int n);
// x with those n bits replaced by the low n bits of y (x for a bad field).
QOR_API t_qor_uint setbits(t_qor_uint x, t_qor_int p, t_qor_int n, t_qor_uint y);

QOR_END_C
