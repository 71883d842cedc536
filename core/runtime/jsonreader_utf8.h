// UTF-8 sequence check and plain-byte table shared by the JSON reader and writer.
#pragma once

#include "core/objects/qor_types.h"

// Length of the valid UTF-8 sequence that starts at p (at most avail bytes),
// or 0 when it is not one: overlong forms, surrogates and values past
// U+10FFFF are not valid.
t_qor_int json_utf8_sequence(const unsigned char *p, t_qor_int avail);

// Bytes a string holds as they are: printable ASCII other than the double
// quote and the backslash.
struct json_plain_table {
  bool plain[256] = {};
  constexpr json_plain_table() {
    for (int c = 0x20; c < 0x80; c++) plain[c] = c != '"' && c != '\\';
  }
};
inline constexpr json_plain_table k_json_plain;
