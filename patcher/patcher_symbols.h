// Prebuilt symbols of the patcher library, one variable per name: ps_ and the
// name ("position" is ps_jp_position, "set" is ps__set). Null until
// jpatcher_syms_init runs.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define PS(var, text) QOR_API extern t_symbol *ps_##var;
#include "patcher/patcher_symbols.def"
#undef PS

// Makes the symbols in list order; later calls change nothing.
QOR_API void jpatcher_syms_init(void);

QOR_END_C
