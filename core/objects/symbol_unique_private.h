// The text of a unique name, for symbol_unique and its tests.
#pragma once

#include <cstdint>

// Room for the longest text ("u", a salt, ten digits of count, the end).
constexpr int kSymbolUniqueTextSize = 32;

// Writes "u%03d%06u" of salt and count into name (kSymbolUniqueTextSize bytes).
void symbol_unique_text(char *name, int salt, uint32_t count);
