// A symbol looked up once per call site, for names asked in tight loops.
#pragma once

#include "core/objects/symbol.h"

#define QOR_CACHED_SYM(text)                 \
  ([]() -> t_symbol * {                      \
    static t_symbol *const s = gensym(text); \
    return s;                                \
  }())
