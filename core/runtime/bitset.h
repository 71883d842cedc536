// Bit sets over arrays of 32-bit words: bit n sits in word n / 32 at bit
// n % 32 (bit 0 the least significant); indices are 16-bit signed numbers,
// and a negative index is ignored. Bit fields of one 32-bit word.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Clear / set every word holding one of the first count bits (a partly used
// last word entirely).
QOR_API void BClearAll(t_atom_ulong *bits, t_atom_long count);
QOR_API void BSetAll(t_atom_ulong *bits, t_atom_long count);
QOR_API void BSet1(t_atom_ulong *bits, t_atom_long n);
// 0 or 1.
QOR_API t_atom_long BGet1(const t_atom_ulong *bits, t_atom_long n);
// The n bits of x whose highest is bit p, shifted down; 0 unless
// 1 <= n and n - 1 <= p <= 31.
QOR_API t_atom_ulong getbits(t_atom_ulong x, t_atom_long p, t_atom_long n);
// x with those n bits replaced by the low n bits of y (x for a bad field).
QOR_API t_atom_ulong setbits(t_atom_ulong x, t_atom_long p, t_atom_long n, t_atom_ulong y);

QOR_END_C
