/*
 * Expands one list twice: into null symbol variables, then into the gensym calls filling them.
 */
#include "patcher/patcher_symbols.h"

#include "core/objects/symbol.h"

#define PS(var, text) t_symbol *ps_##var = nullptr;
#include "patcher/patcher_symbols.def"
#undef PS

void jpatcher_syms_init(void) {
#define PS(var, text) ps_##var = gensym(text);
#include "patcher/patcher_symbols.def"
#undef PS
}
