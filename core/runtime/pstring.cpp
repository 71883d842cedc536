/*
 * Converts between length-prefixed and NUL-terminated strings, and joins, compares and splits
 * length-prefixed ones, including colon paths. Results are built mainly through two helpers, one
 * that replaces a string and one that extends it; both enforce the 255-character limit and copy
 * with memmove, so source and destination may overlap. Null arguments are tolerated: a function
 * returns early, empties its destination or, when comparing, takes null as an empty string.
 */
#include "core/runtime/pstring.h"

#include <string.h>

namespace {

// Sets dst to the bytes of text, cut to 255; dst may overlap text.
void pstring_set(unsigned char *dst, const unsigned char *text, size_t len) {
  if (len > PSTRING_MAX) len = PSTRING_MAX;
  memmove(dst + 1, text, len);
  dst[0] = (unsigned char)len;
}

// Appends len bytes to dst, cut to 255 characters in all.
void pstring_append(unsigned char *dst, const unsigned char *text, size_t len) {
  size_t have = dst[0];
  // have is at most 255, so the subtraction cannot wrap: with 250 characters present, only 5 of 10
  // more are taken.
  if (len > PSTRING_MAX - have) len = PSTRING_MAX - have;
  memmove(dst + 1 + have, text, len);
  dst[0] = (unsigned char)(have + len);
}

}  // namespace

extern "C" {

void ptoccpy(char *dst, const unsigned char *src) {
  if (!dst) return;
  if (!src) {
    dst[0] = 0;
    return;
  }
  // Read before the move, which overwrites the length byte when dst and src are the same buffer.
  size_t len = src[0];
  memmove(dst, src + 1, len);
  dst[len] = 0;
}

void ctopcpy(unsigned char *dst, const char *src) {
  if (!dst) return;
  if (!src) {
    dst[0] = 0;
    return;
  }
  pstring_set(dst, (const unsigned char *)src, strnlen(src, PSTRING_MAX));
}

void pstrcpy(const unsigned char *src, unsigned char *dst) {
  if (src && dst) memmove(dst, src, (size_t)src[0] + 1);
}

void pstrcat(unsigned char *dst, const unsigned char *src) {
  if (src && dst) pstring_append(dst, src + 1, src[0]);
}

void pstrapp(const unsigned char *src, unsigned char *dst) { pstrcat(dst, src); }

void pstrinsert(unsigned char *dst, const unsigned char *src) {
  if (!src || !dst) return;
  size_t front = src[0], have = dst[0];
  // The end of the old text is what gets cut: 200 characters put before 100 keep only the first 55
  // of those.
  size_t keep = have < PSTRING_MAX - front ? have : PSTRING_MAX - front;
  unsigned char copy[PSTRING_BUFSIZE];
  memcpy(copy, src + 1, front);  // src may be dst itself
  // The old text must move back before the inserted characters overwrite its start.
  memmove(dst + 1 + front, dst + 1, keep);
  memcpy(dst + 1, copy, front);
  dst[0] = (unsigned char)(front + keep);
}

// The sign is the reverse of strcmp's: "a" against "b" gives 1.
t_qor_int pstrcmp(const unsigned char *a, const unsigned char *b) {
  static const unsigned char empty[1] = {0};
  if (!a) a = empty;
  if (!b) b = empty;
  size_t la = a[0], lb = b[0];
  size_t n = la < lb ? la : lb;
  for (size_t i = 1; i <= n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? 1 : -1;
  if (la == lb) return 0;
  return la < lb ? 1 : -1;
}

void pstrvolcpy(const unsigned char *src, unsigned char *dst) {
  if (!src || !dst) return;
  const unsigned char *colon = (const unsigned char *)memchr(src + 1, ':', src[0]);
  if (colon) {
    // Characters start at src + 1, so this difference counts the colon too: "ab:cd" gives 3, hence
    // "ab:".
    pstring_set(dst, src + 1, (size_t)(colon - src));
  } else {
    // Leave room for the colon.
    size_t len = src[0] < PSTRING_MAX ? src[0] : PSTRING_MAX - 1;
    pstring_set(dst, src + 1, len);
    dst[++dst[0]] = ':';
  }
}

void pstrnovolcpy(const unsigned char *src, unsigned char *dst) {
  if (!src || !dst) return;
  const unsigned char *colon = (const unsigned char *)memchr(src + 1, ':', src[0]);
  // Counts from the colon to the end: 3 for "ab:cd", but 1 for "ab:", which takes the ":" branch.
  size_t rest = colon ? (size_t)(src + 1 + src[0] - colon) : 0;
  if (rest > 1)
    pstring_set(dst, colon, rest);
  else
    pstring_set(dst, (const unsigned char *)":", 1);
}

void DePath(unsigned char *text) {
  if (!text) return;
  size_t len = text[0], start = 0;
  for (size_t i = len; i > 0; --i)
    if (text[i] == ':') {
      // For "a: b" start is 2, then 3 after the space, leaving "b".
      start = i;
      break;
    }
  if (!start) return;
  while (start < len && text[start + 1] == ' ') ++start;
  pstring_set(text, text + 1 + start, len - start);
}

void IndStringCopy(const unsigned char *list, t_qor_int n, char *dst) {
  if (!dst) return;
  dst[0] = 0;
  if (!list) return;
  t_qor_int count = (list[0] << 8) | list[1];
  if (n < 1 || n > count) return;
  const unsigned char *p = list + 2;
  // Strings vary in length, so the n-th is reached by stepping over each earlier length byte and
  // its characters.
  for (t_qor_int i = 1; i < n; ++i) p += p[0] + 1;
  ptoccpy(dst, p);
}

}  // extern "C"
