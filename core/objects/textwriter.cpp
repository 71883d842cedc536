// The message-text writer: escaping, quoting, float trimming and the atom
// list writer.
#include "core/objects/textwriter.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/objects/lexer.h"
#include "core/objects/lexer_private.h"
#include "core/objects/object.h"

using qor_lexer::is_blank;
using qor_lexer::sequence_length;

namespace {

// One setting for all writers and threads. Relaxed ordering is enough because no other data is
// published through it.
std::atomic<t_qor_int> s_float_correction{1};

// The quote and the backslash are special under any flags; only the semicolon and the comma can be
// made plain.
inline bool is_special(unsigned char c, t_qor_int flags) {
  return (c == ';' && !(flags & READATOM_SEMI_PLAIN)) || (c == ',' && !(flags & READATOM_COMMA_PLAIN)) ||
         c == '"' || c == '\\';
}

// Bytes of the UTF-8 sequence at text[i] (its lead and the continuation
// bytes that follow, up to the sequence's length); 1 for any other byte.
inline t_qor_int unit_length(const unsigned char *text, t_qor_int i, t_qor_int length) {
  // The count starts at 1, so callers always advance, even over a broken sequence: 0xE2 followed
  // by 'a' gives 1, not 3.
  int want = sequence_length(text[i]);
  t_qor_int k = 1;
  while (k < want && i + k < length && (text[i + k] & 0xC0) == 0x80) k++;
  return k;
}

// Escapes text into out (at most limit bytes, not terminated), a backslash
// before each special byte and, with blanks set, before each blank. Answers
// the bytes written.
t_qor_int escape_into(char *out, t_qor_int limit, const unsigned char *text, t_qor_int length,
                        t_qor_int flags, bool blanks) {
  t_qor_int w = 0;
  for (t_qor_int i = 0; i < length;) {
    unsigned char c = text[i];
    // An escape pair is written whole or not at all, so the output never ends in a lone backslash.
    // With limit 3, "a;;" gives a\; and stops there.
    if (is_special(c, flags) || (blanks && is_blank(c))) {
      if (w + 2 > limit) break;
      out[w++] = '\\';
      out[w++] = static_cast<char>(c);
      i++;
      continue;
    }
    t_qor_int k = unit_length(text, i, length);
    if (w + k > limit) break;
    std::memcpy(out + w, text + i, static_cast<size_t>(k));
    w += k;
    i += k;
  }
  return w;
}

// An empty text fails the first test, so text[1] is read only when there is at least one byte
// before the terminator.
bool begins_like_dollar(const char *text) { return text[0] == '$' && text[1] >= '1' && text[1] <= '9'; }

bool needs_escape(const unsigned char *text, t_qor_int length, t_qor_int flags) {
  for (t_qor_int i = 0; i < length; i++)
    if (is_special(text[i], flags)) return true;
  return false;
}

// The empty text needs quotes because without them it would leave nothing to read back. Blanks are
// looked for first; what remains is put to the lexer's own classification, so writer and reader
// agree on what is a plain symbol.
bool needs_quotes(const char *text, t_qor_int length) {
  if (length == 0) return true;
  for (t_qor_int i = 0; i < length; i++)
    if (is_blank(static_cast<unsigned char>(text[i]))) return true;
  return readatom_classify(text, length, text[0] == '$', nullptr) != A_SYM;
}

// Per-thread room for one symbol's escaped and quoted text.
std::vector<char> &scratch() {
  // The buffer keeps its largest size for the life of the thread. The next symbol written on the
  // thread overwrites it, so the text must be copied out before then, as write_symbol does with
  // append.
  static thread_local std::vector<char> buffer;
  return buffer;
}

// A failure is sticky: once w_failed is set, each later reserve is refused, so no text can follow
// a gap. The capacity doubles from 64, so a need of 200 gives 256; above 0x3FFFFFFF it goes
// straight to the need instead of doubling.
bool reserve(t_textwriter *w, t_qor_int more) {
  if (w->w_failed) return false;
  t_qor_int need = w->w_length + more;
  if (need <= w->w_capacity) return true;
  t_qor_int cap = w->w_capacity ? w->w_capacity : 64;
  while (cap < need) cap = cap > 0x3FFFFFFF ? need : cap * 2;
  // The result is held aside so that w_text still has the old pointer for textwriter_release if
  // the resize fails.
  char *grown = sysmem_resizeptr(w->w_text, static_cast<t_qor_size>(cap));
  if (!grown) {
    w->w_failed = 1;
    return false;
  }
  w->w_text = grown;
  w->w_capacity = cap;
  return true;
}

t_qor_err append(t_textwriter *w, const char *text, t_qor_int length) {
  if (!reserve(w, length)) return QOR_ERR_OUT_OF_MEM;
  std::memcpy(w->w_text + w->w_length, text, static_cast<size_t>(length));
  w->w_length += length;
  return QOR_ERR_NONE;
}

// The blank that goes before an atom of this type, if any.
t_qor_err separate(t_textwriter *w, short type) {
  // The type is recorded even when no blank is written. The atoms 1 , 2 ; 3 come out as "1, 2;", a
  // carriage return, then "3".
  short last = w->w_last;
  w->w_last = type;
  if (!last || last == A_SEMI || type == A_SEMI || type == A_COMMA) return QOR_ERR_NONE;
  return append(w, " ", 1);
}

t_qor_err write_symbol(t_textwriter *w, const char *name) {
  t_qor_int length = static_cast<t_qor_int>(std::strlen(name));
  const unsigned char *u = reinterpret_cast<const unsigned char *>(name);
  // A plain name is appended directly; others are escaped first and quoted second, since requote
  // expects escaped text. The name a b; becomes a b\; and then "a b;", because inside quotes the
  // semicolon needs no backslash.
  bool escape = begins_like_dollar(name) || needs_escape(u, length, w->w_flags);
  if (!escape && !needs_quotes(name, length)) return append(w, name, length);
  std::vector<char> &buf = scratch();
  // Worst case: each byte doubled, a backslash before a leading dollar, two quotes and the
  // terminator.
  size_t room = static_cast<size_t>(length) * 2 + 4;
  if (buf.size() < room) buf.resize(room);
  // The terminator is copied too, since requote finds the length by it.
  if (!escape) std::memcpy(buf.data(), name, static_cast<size_t>(length) + 1);
  else slash_flags(buf.data(), static_cast<t_qor_int>(room), name, w->w_flags);
  requote(buf.data(), static_cast<t_qor_int>(room));
  return append(w, buf.data(), static_cast<t_qor_int>(std::strlen(buf.data())));
}

// A dollar symbol's name is escaped, blanks too, so that it reads back whole.
t_qor_err write_dollsym(t_textwriter *w, const char *name) {
  t_qor_int length = static_cast<t_qor_int>(std::strlen(name));
  if (!reserve(w, length * 2 + 1)) return QOR_ERR_OUT_OF_MEM;
  w->w_text[w->w_length++] = '$';
  w->w_length += escape_into(w->w_text + w->w_length, length * 2, reinterpret_cast<const unsigned char *>(name),
                             length, w->w_flags, true);
  return QOR_ERR_NONE;
}

t_qor_err write_float(t_textwriter *w, double value) {
  // The longest "%f" text of a double has 309 digits before the point, 317 bytes in all, so it
  // fits.
  char text[512];
  t_qor_int n = textwriter_formatfloat(value, text, sizeof text);
  return append(w, text, n);
}

}  // namespace

