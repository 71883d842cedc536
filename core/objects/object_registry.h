// The set of live objects, which answers whether a pointer is an object
// without reading the memory it points to (a symbol's thing may be a plain
// value of any size).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Called where an object header is written and where it is cleared.
QOR_API void object_registry_add(const void *x);
QOR_API void object_registry_remove(const void *x);
// 1 when x holds an object header that has not been cleared since.
QOR_API t_qor_int object_islive(const void *x);

QOR_END_C
