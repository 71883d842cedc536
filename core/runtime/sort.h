// Index-based quicksort through caller callbacks, and sorts of
// length-prefixed strings with a parallel array of values. Not stable.
// The sort state is per thread: a compare or swap callback must not start
// another sort on the same thread.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// Compares the elements at two positions; read as a 16-bit signed number,
// negative when a goes before b.
typedef t_qor_int (*t_sort_compare)(t_qor_int a, t_qor_int b);
// Exchanges the elements at two positions.
typedef void (*t_sort_swap)(t_qor_int a, t_qor_int b);

// Sorts positions 0 to count - 1.
QOR_API void _usort(t_qor_int count, t_sort_compare compare, t_sort_swap swap);
// Sorts positions first to end - 1 with the callbacks of the running _usort.
QOR_API void qsort1(t_qor_int first, t_qor_int end);

// Sorts count 256-byte slots of length-prefixed strings (with the values,
// which may be null) into decreasing byte order (pstrcmp).
QOR_API void SortStringPointers(unsigned char *strings, t_qor_int *values, t_qor_int count);
// The same for handles of length-prefixed strings; a null handle compares
// equal to everything.
QOR_API void SortStringHandles(t_handle *handles, t_qor_int *values, t_qor_int count);

// The callbacks behind the two string sorts, over the running sort's arrays.
QOR_API t_qor_int SPCompare(t_qor_int a, t_qor_int b);
QOR_API void SPSwap(t_qor_int a, t_qor_int b);
QOR_API t_qor_int SHCompare(t_qor_int a, t_qor_int b);
QOR_API void SHSwap(t_qor_int a, t_qor_int b);

QOR_END_C
