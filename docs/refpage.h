// What the kernel uses of the reference pages.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Creates the reference cache (object-system start-up).
QOR_API void object_refpage_init(void);
// Frees the reference cache and lists (first step of the shutdown).
QOR_API void object_refpage_free(void);

QOR_END_C
