// Kernel-side making of string objects.
#pragma once

#include "core/objects/string_object.h"

// A new string of the n bytes at text (no NUL among them), the text kept in
// the object's own block (capacity n + 1) until it grows; every string
// message behaves as on any other string. Null when memory runs out.
t_string *string_new_span(const char *text, t_qor_int n);
