// The string-list table: legacy string lists (a signed 16-bit count, then
// that many strings of a length byte and that many bytes) by name. The table
// holds the lists by reference: they stay owned by whoever entered them.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Bytes a text passed to sysres_getstring must hold.
#define SYSRES_STRING_CHARS 256

QOR_API void sysres_addstring(const void *list, t_symbol *name);
// String n (from 1; below 1 counts as 1) of the named list into text, 0;
// -1 with an empty text without such a list or string.
QOR_API short sysres_getstring(t_symbol *name, short n, char *text);

QOR_END_C
