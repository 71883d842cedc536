// UTF-8 checks, the encoding guess, counting and stepping, and the UTF-8 /
// UTF-16 conversions of the kernel API.
#include "core/runtime/charset_utf8.h"

#include <string.h>

#include "core/runtime/charset.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"

// Classifies, steps through and transcodes UTF-8 text, with the lead-byte length given here as the
// common rule. Since 1 is also the answer for bytes that cannot start a sequence, the checking
// functions treat a 1 for a byte of 0x80 or above as an error, while the counting and stepping
// functions move over it as one character. The strict converters work on std::string and
// std::u16string; the kernel functions at the end wrap them and return zero-terminated sysmem
// blocks that the caller owns.
int charset_utf8_seqlen(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

static bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whether the eight bytes at s are all ASCII and none is zero.
static bool plain_ascii8(const unsigned char *s) {
  uint64_t w;
  memcpy(&w, s, sizeof w);
  const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  // A byte of 0x80 or above shows its high bit in w. A zero byte borrows in the subtraction and
  // becomes 0xFF, which sets the high bit too. Bytes 0x01 to 0x7F become 0x00 to 0x7E and leave it
  // clear.
  return ((w | (w - ones)) & highs) == 0;
}

int charset_utf8_valid(const char *text, long length, int *ascii) {
  if (!text) return 0;
  const unsigned char *s = (const unsigned char *)text;
  // Without a length the NUL is the only end, so the eight-byte steps are left out: they could
  // read past it.
  const bool bounded = length > 0;
  if (ascii) *ascii = 1;
  long i = 0;
  for (;;) {
    if (bounded) {
      while (i + 8 <= length && plain_ascii8(s + i)) i += 8;
      if (i >= length) return 1;
    }
    unsigned char c = s[i];
    // In a bounded text a NUL is accepted only as the last byte: "ab\0" with length 3 passes,
    // "a\0b" fails.
    if (c == 0) return (!bounded || i == length - 1) ? 1 : 0;
    if (c < 0x80) {
      i++;
      continue;
    }
    if (ascii) *ascii = 0;
    int n = charset_utf8_seqlen(c);
    if (n == 1) return 0;
    for (int k = 1; k < n; k++) {
      if (bounded && i + k >= length) return 0;
      // In unbounded text this also stops at the terminator, because a NUL is not a continuation
      // byte.
      if (!is_continuation(s[i + k])) return 0;
    }
    i += n;
  }
}

// Tries UTF-8 first, then a byte order mark, then the position of the first zero byte within a
// pair. Text that gives no such sign is taken as MacRoman.
charset_kind charset_utf8_guess(const char *text, long length, int *ascii) {
  if (charset_utf8_valid(text, length, ascii)) return CHARSET_KIND_UTF8;
  if (!text) return CHARSET_KIND_MACROMAN;
  if (length <= 0) length = (long)strlen(text);
  if (length < 2) return CHARSET_KIND_MACROMAN;
  const unsigned char *s = (const unsigned char *)text;
  if (s[0] == 0xFE && s[1] == 0xFF) return CHARSET_KIND_UTF16BE;
  if (s[0] == 0xFF && s[1] == 0xFE) return CHARSET_KIND_UTF16LE;
  // The last tenth of the text is not examined, and at least 10 bytes are left out once the length
  // exceeds 40. For 50 bytes the limit rises from 5 to 10, so the last pair looked at starts at
  // 38.
  long limit = (long)(0.1 * (double)length);
  if (length > 40 && limit < 10) limit = 10;
  for (long i = 0; length - i > limit && i + 1 < length; i += 2) {
    unsigned char a = s[i], b = s[i + 1];
    // Characters below U+0100 have a zero high byte: "A" is 41 00 in little-endian order and 00 41
    // in big-endian order.
    if (a && !b) return CHARSET_KIND_UTF16LE;
    if (!a && b) return CHARSET_KIND_UTF16BE;
    if (!a && !b) break;
  }
  return CHARSET_KIND_MACROMAN;
}

// Looks back over at most three bytes for the last lead byte. For a text ending in E2 82, 82 is
// skipped and E2 is found at k = 2; it needs 3 bytes, so 2 is returned. Three continuation bytes
// in a row give 0, since even a four-byte sequence would then be complete.
size_t charset_utf8_cut_tail(const unsigned char *text, size_t length) {
  for (size_t k = 1; k <= 3 && k <= length; k++) {
    unsigned char c = text[length - k];
    if (is_continuation(c)) continue;
    return (size_t)charset_utf8_seqlen(c) > k ? k : 0;
  }
  return 0;
}

bool charset_utf8_to_utf16(const unsigned char *s, size_t length, std::u16string &out) {
  out.clear();
  // One unit per byte is enough: a sequence of up to three bytes gives one unit, and one of four
  // bytes gives two.
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(c);
      i++;
      continue;
    }
    int n = charset_utf8_seqlen(c);
    if (n == 1 || i + n > length) return false;
    uint32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int k = 1; k < n; k++) {
      if (!is_continuation(s[i + k])) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Two-byte forms need no overlong test, because the lead bytes 0xC0 and 0xC1 already have
    // length 1.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200 give
      // 0xDE00.
      cp -= 0x10000;
      out.push_back((char16_t)(0xD800 | (cp >> 10)));
      out.push_back((char16_t)(0xDC00 | (cp & 0x3FF)));
    } else {
      out.push_back((char16_t)cp);
    }
    i += n;
  }
  return true;
}

