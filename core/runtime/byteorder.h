// Byte-order swapping for file formats.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The float whose four bytes are those of bits reversed.
QOR_API float swapf32(t_qor_uint bits);
// The double with its eight bytes reversed.
QOR_API double swapf64(double value);
// Reverse 2, 4 or 8 bytes in place; answer p.
QOR_API void *swap_pointer_16(void *p);
QOR_API void *swap_pointer_32(void *p);
QOR_API void *swap_pointer_64(void *p);
// Write the reversed bytes of src to dst; answer dst.
QOR_API void *swap_pointer_16_copy(const void *src, void *dst);
QOR_API void *swap_pointer_32_copy(const void *src, void *dst);
QOR_API void *swap_pointer_64_copy(const void *src, void *dst);
// Read four / eight bytes as a big-endian float / double.
QOR_API float swap_pointer_32_to_float32(const void *p);
QOR_API double swap_pointer_64_to_float64(const void *p);

QOR_END_C
