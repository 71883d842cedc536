/*
 * Bounded writers here measure the source with strnlen, copy that many bytes and write the
 * terminator themselves, so a copy never depends on finding a NUL beyond the limit. Both quoting
 * functions share one writer, which falls back to the bounded copy for tiny buffers, and
 * debug_printf formats through vsnprintf_zero before writing to standard error. The only state
 * kept between calls is the per-thread buffer of quotestring. Blocks made by newstr and
 * enquote_text come from sysmem_newptr and pass to the caller.
 */
#include "core/runtime/strutil.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"

namespace {

// Length of text, reading at most limit bytes.
size_t bounded_length(const char *text, t_qor_int limit) {
  // A limit of 0 or less must become 0 here, since a negative value cast to size_t would be a huge
  // bound.
  return strnlen(text, limit > 0 ? (size_t)limit : 0);
}

bool holds_white_space(const char *text) {
  // Read as unsigned char because isspace is undefined for negative values other than EOF, which
  // bytes above 127 give where char is signed.
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
    if (isspace(*p)) return true;
  return false;
}

// Plain arithmetic on 'A' to 'Z' keeps the result independent of the C locale, unlike tolower;
// bytes above 127 pass unchanged.
int lowered(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Writes open + text + close into dst (size bytes), cutting text so that
// both quote marks fit; when even they do not fit, a plain bounded copy.
void write_quoted(char *dst, size_t size, const char *text, const char *open, const char *close) {
  size_t lo = strlen(open), lc = strlen(close);
  // The extra 1 is for the NUL. With the escaped marks of three bytes each, a size below 7 takes
  // the plain copy; this test also keeps the subtraction for room from wrapping below zero.
  if (size < lo + lc + 1) {
    strncpy_zero(dst, text, (t_qor_int)size);
    return;
  }
  size_t room = size - lo - lc - 1;
  size_t lt = strnlen(text, room);
  memcpy(dst, open, lo);
  memcpy(dst + lo, text, lt);
  memcpy(dst + lo + lt, close, lc);
  dst[lo + lt + lc] = 0;
}

// Stand-in for the system debugger's message call.
void debugger_message(const char *text) {
  char line[258];
  int n = snprintf(line, sizeof line, "%s\n", text);
  if (n > 0) {
    // snprintf answers the length it wanted, which can exceed the buffer, so the count is held to
    // the 257 bytes really stored and the NUL is not written out.
    ssize_t ignored = write(2, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    (void)ignored;
  }
}

}  // namespace

extern "C" {

char *strncpy_zero(char *dst, const char *src, t_qor_int size) {
  if (!dst || !src || size < 1) return nullptr;
  // For size 10 and "0123456789" this gives 9, leaving the tenth byte for the NUL. The memcpy that
  // follows requires that src and dst do not overlap.
  size_t n = bounded_length(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
  return dst;
}

char *strncat_zero(char *dst, const char *src, t_qor_int size) {
  if (!dst || !src || size < 1) return nullptr;
  size_t len = bounded_length(dst, size);
  // Also catches a dst without a NUL within size, where len equals size. Past this test at least
  // one byte is free, so size - len - 1 cannot wrap.
  if (len >= (size_t)size - 1) return nullptr;
  size_t n = strnlen(src, (size_t)size - len - 1);
  memcpy(dst + len, src, n);
  dst[len + n] = 0;
  return dst;
}

int vsnprintf_zero(char *buf, t_qor_int size, const char *fmt, va_list args) {
  if (!buf || !fmt || size < 1) return 0;
  int result = vsnprintf(buf, (size_t)size, fmt, args);
  // A failed format leaves the contents of buf unspecified, so the last byte is set to bound the
  // text in that case too.
  if (result < 0 || result >= size) buf[size - 1] = 0;
  return result;
}

int snprintf_zero(char *buf, t_qor_int size, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int result = vsnprintf_zero(buf, size, fmt, args);
  va_end(args);
  return result;
}

char *newstr(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char *copy = sysmem_newptr(n);
  if (copy) memcpy(copy, text, n);
  return copy;
}

void freestring(char *text) { sysmem_freeptr(text); }

void setmem(void *block, t_qor_int length, t_qor_int value) {
  if (block && length > 0) memset(block, (unsigned char)value, (size_t)length);
}

void lower_string(char *text) {
  if (!text) return;
  for (unsigned char *p = (unsigned char *)text; *p; ++p) *p = (unsigned char)tolower(*p);
}

void upper_string(char *text) {
  if (!text) return;
  for (unsigned char *p = (unsigned char *)text; *p; ++p) *p = (unsigned char)toupper(*p);
}

t_qor_int stringcasecmp(const char *a, const char *b) {
  const unsigned char *p = (const unsigned char *)(a ? a : "");
  const unsigned char *q = (const unsigned char *)(b ? b : "");
  for (;; ++p, ++q) {
    // Testing the ends before folding makes a prefix sort first: "ab" against "abc" gives -1.
    if (!*p) return *q ? -1 : 0;
    if (!*q) return 1;
    int d = tolower(*p) - tolower(*q);
    if (d) return d < 0 ? -1 : 1;
  }
}

void lowstrcpy(char *dst, const char *src, t_qor_int size) {
  if (!dst || size < 1) return;
  t_qor_int i = 0;
  if (src)
    for (; i < size - 1 && src[i]; ++i) dst[i] = (char)lowered((unsigned char)src[i]);
  dst[i] = 0;
}

int lowstrcmp(const char *a, const char *b) {
  const unsigned char *p = (const unsigned char *)(a ? a : "");
  const unsigned char *q = (const unsigned char *)(b ? b : "");
  for (;; ++p, ++q) {
    // When just one text has ended, d is nonzero and the loop stops, so neither pointer runs past
    // its NUL. When both end together, d is 0 and the test of *p returns it.
    int d = lowered(*p) - lowered(*q);
    if (d || !*p) return d;
  }
}

const char *quotestring(const char *text) {
  static thread_local char buffer[QUOTESTRING_SIZE];
  // The caller may get its own pointer back, so the result lives only as long as text does in that
  // case.
  if (!text || !holds_white_space(text)) return text;
  write_quoted(buffer, sizeof buffer, text, "\"", "\"");
  return buffer;
}

void quotestring_copy(const char *src, char *dst, t_qor_int size, t_qor_int escaped) {
  if (!dst || size < 1) return;
  if (!src) {
    dst[0] = 0;
  } else if (!holds_white_space(src)) {
    strncpy_zero(dst, src, size);
  } else if (escaped) {
    write_quoted(dst, (size_t)size, src, "\"\\\"", "\\\"\"");
  } else {
    write_quoted(dst, (size_t)size, src, "\"", "\"");
  }
}

t_qor_err enquote_text(const char *text, char **result, t_qor_int *length) {
  if (!text || !result) return QOR_ERR_GENERIC;
  size_t quotes = 0, len = 0;
  for (; text[len]; ++len)
    if (text[len] == '"') ++quotes;
  // Room for the text, its NUL and one backslash per quote: a"b has len 3 and one quote, so total
  // is 5.
  size_t total = len + 1 + quotes;
  char *out = sysmem_newptr(total);
  if (!out) return QOR_ERR_OUT_OF_MEM;
  char *w = out;
  for (const char *p = text; *p; ++p) {
    if (*p == '"') *w++ = '\\';
    *w++ = *p;
  }
  *w = 0;
  *result = out;
  if (length) *length = (t_qor_int)total;
  return QOR_ERR_NONE;
}

char *debracket(char *text) {
  if (!text) return text;
  while (text[0] == '[') {
    size_t len = strlen(text);
    // A lone "[" has no separate last character, and len - 2 would wrap, so the text is simply
    // emptied.
    if (len < 2) {
      text[0] = 0;
      break;
    }
    // The ranges overlap, hence memmove. "[[a]]" has len 5: three bytes move down to give "[a]",
    // and the next pass leaves "a". The last character goes whatever it is.
    memmove(text, text + 1, len - 2);
    text[len - 2] = 0;
  }
  return text;
}

void eattrailingspaces(char *text) {
  if (!text || !text[0]) return;
  size_t len = strlen(text);
  while (len > 1 && text[len - 1] == ' ') --len;
  // The loop stops at length 1, so a text of spaces alone keeps one space.
  text[len] = 0;
}

void despace(char *text) {
  if (!text) return;
  char *w = text;
  // w never gets ahead of p, so writing in the same buffer cannot overwrite bytes still to be
  // read.
  for (const char *p = text; *p; ++p)
    if (*p != ' ') *w++ = *p;
  *w = 0;
}

t_qor_int firstNChars(char *dst, t_qor_int size, t_qor_int n, const char *src) {
  if (!src) {
    if (dst && size > 0) dst[0] = 0;
    return 0;
  }
  size_t len = strlen(src);
  if (!dst || size < 1) return (t_qor_int)len;
  // strnlen keeps take within src when n is larger than the text; n of 0 or less takes nothing.
  size_t take = n > 0 ? strnlen(src, (size_t)n) : 0;
  size_t room = (size_t)size - 1;
  size_t w = take < room ? take : room;
  memcpy(dst, src, w);
  // The mark is added only if bytes of src were left out and a place before the NUL remains. With
  // size 8, n 3 and "abcdef", dst gets "abc" plus the mark and the answer is 6; with size 4 the
  // mark is dropped.
  if (len > take && w < room) dst[w++] = (char)0x89;
  dst[w] = 0;
  return (t_qor_int)len;
}

t_qor_int gettextline(char *buffer, t_qor_int size, t_qor_int *offset,
                        char *first, t_qor_int firstsize,
                        char *second, t_qor_int secondsize) {
  if (!buffer || !offset || *offset < 0) return 0;
  // Work goes on in a local position, so a 0 answer leaves *offset alone, though first and second
  // may already have been written.
  t_qor_int pos = *offset;
  // The size test comes first so that buffer is not read at or beyond size.
  auto at_end = [&] { return pos >= size || buffer[pos] == 0; };
  // Copies bytes until stop() into out, bounded by its size.
  auto field = [&](char *out, t_qor_int outsize, auto stop) {
    t_qor_int w = 0;
    // Bytes that do not fit in out are still consumed, so pos reaches the delimiter however small
    // the field is. A null out skips the field.
    while (!at_end() && !stop(buffer[pos])) {
      if (out && w < outsize - 1) out[w++] = buffer[pos];
      ++pos;
    }
    if (out && outsize > 0) out[w] = 0;
  };
  field(first, firstsize, [](char c) { return c == '\t'; });
  if (at_end()) return 0;
  while (!at_end() && (buffer[pos] == '\t' || buffer[pos] == ' ')) ++pos;
  field(second, secondsize, [](char c) { return c == '\n' || c == '\r'; });
  if (at_end()) return 0;
  buffer[pos] = '\r';
  *offset = pos + 1;
  return 1;
}

void debug_printf(const char *fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf_zero(text, sizeof text, fmt, args);
  va_end(args);
  debugger_message(text);
}

void LineCount(void) {}

void test_string_functions(void) {
  char buf[32];
  auto check = [](bool ok) {
    if (!ok) cpost("bad!\n");
  };
  const char *digits = "0123456789";

  check(strncpy_zero(buf, digits, 11) == buf && strcmp(buf, digits) == 0);
  check(strncpy_zero(buf, digits, 10) == buf && strcmp(buf, "012345678") == 0);
  check(strncpy_zero(buf, digits, 0) == nullptr);

  buf[0] = 0;
  check(strncat_zero(buf, "01234", 10) == buf);
  check(strncat_zero(buf, "56789", 10) == buf && strcmp(buf, "012345678") == 0);
  // A full buffer must be refused and left as it was, not cut again.
  check(strncat_zero(buf, "x", 10) == nullptr && strcmp(buf, "012345678") == 0);

  // The result is the untruncated length, 10, even though only nine characters fit.
  check(snprintf_zero(buf, 10, "%s", digits) == 10 && strcmp(buf, "012345678") == 0);
  check(snprintf_zero(buf, 11, "%s", digits) == 10 && strcmp(buf, digits) == 0);
  check(snprintf_zero(buf, 0, "%s", digits) == 0);
}

}  // extern "C"
