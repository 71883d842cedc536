// Internal debug output for the kernel's own out-of-memory reports; never the
// console. (Standard error here; no platform debugger hook yet.)
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Writes at most 255 characters of text and a newline to standard error.
QOR_API void hate(const char *text);

QOR_END_C