static void put_utf8(uint32_t cp, std::string &out) {
  if (cp < 0x80) {
    out.push_back((char)cp);
  } else if (cp < 0x800) {
    out.push_back((char)(0xC0 | (cp >> 6)));
    out.push_back((char)(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back((char)(0xE0 | (cp >> 12)));
    out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back((char)(0x80 | (cp & 0x3F)));
  } else {
    out.push_back((char)(0xF0 | (cp >> 18)));
    out.push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back((char)(0x80 | (cp & 0x3F)));
  }
}

void charset_utf16_to_utf8(const uint16_t *units, size_t count, std::string &out) {
  out.clear();
  // A single unit takes at most three bytes, and a surrogate pair takes four for its two units.
  out.reserve(count * 3);
  for (size_t i = 0; i < count; i++) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      put_utf8(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
      // Skips the low surrogate just consumed; otherwise it would be written again as U+FFFD.
      i++;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put_utf8(0xFFFD, out);
    } else {
      put_utf8(u, out);
    }
  }
}

// ---- Kernel API --------------------------------------------------------------

long charset_isvalidutf8(const char *text, long length, long *ascii) {
  int flag = 1;
  if (!text) return 0;
  int valid = charset_utf8_valid(text, length, &flag);
  if (ascii) *ascii = flag;
  return valid;
}

// Counts up to the NUL, which *bytes leaves out. A stray continuation byte counts as one
// character.
long charset_utf8_count(const char *text, long *bytes) {
  if (!text) {
    if (bytes) *bytes = 0;
    return 0;
  }
  const unsigned char *s = (const unsigned char *)text;
  long count = 0, i = 0;
  while (s[i]) {
    int n = charset_utf8_seqlen(s[i]);
    // A sequence cut by the NUL ends at the NUL.
    int k = 1;
    while (k < n && s[i + k]) k++;
    i += k;
    count++;
  }
  if (bytes) *bytes = i;
  return count;
}

// Going forward, the step ends at the NUL even if count is larger. Going back, nothing marks the
// start, so the caller must have at least that many characters before text. *bytes is negative
// after a backward move.
char *charset_utf8_offset(char *text, long count, long *bytes) {
  if (!text) {
    if (bytes) *bytes = 0;
    return nullptr;
  }
  unsigned char *s = (unsigned char *)text;
  long moved = 0;
  if (count >= 0) {
    for (long c = 0; c < count && s[moved]; c++) {
      int n = charset_utf8_seqlen(s[moved]);
      int k = 1;
      while (k < n && s[moved + k]) k++;
      moved += k;
    }
  } else {
    for (long c = 0; c > count; c--) {
      do {
        moved--;
      } while (is_continuation(s[moved]));
    }
  }
  if (bytes) *bytes = moved;
  return text + moved;
}

char *charset_unicodetoutf8(const unsigned short *characters, long count, long *length) {
  long n = 0;
  if (characters) {
    if (count > 0) {
      n = count;
    } else {
      while (characters[n]) n++;
    }
  }
  std::string utf8;
  charset_utf16_to_utf8(characters, (size_t)n, utf8);
  char *result = sysmem_newptr(utf8.size() + 1);
  if (!result) return nullptr;
  memcpy(result, utf8.data(), utf8.size());
  result[utf8.size()] = 0;
  if (length) *length = n;
  return result;
}

unsigned short *charset_utf8tounicode(const char *text, long *length) {
  if (!text) text = "";
  size_t n = strlen(text);
  std::u16string units;
  if (!charset_utf8_to_utf16((const unsigned char *)text, n, units)) {
    // Every byte of 0x80 or above becomes '*', including those of well-formed characters: one bad
    // byte elsewhere turns a two-byte character into two stars. The result is pure ASCII, so the
    // second conversion succeeds.
    std::string replaced(text, n);
    for (char &c : replaced)
      if ((unsigned char)c >= 0x80) c = '*';
    error("Attempting to convert non UTF-8 characters");
    charset_utf8_to_utf16((const unsigned char *)replaced.data(), replaced.size(), units);
  }
  unsigned short *result = (unsigned short *)sysmem_newptr((units.size() + 1) * sizeof(unsigned short));
  if (!result) {
    if (length) *length = 0;
    return nullptr;
  }
  memcpy(result, units.data(), units.size() * sizeof(unsigned short));
  result[units.size()] = 0;
  if (length) *length = (long)units.size();
  return result;
}

char *UnicodeToUTF8(const unsigned short *characters, long count, long *length) {
  return charset_unicodetoutf8(characters, count, length);
}

unsigned short *UTF8ToUnicode(const char *text, long *length) { return charset_utf8tounicode(text, length); }
