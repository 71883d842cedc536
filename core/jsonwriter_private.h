// Internals of the JSON writer shared by its source files.
#pragma once

#include <cstddef>

#include "core/jsonwriter.h"

// Grows the output for n more bytes and the closing NUL; false when it
// cannot (the writer then stops).
bool jsonwriter_grow(t_jsonwriter *x, size_t n);

// Room for n more bytes and the closing NUL.
inline bool jsonwriter_reserve(t_jsonwriter *x, size_t n) {
  if (!x->w_failed && (size_t)x->w_size >= (size_t)x->w_total + n + 1) return true;
  return jsonwriter_grow(x, n);
}

// Appends n bytes (room reserved or not).
t_max_err jsonwriter_append(t_jsonwriter *x, const char *p, size_t n);

// The quoted, escaped form of n bytes of text.
t_max_err jsonwriter_append_quoted(t_jsonwriter *x, const char *text, size_t n);

inline t_max_err jsonwriter_status(const t_jsonwriter *x) {
  return x->w_failed ? MAX_ERR_OUT_OF_MEM : MAX_ERR_NONE;
}
