// Line breaks, whole-character cuts and the UTF-8 form of text bytes.
#include "core/runtime/filehandle_text.h"

#include "core/runtime/charset_iconv.h"
#include "core/runtime/charset_utf8.h"
#include "core/runtime/filehandle.h"
#include "core/runtime/sysmem.h"

// Rewrites line breaks and re-encodes raw text bytes without touching a file handle.
// textbreak_convert scans once and hands pieces to a callback, so the same loop can fill a string
// or a write buffer. The break flags are tested in a fixed order, native first, and a null choice
// tells the caller to leave breaks alone. textcut_whole and text_to_utf8 both rely on
// charset_utf8_guess to tell UTF-16 from other text.
const char *textbreak_choice(long flags) {
  if (flags & TEXT_LB_NATIVE) return "\n";
  if (flags & TEXT_LB_CR) return "\r";
  if (flags & TEXT_LB_CRLF) return "\r\n";
  if (flags & TEXT_LB_LF) return "\n";
  return nullptr;
}

bool textbreak_convert(const unsigned char *text, size_t count, const char *brk, int unit, bool bigendian,
                       textbreak_emit emit, void *context) {
  if (unit != 2) unit = 1;
  // The break in the text's own units.
  char encoded[4];
  // A break of two characters fills all four bytes in 16-bit units: "\r\n" becomes 00 0D 00 0A in
  // big-endian order.
  size_t brklen = 0;
  for (const char *b = brk; *b; b++) {
    if (unit == 1) {
      encoded[brklen++] = *b;
    } else {
      encoded[brklen++] = bigendian ? 0 : *b;
      encoded[brklen++] = bigendian ? *b : 0;
    }
  }
  auto at = [&](size_t i) -> unsigned {
    if (unit == 1) return text[i];
    return bigendian ? (unsigned)(text[i] << 8 | text[i + 1]) : (unsigned)(text[i + 1] << 8 | text[i]);
  };
  // An odd last byte stays out of the scan, since at() would read past the end. A count of 7 gives
  // 6 here, and the seventh byte leaves with the final piece.
  const size_t whole = count - count % (size_t)unit;
  size_t run = 0;  // start of the text not yet passed on
  size_t i = 0;
  while (i < whole) {
    unsigned c = at(i);
    if (c != '\r' && c != '\n') {
      i += (size_t)unit;
      continue;
    }
    if (i > run && !emit(context, (const char *)text + run, i - run)) return false;
    if (!emit(context, encoded, brklen)) return false;
    i += (size_t)unit;
    // The bound is tested first, so a CR in the last unit reads nothing beyond it. For "a\r\nb", i
    // moves from 1 to 3.
    if (c == '\r' && i < whole && at(i) == '\n') i += (size_t)unit;
    run = i;
  }
  if (count > run && !emit(context, (const char *)text + run, count - run)) return false;
  return true;
}

static bool append_to_string(void *context, const char *bytes, size_t count) {
  ((std::string *)context)->append(bytes, count);
  return true;
}

std::string textbreak_convert_string(const std::string &text, const char *brk, int unit, bool bigendian) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  textbreak_convert((const unsigned char *)text.data(), text.size(), brk, unit, bigendian, append_to_string, &out);
  return out;
}

size_t textcut_whole(const unsigned char *text, size_t count) {
  size_t tail = charset_utf8_cut_tail(text, count);
  // The tail counts as a cut UTF-8 sequence only if nothing precedes it or the bytes before it are
  // valid UTF-8; otherwise the guess below decides.
  if (tail) {
    size_t whole = count - tail;
    if (whole == 0 || charset_utf8_valid((const char *)text, (long)whole, nullptr)) return whole;
  }
  charset_kind kind = charset_utf8_guess((const char *)text, (long)count, nullptr);
  if (kind == CHARSET_KIND_UTF16BE || kind == CHARSET_KIND_UTF16LE) {
    size_t whole = count & ~(size_t)1;
    if (whole >= 2) {
      const unsigned char *last = text + whole - 2;
      unsigned u = kind == CHARSET_KIND_UTF16BE ? (unsigned)(last[0] << 8 | last[1]) : (unsigned)(last[1] << 8 | last[0]);
      // A high surrogate at the end has lost its partner, so 10 bytes ending in D83D give 8.
      if (u >= 0xD800 && u <= 0xDBFF) whole -= 2;
    }
    return whole;
  }
  return count;
}

static bool has_utf8_bom(const std::string &s) {
  return s.size() >= 3 && (unsigned char)s[0] == 0xEF && (unsigned char)s[1] == 0xBB && (unsigned char)s[2] == 0xBF;
}

bool text_to_utf8(std::string &text) {
  const char *source;
  switch (charset_utf8_guess(text.data(), (long)text.size(), nullptr)) {
    case CHARSET_KIND_UTF8:
      if (has_utf8_bom(text)) text.erase(0, 3);
      return true;
    case CHARSET_KIND_UTF16BE: source = "UTF-16BE"; break;
    case CHARSET_KIND_UTF16LE: source = "UTF-16LE"; break;
    default: source = "MACROMAN"; break;
  }
  void *cd = charset_iconv_open(source, "UTF-8");
  if (!cd) return false;
  char *converted = nullptr;
  long n = 0;
  t_qor_err err = charset_iconv_run(cd, text.data(), (long)text.size(), &converted, &n);
  charset_iconv_close(cd);
  if (err) return false;
  text.assign(converted, (size_t)n);
  sysmem_freeptr(converted);
  // A UTF-16 mark that came through the conversion is now EF BB BF, so the check belongs after it.
  if (has_utf8_bom(text)) text.erase(0, 3);
  return true;
}