t_qor_int text_utf8_cut(const char *text, t_qor_int length, t_qor_int max) {
  if (!text || max <= 0) return 0;
  if (length <= max) return length;
  const unsigned char *u = reinterpret_cast<const unsigned char *>(text);
  // Step back from the cut over continuation bytes to the lead byte whose
  // sequence the cut would split; stray bytes are cut anywhere.
  for (t_qor_int n = max, steps = 0; n >= 0 && steps < 4; n--, steps++) {
    // The byte at max exists because length is greater than max. For the bytes 61 C3 A9 and max 2,
    // the scan passes A9, finds the lead C3 at 1 and answers 1, since 1 + 2 is past the cut.
    if ((u[n] & 0xC0) == 0x80) continue;
    return u[n] >= 0xC0 && n + sequence_length(u[n]) > max ? n : max;
  }
  return max;
}

t_qor_int slash_flags(char *out, t_qor_int outsize, const char *text, t_qor_int flags) {
  if (!text || !out || outsize <= 0) return 0;
  t_qor_int length = static_cast<t_qor_int>(std::strlen(text));
  const unsigned char *u = reinterpret_cast<const unsigned char *>(text);
  bool lead = begins_like_dollar(text);
  if (!lead && !needs_escape(u, length, flags)) return 0;
  // One byte is kept for the terminator. The leading backslash is written here because escape_into
  // does not treat '$' as special: $1;x becomes \$1\;x.
  t_qor_int w = 0, limit = outsize - 1;
  if (lead && limit >= 1) out[w++] = '\\';
  w += escape_into(out + w, limit - w, u, length, flags, false);
  out[w] = 0;
  return 1;
}

