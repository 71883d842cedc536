// Start-up registration of the built-in classes made before first use.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Registers loadbang, send, receive, value, print and through, in that order.
QOR_API void internals_initclass(void);

QOR_API void loadbang_initclass(void);

QOR_END_C
