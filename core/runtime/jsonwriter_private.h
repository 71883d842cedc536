// Internals of the JSON writer shared by its source files.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/runtime/jsonwriter.h"

// Grows the output for n more bytes and the closing NUL; false when it
// cannot (the writer then stops).
bool jsonwriter_grow(t_jsonwriter *x, size_t n);

// Room for n more bytes and the closing NUL.
inline bool jsonwriter_reserve(t_jsonwriter *x, size_t n) {
  if (!x->w_failed && (size_t)x->w_size >= (size_t)x->w_total + n + 1) return true;
  return jsonwriter_grow(x, n);
}

// Appends n bytes.
inline t_qor_err jsonwriter_append(t_jsonwriter *x, const char *p, size_t n) {
  if (!jsonwriter_reserve(x, n)) return QOR_ERR_OUT_OF_MEM;
  char *end = *x->w_output + x->w_total;
  memcpy(end, p, n);
  end[n] = 0;
  x->w_total += (t_qor_int)n;
  return QOR_ERR_NONE;
}

// The quoted, escaped form of n bytes of text.
t_qor_err jsonwriter_append_quoted(t_jsonwriter *x, const char *text, size_t n);

inline t_qor_err jsonwriter_status(const t_jsonwriter *x) {
  return x->w_failed ? QOR_ERR_OUT_OF_MEM : QOR_ERR_NONE;
}
