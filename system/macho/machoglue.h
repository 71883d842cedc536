// Binding of the plug-in API framework: at start-up every exported kernel
// function is handed to it; at shutdown it is unloaded.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

QOR_API void machoglue_init(void);
QOR_API void machoglue_close(void);
// Whether the framework was found and bound.
QOR_API t_atom_long machoglue_bound(void);

QOR_END_C
