// The start-up of the patcher library with the classes of the floors above
// it that patchers show and hold.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Once per process: the patcher's symbols, then its classes and theirs in a
// fixed order, then the ".json" file format.
QOR_API void jpatcher_api_init(void);

QOR_END_C
