// The multigraph classes of the kernel.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// Object-system start-up step: sets up the multigraph classes.
QOR_API void multigraph_init(void);

QOR_END_C