t_qor_int slash(char *out, t_qor_int outsize, const char *text) { return slash_flags(out, outsize, text, 0); }

void requote(char *text, t_qor_int size) {
  if (!text || size <= 0) return;
  t_qor_int length = static_cast<t_qor_int>(strnlen(text, static_cast<size_t>(size)));
  if (length >= size) {
    length = text_utf8_cut(text, size - 1, size - 1);
    text[length] = 0;
  }
  if (!needs_quotes(text, length) || size < 3) return;
  unsigned char *u = reinterpret_cast<unsigned char *>(text);
  // Three bytes are kept back for the two quotes and the terminator. Text beyond the limit is
  // dropped at a whole escape or sequence.
  t_qor_int limit = size - 3 < REQUOTE_MAX ? size - 3 : REQUOTE_MAX;
  t_qor_int r = 0, w = 0;
  while (r < length) {
    // Compacting in place works because each step writes no more bytes than it reads, so w never
    // passes r.
    if (u[r] == '\\') {
      if (r + 1 < length && (u[r + 1] == '"' || u[r + 1] == '\\')) {
        if (w + 2 > limit) break;
        u[w++] = '\\';
        u[w++] = u[r + 1];
        r += 2;
      } else {
        r++;  // the backslash goes; the byte after it is kept as it is
      }
      continue;
    }
    t_qor_int k = unit_length(u, r, length);
    if (w + k > limit) break;
    std::memmove(u + w, u + r, static_cast<size_t>(k));
    w += k;
    r += k;
  }
  // The shift for the opening quote waits until the whole text is read; done earlier, it would
  // overwrite bytes not yet read.
  std::memmove(u + 1, u, static_cast<size_t>(w));
  u[0] = '"';
  u[w + 1] = '"';
  u[w + 2] = 0;
}

t_qor_int floatdisplaycorrection_set(t_qor_int on) {
  return s_float_correction.exchange(on ? 1 : 0, std::memory_order_relaxed);
}

t_qor_int floatdisplaycorrection_get(void) { return s_float_correction.load(std::memory_order_relaxed); }

t_qor_int textwriter_formatfloat(double value, char *out, t_qor_int size) {
  if (!out || size <= 0) return 0;
  char text[512];
  int n = std::snprintf(text, sizeof text, "%f", value);
  if (n < 0) n = 0;
  if (n >= static_cast<int>(sizeof text)) n = static_cast<int>(sizeof text) - 1;
  // Infinities and NaN have no point and are passed on as printed. Otherwise zeros are trimmed
  // down to the point, which stays: 3.000000 becomes "3.".
  char *point = std::strchr(text, '.');
  if (point) {
    while (n > 1 && text[n - 1] == '0') text[--n] = 0;
    double whole = std::trunc(value);
    t_qor_int digits = n - static_cast<t_qor_int>(point + 1 - text);
    // More than four digits must remain after trimming, which also guarantees that the four digits
    // read below exist. Values whose whole part is under 2 in magnitude are left uncorrected.
    if (floatdisplaycorrection_get() && std::fabs(whole) >= 2 && std::fabs(whole) <= 2147483647.0 && digits > 4) {
      char f0 = point[1], f1 = point[2], f2 = point[3], f3 = point[4];
      if (f1 == '9' && f2 == '9') {
        if (f0 == '9') {
          long integer = 0;
          // The whole part is stepped away from zero, so 12.999999 gives "13." and -12.999999
          // gives "-13.".
          std::sscanf(text, "%ld", &integer);
          integer += value < 0 ? -1 : 1;
          n = std::snprintf(text, sizeof text, "%ld.", integer);
        } else {
          // f0 is not '9' here, so adding one stays a digit: 2.799999 becomes 2.8.
          point[1] = static_cast<char>(f0 + 1);
          point[2] = 0;
        }
      } else if (f2 == '9' && (f3 == '8' || f3 == '9')) {
        // f1 cannot be '9' here, as that case was taken above with f2 '9': 5.129999 becomes 5.13.
        point[2] = static_cast<char>(f1 + 1);
        point[3] = 0;
      } else if ((f2 == '0' && f3 == '0') || (f1 == '0' && f2 == '0')) {
        // The text is cut after the last nonzero digit of the first two: 4.250001 gives 4.25,
        // 4.500003 gives 4.5 and 4.000012 gives "4.".
        if (f1 != '0') point[3] = 0;
        else if (f0 != '0') point[2] = 0;
        else point[1] = 0;
      }
      n = static_cast<int>(std::strlen(text));
    }
  }
  t_qor_int length = n < size - 1 ? n : size - 1;
  std::memcpy(out, text, static_cast<size_t>(length));
  out[length] = 0;
  return length;
}

