// What the kernel uses of projects.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Registers the project class (the last step of the object-system start-up).
QOR_API void project_init(void);
// Frees the project lists at shutdown.
QOR_API t_qor_err project_shutdown(void);

QOR_END_C
