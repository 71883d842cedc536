// Compressed patcher text: the full and headless forms, writing and reading.
#include <string.h>

#include <new>

#include "core/runtime/packedtext_private.h"

namespace packedtext {
namespace {

constexpr char kPreOpen[] = "<pre><code>";
constexpr char kPreClose[] = "</code></pre>";
constexpr size_t kMarker = COMPRESSION_MARKER_LENGTH;

// The marker at p, compared byte by byte so that a NUL ends the comparison.
bool marker_at(const char *text, const char *marker) {
  for (size_t i = 0; i < kMarker; i++)
    if (text[i] != marker[i]) return false;
  return true;
}

// Position of the begin line, or -1: positions below length - 38, up to a NUL.
ptrdiff_t find_begin(const char *text, size_t length) {
  if (length <= kMarker) return -1;
  for (size_t p = 0; p < length - kMarker && text[p]; p++)
    if (text[p] == '-' && marker_at(text + p, COMPRESSION_BEGIN_LINE)) return (ptrdiff_t)p;
  return -1;
}

bool in_alphabet(char c) { return atomarray_initdecodingtable()[(unsigned char)c] != kNotInAlphabet; }

// Resizes h to size bytes, cleared, without touching it when that fails.
bool size_handle(t_handle h, size_t size) {
  if (sysmem_resizehandle(h, size) != 0 || sysmem_handlesize(h) != size) return false;
  memset(*h, 0, size);
  return true;
}

char *put(char *out, const char *s, size_t n) {
  memcpy(out, s, n);
  return out + n;
}

t_qor_err write_form(const char *text, size_t length, t_handle h, bool headless) {
  if (!h || (!text && length)) return -1;
  std::string data;
  try {
    std::string z = deflate(text, length);
    data = encode_counted(reinterpret_cast<const unsigned char *>(z.data()), z.size());
  } catch (const std::bad_alloc &) {
    return -1;
  }
  size_t L = data.size();
  if (headless) {
    if (!size_handle(h, L + L / COMPRESSION_LINE_LENGTH + 11)) return -1;
    put(*h, data.data(), L);
    return 0;
  }
  if (!size_handle(h, L + (L + 12) / COMPRESSION_LINE_LENGTH + 115)) return -1;
  char *out = *h;
  out = put(out, kPreOpen, sizeof kPreOpen - 1);
  *out++ = '\r';
  out = put(out, COMPRESSION_BEGIN_LINE, kMarker);
  *out++ = '\r';
  for (size_t i = 0; i < L; i += COMPRESSION_LINE_LENGTH) {
    size_t run = L - i < COMPRESSION_LINE_LENGTH ? L - i : COMPRESSION_LINE_LENGTH;
    out = put(out, data.data() + i, run);
    *out++ = '\r';
  }
  out = put(out, COMPRESSION_END_LINE, kMarker);
  *out++ = '\r';
  out = put(out, kPreClose, sizeof kPreClose - 1);
  *out++ = '\r';
  return 0;
}

}  // namespace

t_qor_err decompress(const char *text, size_t length, t_handle h, bool headless, size_t limit) {
  if (!text || !h) return -1;
  size_t start = 0;
  if (!headless) {
    ptrdiff_t begin = find_begin(text, length);
    if (begin < 0) return -1;
    start = (size_t)begin + kMarker;
  }
  size_t end = start;
  while (end < length && text[end]) end++;

  // The characters of the alphabet up to the end line.
  char *chars = sysmem_newptr(end - start + 1);
  if (!chars) return -1;
  size_t m = 0;
  for (size_t i = start; i < end; i++) {
    char c = text[i];
    if (c == '-' && end - i >= kMarker && marker_at(text + i, COMPRESSION_END_LINE)) break;
    if (in_alphabet(c)) chars[m++] = c;
  }

  // The byte count before the first "." (leading digits), then the characters.
  const char *dot = static_cast<const char *>(memchr(chars, '.', m));
  size_t count = 0, nchars = 0;
  if (dot) {
    for (const char *p = chars; p < dot && *p >= '0' && *p <= '9'; p++) {
      count = count * 10 + (size_t)(*p - '0');
      if (count > limit) count = limit + 1;  // saturates; clamped below
    }
    nchars = m - (size_t)(dot - chars) - 1;
    // Bytes past what the characters carry would only be zeros.
    if (count > carried_bytes(nchars)) count = carried_bytes(nchars);
  }
  unsigned char *block = reinterpret_cast<unsigned char *>(sysmem_newptr(count ? count : 1));
  if (!block) {
    sysmem_freeptr(chars);
    return -1;
  }
  if (dot) decode(dot + 1, nchars, block, count);
  sysmem_freeptr(chars);
  t_qor_err err = inflate(block, count, h, limit);
  sysmem_freeptr(block);
  return err;
}

}  // namespace packedtext

t_qor_err compression_compressjson(const char *text, t_qor_size length, t_handle h) {
  return packedtext::write_form(text, length, h, false);
}

t_qor_err compression_compressjson_headless(const char *text, t_qor_size length, t_handle h) {
  return packedtext::write_form(text, length, h, true);
}

t_qor_int compression_istextcompressedjson(const char *text, t_qor_size length) {
  if (!text) return 0;
  return packedtext::find_begin(text, length) >= 0 ? 1 : 0;
}

t_qor_err compression_decompressjson(const char *text, t_qor_size length, t_handle h) {
  return packedtext::decompress(text, length, h, false, COMPRESSION_MAX_BYTES);
}

t_qor_err compression_decompressjson_headless(const char *text, t_qor_size length, t_handle h) {
  return packedtext::decompress(text, length, h, true, COMPRESSION_MAX_BYTES);
}