void textwriter_init(t_textwriter *w, t_qor_int flags, t_qor_int sizehint) {
  if (!w) return;
  w->w_text = nullptr;
  w->w_length = 0;
  w->w_capacity = 0;
  w->w_flags = flags;
  w->w_last = 0;
  w->w_failed = 0;
  // The hint is capped at 0x1000000 bytes. If this reservation fails, w_failed is set and the
  // later calls report it.
  if (sizehint > 0) reserve(w, sizehint < 0x1000000 ? sizehint : 0x1000000);
}

t_qor_err textwriter_atom(t_textwriter *w, const t_atom *a) {
  if (!w || !a) return QOR_ERR_INVALID_PTR;
  if (separate(w, a->a_type)) return QOR_ERR_OUT_OF_MEM;
  char text[64];
  switch (a->a_type) {
    case A_INT:
      return append(w, text, std::snprintf(text, sizeof text, "%ld", static_cast<long>(a->a_w.w_long)));
    case A_FLOAT: return write_float(w, static_cast<double>(a->a_w.w_float));
    // A null symbol or name is written as the empty symbol, a pair of quotes.
    case A_SYM: return write_symbol(w, a->a_w.w_sym && a->a_w.w_sym->s_name ? a->a_w.w_sym->s_name : "");
    case A_OBJ: {
      const char *name = a->a_w.w_obj ? object_classname(a->a_w.w_obj)->s_name : "?";
      if (append(w, "(", 1)) return QOR_ERR_OUT_OF_MEM;
      if (append(w, name, static_cast<t_qor_int>(std::strlen(name)))) return QOR_ERR_OUT_OF_MEM;
      return append(w, ")", 1);
    }
    case A_SEMI: return append(w, ";\r", 2);
    case A_COMMA: return append(w, ",", 1);
    case A_DOLLAR:
      return append(w, text, std::snprintf(text, sizeof text, "$%ld", static_cast<long>(a->a_w.w_long)));
    case A_DOLLSYM: return write_dollsym(w, a->a_w.w_sym && a->a_w.w_sym->s_name ? a->a_w.w_sym->s_name : "");
    default: return append(w, "???", 3);
  }
}

// Takes the same path as a float atom but skips the atom, whose float would lose digits.
t_qor_err textwriter_double(t_textwriter *w, double value) {
  if (!w) return QOR_ERR_INVALID_PTR;
  if (separate(w, A_FLOAT)) return QOR_ERR_OUT_OF_MEM;
  return write_float(w, value);
}

void textwriter_release(t_textwriter *w) {
  if (!w) return;
  sysmem_freeptr(w->w_text);
  w->w_text = nullptr;
  // w_failed and w_last are left as they were, so a writer needs textwriter_init before it is used
  // for another text.
  w->w_length = w->w_capacity = 0;
}

t_qor_int textwriter_finish(t_textwriter *w, t_handle h, t_qor_int *size) {
  if (size) *size = 0;
  if (!w) return 1;
  t_qor_int result = 1;
  if (h) {
    // The handle is unlocked for the resize and gets its earlier state back below. *h is read only
    // after the resize, which may move the block.
    t_qor_int was_locked = sysmem_lockhandle(h, 0);
    if (!w->w_failed && sysmem_resizehandle(h, static_cast<t_qor_size>(w->w_length)) == 0) {
      if (w->w_length) std::memcpy(*h, w->w_text, static_cast<size_t>(w->w_length));
      if (size) *size = w->w_length;
      result = 0;
    } else {
      sysmem_resizehandle(h, 1);
    }
    sysmem_lockhandle(h, was_locked);
  }
  // The buffer is freed on success, on failure and for a null handle, so the caller has nothing
  // left to release.
  textwriter_release(w);
  return result;
}

t_qor_int textwriter_atoms(t_qor_int ac, const t_atom *av, t_handle h, t_qor_int *size, t_qor_int flags) {
  t_textwriter w;
  // Four bytes per atom is only a starting guess; reserve grows the buffer as needed. A failed
  // atom ends the loop, and textwriter_finish then answers 1 because w_failed is set.
  textwriter_init(&w, flags, ac > 0 ? ac * 4 : 0);
  if (av)
    for (t_qor_int i = 0; i < ac; i++)
      if (textwriter_atom(&w, av + i)) break;
  return textwriter_finish(&w, h, size);
}
