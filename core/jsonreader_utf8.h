// UTF-8 sequence check shared by the JSON reader and writer.
#pragma once

#include "core/qor_types.h"

// Length of the valid UTF-8 sequence that starts at p (at most avail bytes),
// or 0 when it is not one: overlong forms, surrogates and values past
// U+10FFFF are not valid.
t_atom_long json_utf8_sequence(const unsigned char *p, t_atom_long avail);
