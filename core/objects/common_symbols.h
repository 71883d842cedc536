// The common-symbols table: 1,454 symbols made once at start-up in a fixed
// order. External code indexes it by position, so order and count never change.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define COMMON_SYMBOLS_COUNT 1454
#define COMMON_SYMBOLS_VERSION 500

// One word of the table: word 0 holds the version, words 1 to 1,454 the symbols.
typedef union common_symbols_word {
  intptr_t version;
  t_symbol *sym;
} t_common_symbols_word;

// Makes the table once; later calls do nothing. Part of mess_init.
QOR_API void common_symbols_init(void);
// The table of COMMON_SYMBOLS_COUNT + 1 words; null before common_symbols_init.
QOR_API t_common_symbols_word *common_symbols_gettable(void);

QOR_END_C
