// Kernel-side making of string objects.
#pragma once

#include "core/objects/string_object.h"

// A new string of the n bytes at text (no NUL among them), capacity n + 1,
// as string_new of that text makes it. Null when memory runs out.
t_string *string_new_span(const char *text, t_qor_int n);
