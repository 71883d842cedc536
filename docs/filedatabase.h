// What the kernel uses of the file database.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// Start-up: makes the file database when its preference asks for it.
QOR_API void pathcache_new(void);

QOR_END_C
