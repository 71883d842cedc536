// The reader's parse: one pass over the text through the state table, with
// the actions that build dictionaries and atom arrays on the stack.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <charconv>
#include <cstring>

#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonreader_private.h"
#include "core/runtime/jsonreader_utf8.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/string_object_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

constexpr t_qor_int k_initial_buffer = 8192;

// The length of the run of string characters at p that need nothing but
// copying: plain bytes and valid UTF-8 sequences. Sixteen bytes at a time
// while none of them needs a look (a control byte, a quote, a backslash or a
// byte from 0x80).
t_qor_int string_run(const unsigned char *p, t_qor_int avail) {
  const unsigned char *q = p, *end = p + avail;
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
#endif
  for (;;) {
#ifdef __SSE2__
    while (end - q >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
      // Signed: bytes from 0x80 count as below the space.
      __m128i look = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
      int mask = _mm_movemask_epi8(look);
      if (mask) {
        q += __builtin_ctz((unsigned)mask);
        break;
      }
      q += 16;
    }
#endif
    if (q >= end) return q - p;
    unsigned char c = *q;
    if (k_json_plain.plain[c]) {
      q++;
      continue;
    }
    if (c < 0x80) return q - p;
    t_qor_int n = json_utf8_sequence(q, end - q);
    if (!n) return q - p;
    q += n;
  }
}

// string_run, with its most common case inline: a run that a quote ends
// within the first sixteen bytes.
inline __attribute__((always_inline)) t_qor_int short_string_run(const unsigned char *p, t_qor_int avail) {
#ifdef __SSE2__
  if (avail >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i look = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    if (const int mask = _mm_movemask_epi8(look)) {
      const t_qor_int n = __builtin_ctz((unsigned)mask);
      if (p[n] == '"') return n;
    }
  }
#endif
  return string_run(p, avail);
}

// Whether a byte 0xA0 at pos continues a UTF-8 sequence, judged from the
// three bytes before it.
bool continues_sequence(const unsigned char *t, t_qor_int pos) {
  unsigned b1 = pos >= 1 ? t[pos - 1] : 0, b2 = pos >= 2 ? t[pos - 2] : 0, b3 = pos >= 3 ? t[pos - 3] : 0;
  auto lead2 = [](unsigned b) { return (b & 0xE0) == 0xC0; };
  auto lead3 = [](unsigned b) { return (b & 0xF0) == 0xE0; };
  auto lead4 = [](unsigned b) { return (b & 0xF8) == 0xF0; };
  auto cont = [](unsigned b) { return (b & 0xC0) == 0x80; };
  if (lead2(b1) || lead3(b1) || lead4(b1)) return true;
  if (cont(b1) && (lead3(b2) || lead4(b2))) return true;
  return cont(b1) && cont(b2) && lead4(b3);
}

unsigned hex_value(unsigned char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

char unescape(unsigned char c) {
  switch (c) {
    case 'b': return 0x08;
    case 'f': return 0x0C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    default: return (char)c;  // double quote, backslash, slash
  }
}

t_qor_int put_utf8(char *p, uint32_t v) {
  if (v < 0x80) {
    p[0] = (char)v;
    return 1;
  }
  if (v < 0x800) {
    p[0] = (char)(0xC0 | (v >> 6));
    p[1] = (char)(0x80 | (v & 0x3F));
    return 2;
  }
  if (v < 0x10000) {
    p[0] = (char)(0xE0 | (v >> 12));
    p[1] = (char)(0x80 | ((v >> 6) & 0x3F));
    p[2] = (char)(0x80 | (v & 0x3F));
    return 3;
  }
  p[0] = (char)(0xF0 | (v >> 18));
  p[1] = (char)(0x80 | ((v >> 12) & 0x3F));
  p[2] = (char)(0x80 | ((v >> 6) & 0x3F));
  p[3] = (char)(0x80 | (v & 0x3F));
  return 4;
}

// Keeps room for extra bytes and 8 spare ones behind the write position.
bool reserve(t_jsonreader *x, t_qor_int extra) {
  if (x->r_bufpos + extra + 8 <= x->r_bufsize) return true;
  t_qor_int size = x->r_bufsize;
  while (x->r_bufpos + extra + 8 > size) size *= 2;
  char *b = sysmem_resizeptr(x->r_buf, (size_t)size);
  if (!b) return false;
  x->r_buf = b;
  x->r_bufsize = size;
  return true;
}

// Whether a decimal number text (from s to end) has a magnitude below 1
// (its digits start after the point once the exponent is applied).
bool below_one(const char *s, const char *end) {
  auto at = [&](char c) { return s < end && *s == c; };
  auto digit = [&] { return s < end && *s >= '0' && *s <= '9'; };
  if (at('-')) s++;
  while (at('0')) s++;
  long scale = 0;
  while (digit()) {
    scale++;
    s++;
  }
  if (at('.')) {
    s++;
    if (scale == 0) {
      while (at('0')) {
        scale--;
        s++;
      }
    }
    while (digit()) s++;
  }
  if (at('e') || at('E')) {
    s++;
    bool neg = at('-');
    if (at('-') || at('+')) s++;
    long e = 0;
    while (digit()) {
      if (e < 100000) e = e * 10 + (*s - '0');
      s++;
    }
    scale += neg ? -e : e;
  }
  return scale <= 0;
}

// A decimal without exponent whose digits make an integer m of at most 24
// bits and that has at most 10 digits after the point: m and the power of
// ten are exact floats, so their quotient is the nearest float, as a full
// conversion gives. False for any other text.
inline bool short_decimal(const char *s, const char *end, float *f) {
  static const float k_tens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  bool neg = s < end && *s == '-';
  if (neg) s++;
  uint32_t m = 0;
  int fraction = -1;  // digits after the point, -1 before it
  for (; s < end; s++) {
    if (*s == '.') {
      if (fraction >= 0) return false;
      fraction = 0;
      continue;
    }
    if (*s < '0' || *s > '9') return false;
    m = m * 10 + (uint32_t)(*s - '0');
    if (m > (1u << 24)) return false;
    if (fraction >= 0 && ++fraction > 10) return false;
  }
  float v = (float)m / k_tens[fraction > 0 ? fraction : 0];
  *f = neg ? -v : v;
  return true;
}

// The number being read is the direct value of a key named unsigned.
inline bool unsigned_value(const t_jsonreader *x) {
  const t_jsonreader_stack_entry *e = x->r_top;
  if (!x->r_unsignedkeys || !e || e->s_mode != JSON_MODE_DICTVALUE || e->s_argc != 1) return false;
  if (e->s_argv[0].a_type != A_SYM) return false;
  for (t_symbol *const *k = x->r_unsignedkeys; *k; k++)
    if (*k == e->s_argv[0].a_w.w_sym) return true;
  return false;
}

// A float atom, written whole.
inline void set_float_atom(t_atom *a, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  json_store_atom(a, A_FLOAT, bits);
}

// number_value's case of floats that take a full conversion.
__attribute__((noinline)) t_qor_err float_value(const char *s, const char *end, t_atom *a) {
  float f = 0.0f;
  auto r = std::from_chars(s, end, f);
  if (r.ec == std::errc::result_out_of_range) {
    if (!below_one(s, end)) return QOR_ERR_GENERIC;
    // Too small for a normal float: the nearest one, or zero.
    double d = 0.0;
    auto rd = std::from_chars(s, end, d);
    f = rd.ec == std::errc() ? (float)d : 0.0f;
  } else if (r.ec != std::errc()) {
    f = 0.0f;  // no digits: the table rejects what follows
  }
  set_float_atom(a, f);
  return QOR_ERR_NONE;
}

// Makes the atom of the number text from s to end read while in state
// (JS_ZERO, JS_INTEGER, or a fraction or exponent state); -1 when it does
// not fit a 32-bit long (or, under an unsigned key, its unsigned range) or
// a float, and then a is untouched.
inline t_qor_err number_value(const t_jsonreader *x, t_qor_int state, const char *s, const char *end, t_atom *a) {
  if (state == JS_ZERO || state == JS_INTEGER) {
    const char *p = s;
    bool neg = *p == '-';
    if (neg) p++;
    const int64_t most = neg ? 2147483648LL : unsigned_value(x) ? 4294967295LL : 2147483647LL;
    int64_t v = 0;
    for (; p < end; p++) {
      v = v * 10 + (*p - '0');
      if (v > most) return QOR_ERR_GENERIC;
    }
    json_store_atom(a, A_INT, (uint32_t)(neg ? -v : v));
    return QOR_ERR_NONE;
  }
  float f;
  if (state == JS_FRACTION && short_decimal(s, end, &f)) {
    set_float_atom(a, f);
    return QOR_ERR_NONE;
  }
  return float_value(s, end, a);
}

// The atom of the number collected in the buffer while in state.
t_qor_err number_atom(t_jsonreader *x, t_qor_int state, t_atom *a) {
  return number_value(x, state, x->r_buf, x->r_buf + x->r_bufpos, a);
}

// The text of n characters at s, ending in a zero byte: s itself when it
// is the reader's buffer, else a copy in the buffer; null without memory.
const char *terminated(t_jsonreader *x, const char *s, t_qor_int n) {
  if (s != x->r_buf) {
    x->r_bufpos = 0;
    if (!reserve(x, n)) return nullptr;
    std::memcpy(x->r_buf, s, (size_t)n);
    x->r_bufpos = n;
  }
  x->r_buf[n] = 0;
  return x->r_buf;
}

// The atom of a string value of n characters at s.
t_qor_err string_atom(t_jsonreader *x, const char *s, t_qor_int n, t_atom *a) {
  a->a_w.w_long = 0;
  if (!x->r_escaped && n && (s[0] == ';' || s[0] == ',' || s[0] == '$')) {
    if (n == 1 && s[0] == ';') {
      a->a_type = A_SEMI;
      return QOR_ERR_NONE;
    }
    if (n == 1 && s[0] == ',') {
      a->a_type = A_COMMA;
      return QOR_ERR_NONE;
    }
    if (s[0] == '$' && n >= 2 && s[1] >= '1' && s[1] <= '9') {
      if (n == 2) {
        a->a_type = A_DOLLAR;
        a->a_w.w_long = s[1] - '0';
        return QOR_ERR_NONE;
      }
      if (s[2] < '1' || s[2] > '9') {
        const char *text = terminated(x, s, n);
        a->a_type = A_DOLLSYM;
        a->a_w.w_sym = text ? gensym(text + 1) : nullptr;
        return a->a_w.w_sym ? QOR_ERR_NONE : QOR_ERR_GENERIC;
      }
    }
  }
  t_string *str = string_new_span(s, n);
  if (!str) return QOR_ERR_GENERIC;
  a->a_type = A_OBJ;
  a->a_w.w_obj = reinterpret_cast<t_object *>(str);
  return QOR_ERR_NONE;
}

t_qor_err append_one(t_jsonreader *x, const t_atom &a) {
  t_jsonreader_stack_entry *e = x->r_top;
  if (e->s_argc < e->s_capacity) {
    // Read field by field: the atom was just written so, and a read of it
    // whole would wait for those writes.
    json_store_atom(e->s_argv + e->s_argc++, a.a_type, json_atom_word(a));
    return QOR_ERR_NONE;
  }
  return jsonreader_stack_entry_appendatoms(e, 1, &a);
}

// Two words of the n (at least 1) bytes at text: the first and the last
// eight (four, or three single bytes, in shorter texts). Texts of the same
// length up to 16 bytes with the same words are the same text.
inline void key_words(const char *text, t_qor_int n, uint64_t *first, uint64_t *last) {
  if (n >= 8) {
    std::memcpy(first, text, 8);
    std::memcpy(last, text + n - 8, 8);
    return;
  }
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, text, 4);
    std::memcpy(&b, text + n - 4, 4);
    *first = a;
    *last = b;
    return;
  }
  *first = (unsigned char)text[0] | (unsigned)(unsigned char)text[n / 2] << 8;
  *last = (unsigned char)text[n - 1];
}

// The symbol of a key text of n characters at text, from the reader's cache
// when the same text was a key before. Texts that the symbol table may
// rewrite (context names begin with "---") are not cached.
t_symbol *key_symbol(t_jsonreader *x, const char *text, t_qor_int n) {
  if (n == 0 || text[0] == '-') {
    const char *t = terminated(x, text, n);
    return t ? gensym(t) : nullptr;
  }
  uint64_t first, last;
  key_words(text, n, &first, &last);
  uint64_t h = (first * 0x9E3779B97F4A7C15ull) ^ (last * 0xC2B2AE3D27D4EB4Full) ^ (uint64_t)n;
  auto &slot = x->r_keycache[((uint32_t)(h >> 32) ^ (uint32_t)h) % JSONREADER_KEYCACHE];
  if (slot.sym && slot.length == n && slot.first == first && slot.last == last &&
      (n <= 16 || std::memcmp(slot.sym->s_name, text, (size_t)n) == 0))
    return slot.sym;
  const char *t = terminated(x, text, n);
  t_symbol *s = t ? gensym(t) : nullptr;
  // A text cut by the symbol table is not what the slot compares against.
  if (s && std::strlen(s->s_name) == (size_t)n) {
    slot.sym = s;
    slot.length = n;
    slot.first = first;
    slot.last = last;
  }
  return s;
}

// The end of a string of n characters at s: the collected text in the
// buffer, or a span of the text read in one run.
t_qor_err string_end(t_jsonreader *x, t_qor_int *state, const char *s, t_qor_int n) {
  t_atom a;
  t_qor_int mode = x->r_top->s_mode;
  if (mode == JSON_MODE_KEY) {
    // Keys are always symbols, whatever their text.
    a.a_type = A_SYM;
    a.a_w.w_sym = key_symbol(x, s, n);
    if (!a.a_w.w_sym) return QOR_ERR_GENERIC;
  } else if (string_atom(x, s, n, &a) != QOR_ERR_NONE) {
    return QOR_ERR_GENERIC;
  }
  if (append_one(x, a) != QOR_ERR_NONE) {
    if (a.a_type == A_OBJ) object_free(a.a_w.w_obj);
    return QOR_ERR_GENERIC;
  }
  if (mode == JSON_MODE_KEY) {
    *state = JS_COLON;
  } else if (mode == JSON_MODE_DICTVALUE || mode == JSON_MODE_ARRAY) {
    *state = JS_VALUE_DONE;
  } else {
    return QOR_ERR_GENERIC;
  }
  return QOR_ERR_NONE;
}

t_qor_err object_begin(t_jsonreader *x) {
  t_dictionary *d = dictionary_new();
  if (!d) return QOR_ERR_GENERIC;
  dictionary_readonly(d, 1);
  t_atom a;
  a.a_type = A_OBJ;
  a.a_w.w_obj = reinterpret_cast<t_object *>(d);
  if (jsonreader_push(x, JSON_MODE_DICTIONARY, &a) != QOR_ERR_NONE) {
    object_free(d);
    return QOR_ERR_GENERIC;
  }
  return jsonreader_push(x, JSON_MODE_KEY, nullptr);
}

// One level more of nesting (-1 when too deep), or one less.
t_qor_err nest(t_jsonreader *x, t_qor_err done, t_qor_int step) {
  if (done == QOR_ERR_NONE) x->r_depth += step;
  return done;
}

// Runs an action; on success *state is the state that follows it. A
// failure may set *state to a failure code of its own. A string that ends
// is the span given, or the buffer's text without one.
t_qor_err action(t_jsonreader *x, t_qor_int code, t_qor_int *state, const char *span, t_qor_int span_n) {
  switch (code) {
    case JA_OBJECT_BEGIN:
    case JA_ARRAY_BEGIN:
      if (x->r_depth >= JSONREADER_MAX_DEPTH) {
        *state = JF_TOO_DEEP;
        return QOR_ERR_GENERIC;
      }
      if (code == JA_ARRAY_BEGIN) {
        *state = JS_ARRAY;
        return nest(x, jsonreader_push(x, JSON_MODE_ARRAY, nullptr), 1);
      }
      *state = JS_OBJECT;
      return nest(x, object_begin(x), 1);
    case JA_EMPTY_END:
      *state = JS_VALUE_DONE;
      if (jsonreader_pop(x, JSON_MODE_KEY) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
      return nest(x, jsonreader_pop(x, JSON_MODE_DICTIONARY), -1);
    case JA_OBJECT_END:
      *state = JS_VALUE_DONE;
      if (jsonreader_pop(x, JSON_MODE_DICTVALUE) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
      return nest(x, jsonreader_pop(x, JSON_MODE_DICTIONARY), -1);
    case JA_ARRAY_END:
      *state = JS_VALUE_DONE;
      return nest(x, jsonreader_pop(x, JSON_MODE_ARRAY), -1);
    case JA_STRING_END:
      if (span) return string_end(x, state, span, span_n);
      x->r_buf[x->r_bufpos] = 0;
      return string_end(x, state, x->r_buf, x->r_bufpos);
    case JA_COMMA: {
      t_qor_int mode = x->r_top->s_mode;
      if (mode == JSON_MODE_ARRAY) {
        *state = JS_VALUE;
        return QOR_ERR_NONE;
      }
      if (mode != JSON_MODE_DICTVALUE) return QOR_ERR_GENERIC;
      *state = JS_KEY;
      return jsonreader_turn(x, JSON_MODE_DICTVALUE, JSON_MODE_KEY);
    }
    case JA_COLON:
      *state = JS_VALUE;
      return jsonreader_turn(x, JSON_MODE_KEY, JSON_MODE_DICTVALUE);
    default:
      return QOR_ERR_GENERIC;
  }
}

// The end of a \u escape of value v: its UTF-8 bytes, or the first half of a
// surrogate pair kept until the second arrives. A failure code, or 0.
t_qor_int unicode_escape(t_jsonreader *x, uint32_t v) {
  x->r_escaped = 1;
  bool high = v >= 0xD800 && v <= 0xDBFF, low = v >= 0xDC00 && v <= 0xDFFF;
  if (x->r_surrogate) {
    if (!low) return JF_SURROGATE;
    v = 0x10000 + (((uint32_t)x->r_surrogate - 0xD800) << 10) + (v - 0xDC00);
    x->r_surrogate = 0;
  } else if (high) {
    x->r_surrogate = v;
    return 0;
  } else if (low) {
    return JF_SURROGATE;
  } else if (v == 0) {
    return JF_NUL_ESCAPE;
  }
  x->r_bufpos += put_utf8(x->r_buf + x->r_bufpos, v);
  return 0;
}

inline bool is_space_or_tab(unsigned char c) { return c == ' ' || c == '\t'; }

// Passes over the blanks after pos in a state that keeps them, counting
// columns and lines as the table would byte by byte (a line break sets the
// column to 1 and counts a line, but for a line feed after a carriage
// return); pos ends on the last one. Sixteen bytes at a time.
#define JSON_INLINE inline __attribute__((always_inline))

JSON_INLINE void skip_blanks(t_jsonreader *x, const unsigned char *text, t_qor_int length, t_qor_int &pos,
                        t_qor_int &column) {
  // No blank, or one space between tokens: the most common cases first.
  if (pos + 2 >= length || text[pos + 1] > ' ') {
    if (pos + 1 >= length || text[pos + 1] > ' ') return;
  } else if (text[pos + 1] == ' ' && text[pos + 2] > ' ') {
    column++;
    pos++;
    return;
  }
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                cr = _mm_set1_epi8('\r');
  while (length - (pos + 1) >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos + 1));
    unsigned lfs = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf));
    unsigned crs = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr));
    unsigned blanks =
        (unsigned)_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab))) | lfs | crs;
    unsigned run = (unsigned)__builtin_ctz(~blanks);  // 0 to 16
    if (!run) return;
    unsigned in_run = (1u << run) - 1;
    lfs &= in_run;
    crs &= in_run;
    if (unsigned breaks = lfs | crs) {
      unsigned last = 31u - (unsigned)__builtin_clz(breaks);
      x->r_lastbreak = pos + 1 + (t_qor_int)last;
      column = 1 + (t_qor_int)(run - 1 - last);
      unsigned after_cr = (crs << 1) | (text[pos] == '\r' ? 1u : 0u);
      // Usually one break: a bit at a time beats a population count call.
      for (unsigned counted = crs | (lfs & ~after_cr); counted; counted &= counted - 1) x->r_line++;
    } else {
      column += (t_qor_int)run;
    }
    pos += (t_qor_int)run;
    if (run < 16) return;
  }
#endif
  while (pos + 1 < length) {
    unsigned char d = text[pos + 1];
    if (is_space_or_tab(d)) {
      column++;
    } else if (d == '\n' || d == '\r') {
      x->r_lastbreak = pos + 1;
      column = 1;
      if (d == '\r' || text[pos] != '\r') x->r_line++;
    } else {
      break;
    }
    pos++;
  }
}

// Runs the action of code; on failure the state becomes the code (or the
// failure's own code) and the answer is false.
JSON_INLINE bool take_action(t_jsonreader *x, t_qor_int code, t_qor_int &state, const char *span, t_qor_int span_n) {
  t_qor_int after = state;
  if (action(x, code, &after, span, span_n) != QOR_ERR_NONE) {
    state = after == JF_TOO_DEEP ? JF_TOO_DEEP : code;
    return false;
  }
  state = after;
  return true;
}

// The action of a string read in one run, the span of n characters,
// straight to string_end; on failure the state is the action's code, as
// take_action leaves it.
JSON_INLINE bool take_string_end(t_jsonreader *x, t_qor_int &state, const char *span, t_qor_int n) {
  t_qor_int after = state;
  if (string_end(x, &after, span, n) != QOR_ERR_NONE) {
    state = JA_STRING_END;
    return false;
  }
  state = after;
  return true;
}

// The colon's action where it is plain, as jsonreader_turn takes it: the
// key entry on top, holding its key symbol, becomes the entry of its value.
// False (nothing done) in any other case, which take_action then takes.
JSON_INLINE bool colon(t_jsonreader *x, t_qor_int &state) {
  t_jsonreader_stack_entry *e = x->r_top;
  if (e->s_mode != JSON_MODE_KEY || e->s_argc != 1 || e->s_argv[0].a_type != A_SYM) return false;
  x->r_key = e->s_argv[0].a_w.w_sym;
  e->s_mode = JSON_MODE_DICTVALUE;  // the key stays as the first atom
  state = JS_VALUE;
  return true;
}

// The comma's action where it is plain, as action and jsonreader_turn take
// it: in an array the next value follows; in an object the key and value
// on top go to the dictionary below and the entry waits for the next key.
// 1 when taken, -1 when the dictionary could not take the value (the state
// is then the comma's code, as take_action leaves it), 0 (nothing done) in
// any other case, which take_action then takes.
JSON_INLINE int comma(t_jsonreader *x, t_qor_int &state) {
  t_jsonreader_stack_entry *e = x->r_top;
  if (e->s_mode == JSON_MODE_ARRAY) {
    state = JS_VALUE;
    return 1;
  }
  if (e->s_mode != JSON_MODE_DICTVALUE || e->s_argc != 2 || !e->s_node.next) return 0;
  const t_jsonreader_stack_entry *below = static_cast<t_jsonreader_stack_entry *>(e->s_node.next->thing);
  if (!below || !below->s_argc || below->s_argv[0].a_type != A_OBJ) return 0;
  auto *d = reinterpret_cast<t_dictionary *>(below->s_argv[0].a_w.w_obj);
  if (dictionary_appendatom_flags(d, e->s_argv[0].a_w.w_sym, &e->s_argv[1], 0) != QOR_ERR_NONE) {
    state = JA_COMMA;
    return -1;
  }
  e->s_mode = JSON_MODE_KEY;
  e->s_argc = 0;
  state = JS_KEY;
  return 1;
}

// The action of punctuation (a colon, a comma, an end) at pos: the plain
// cases of colon and comma here, the others through take_action.
JSON_INLINE bool take_punctuation(t_jsonreader *x, t_qor_int code, t_qor_int &state) {
  if (code == JA_COLON) {
    if (colon(x, state)) return true;
  } else if (code == JA_COMMA) {
    const int taken = comma(x, state);
    if (taken) return taken > 0;
  }
  return take_action(x, code, state, nullptr, 0);
}

// A number that starts after pos, taken as the table would take it byte
// by byte. Its sign, integer digits, point and fraction digits are read in
// one go; when the byte after them ends the number (a blank, or punctuation
// whose action the state allows) and the number has its atom, the atom is
// stored and, for punctuation, its action taken: kTaken, with pos on the
// last byte taken (the last digit before a blank). Otherwise the characters
// go to the buffer and the state is that of the last one, leaving the byte
// after them (an exponent, the end of the text, a fault) to the table:
// kLeft. kFailed when memory ran out or the action failed.
enum number_outcome { kTaken, kLeft, kFailed };

JSON_INLINE number_outcome take_number(t_jsonreader *x, const unsigned char *text, t_qor_int length,
                                       t_qor_int &pos, t_qor_int &column, t_qor_int &state) {
  auto digit = [&](t_qor_int i) { return i < length && text[i] >= '0' && text[i] <= '9'; };
  const t_qor_int start = pos + 1;
  t_qor_int q = start;
  t_qor_int at = JS_NUMBER_FIRST;
  const bool negative = text[q] == '-';
  if (negative) q++;
  uint32_t whole = 0;  // the integer digits' value while there are at most nine
  if (q < length && text[q] == '0') {
    q++;
    at = JS_ZERO;
  } else if (digit(q)) {
    for (; digit(q); q++) whole = whole * 10 + (uint32_t)(text[q] - '0');
    at = JS_INTEGER;
  }
  // Up to nine digits fit any range a whole number may have.
  const bool short_whole = at != JS_INTEGER || q - start - (negative ? 1 : 0) <= 9;
  if (at != JS_NUMBER_FIRST && q < length && text[q] == '.') {
    q++;
    while (digit(q)) q++;
    at = JS_FRACTION;
  }
  const t_qor_int n = q - start;
  x->r_bufpos = 0;
  x->r_escaped = 0;
  if (at != JS_NUMBER_FIRST && q < length) {
    const unsigned char b = text[q];
    t_jsonreader_stack_entry *e = x->r_top;
    const bool blank = b == ' ' || b == '\t' || b == '\n' || b == '\r';
    t_qor_int next = JA_ERROR;
    if (b == ',' || b == '}' || b == ']') next = g_jsonreader_states[at][g_jsonreader_classes[b]];
    // A full entry, or a number without an atom, goes the long way, which
    // fails at the same place.
    if ((blank || (next < 0 && next != JA_ERROR)) && e->s_argc < e->s_capacity) {
      const char *s = reinterpret_cast<const char *>(text + start);
      t_atom *to = e->s_argv + e->s_argc;
      const bool plain_whole = (at == JS_ZERO || at == JS_INTEGER) && short_whole;
      if (plain_whole) json_store_atom(to, A_INT, negative ? 0u - whole : whole);
      if (plain_whole || number_value(x, at, s, s + n, to) == QOR_ERR_NONE) {
        e->s_argc++;
        if (blank) {
          // The blanks go to skip_blanks, in the state after a value.
          pos = q - 1;
          column += n;
          state = JS_VALUE_DONE;
          return kTaken;
        }
        pos = q;
        column += n + 1;
        state = next;
        return take_punctuation(x, next, state) ? kTaken : kFailed;
      }
    }
  }
  if (!reserve(x, n)) return kFailed;
  std::memcpy(x->r_buf, text + start, (size_t)n);
  x->r_bufpos = n;
  pos = q - 1;
  column += n;
  state = at;
  return kLeft;
}

// After an action at pos, takes what the table would take next byte by byte
// while it is plain: blanks (which every state after an action keeps), the
// punctuation that ends or separates values, the opening quote of a string
// and the start of a number. False when an action failed there.
JSON_INLINE bool take_after_action(t_jsonreader *x, const unsigned char *text, t_qor_int length, t_qor_int &pos,
                                   t_qor_int &column, t_qor_int &state) {
  const auto &states = g_jsonreader_states;
  for (;;) {
    skip_blanks(x, text, length, pos, column);
    if (pos + 1 >= length) return true;
    const unsigned char d = text[pos + 1];
    switch (d) {
      case '"': {
        if (states[state][JC_QUOTE] != JS_STRING) return true;
        pos++;
        column++;
        x->r_bufpos = 0;
        x->r_escaped = 0;
        state = JS_STRING;
        // A string read in one run up to its closing quote ends here at
        // once, as the loop would end it; any other goes back to the loop.
        const t_qor_int n = pos + 1 < length && !x->r_surrogate ? short_string_run(text + pos + 1, length - pos - 1) : 0;
        if (!n || pos + 1 + n >= length || text[pos + 1 + n] != '"') return true;
        const char *span = reinterpret_cast<const char *>(text + pos + 1);
        pos += n + 1;
        column += n + 1;
        if (!take_string_end(x, state, span, n)) return false;
        // A key's colon where it follows at once or after one space.
        if (state == JS_COLON && pos + 2 < length) {
          const t_qor_int to_colon = text[pos + 1] == ':' ? 1 : text[pos + 1] == ' ' && text[pos + 2] == ':' ? 2 : 0;
          if (to_colon) {
            pos += to_colon;
            column += to_colon;
            if (!take_punctuation(x, JA_COLON, state)) return false;
          }
        }
        continue;
      }
      case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
        const t_qor_int next = states[state][g_jsonreader_classes[d]];
        if (next < JS_NUMBER_FIRST || next > JS_INTEGER) return true;
        const number_outcome taken = take_number(x, text, length, pos, column, state);
        if (taken == kFailed) return false;
        if (taken == kLeft) return true;
        continue;
      }
      case ':': case ',': case '}': case ']': {
        const t_qor_int next = states[state][g_jsonreader_classes[d]];
        if (next >= 0 || next == JA_ERROR) return true;
        pos++;
        column++;
        if (!take_punctuation(x, next, state)) return false;
        continue;
      }
      default:
        return true;
    }
  }
}

// take_after_action on copies that stay in registers, stored back at the end.
bool after_action(t_jsonreader *x, const unsigned char *text, t_qor_int length, t_qor_int &pos,
                  t_qor_int &column, t_qor_int &state) {
  t_qor_int p = pos, c = column, s = state;
  const bool ok = take_after_action(x, text, length, p, c, s);
  pos = p;
  column = c;
  state = s;
  return ok;
}

// The loop over the text; answers 0 or -1 and leaves the state, position,
// line and column in the reader.
t_qor_err run(t_jsonreader *x, const unsigned char *text, t_qor_int length) {
  const auto &classes = g_jsonreader_classes;
  const auto &states = g_jsonreader_states;
  t_qor_int state = JS_START, pos = 0, column = x->r_column;
  uint32_t hex = 0;
  t_qor_err err = QOR_ERR_NONE;
  for (; pos < length; pos++) {
    if (state == JS_STRING && !x->r_surrogate) {
      t_qor_int n = string_run(text + pos, length - pos);
      if (n && x->r_bufpos == 0 && !x->r_escaped && pos + n < length && text[pos + n] == '"') {
        // The whole string in one run: it ends at its closing quote here.
        const char *span = reinterpret_cast<const char *>(text + pos);
        pos += n;
        column += n + 1;
        if (!take_string_end(x, state, span, n) || !after_action(x, text, length, pos, column, state)) {
          err = QOR_ERR_GENERIC;
          break;
        }
        continue;
      } else if (n) {
        if (!reserve(x, n)) {
          err = QOR_ERR_GENERIC;
          break;
        }
        memcpy(x->r_buf + x->r_bufpos, text + pos, (size_t)n);
        x->r_bufpos += n;
        pos += n;
        column += n;
        if (pos >= length) break;
      }
    }
    column++;
    unsigned char c = text[pos];
    if (!c) break;
    t_qor_int cls;
    if (c < 0x80) {
      cls = classes[c];
      if (cls == JC_SKIP) continue;
      if (cls == JC_WHITE) {
        if (c == '\n') {
          x->r_lastbreak = pos;
          column = 1;
          if (pos == 0 || text[pos - 1] != '\r') x->r_line++;
        } else if (c == '\r') {
          x->r_lastbreak = pos;
          column = 1;
          x->r_line++;
        }
      }
    } else if (c == 0xA0 && !continues_sequence(text, pos)) {
      cls = JC_WHITE;
    } else if (state == JS_STRING && !x->r_surrogate) {
      // A byte that does not start a valid sequence (valid ones went above).
      state = JF_BAD_UTF8;
      err = QOR_ERR_GENERIC;
      break;
    } else {
      cls = JC_ETC;
    }
    t_qor_int next = states[state][cls];
    if (next == state && cls <= JC_WHITE && state != JS_STRING) {
      // Blanks between tokens: take the rest of the run at once.
      skip_blanks(x, text, length, pos, column);
      continue;
    }

    if (x->r_surrogate && (state == JS_STRING ? next != JS_ESCAPE : (state == JS_ESCAPE && next != JS_HEX1))) {
      state = JF_SURROGATE;
      err = QOR_ERR_GENERIC;
      break;
    }
    if (json_is_number_state(state) && !json_is_number_state(next)) {
      t_atom a;
      if (number_atom(x, state, &a) != QOR_ERR_NONE) {
        state = JF_NUMBER_RANGE;
        err = QOR_ERR_GENERIC;
        break;
      }
      if (append_one(x, a) != QOR_ERR_NONE) {
        err = QOR_ERR_GENERIC;
        break;
      }
      state = next;
    }
    if (next < 0) {
      if (next == JA_ERROR) {
        err = QOR_ERR_GENERIC;
        break;
      }
      if (!take_punctuation(x, next, state) || !after_action(x, text, length, pos, column, state)) {
        err = QOR_ERR_GENERIC;
        break;
      }
      continue;
    }
    if (state >= JS_HEX1 && state <= JS_HEX4) hex = (hex << 4) | hex_value(c);
    if (next == JS_STRING || json_is_number_state(next)) {
      if (!reserve(x, 4)) {
        err = QOR_ERR_GENERIC;
        break;
      }
      if (state == JS_HEX4) {
        if (t_qor_int fail = unicode_escape(x, hex)) {
          state = fail;
          err = QOR_ERR_GENERIC;
          break;
        }
      } else if (state == JS_ESCAPE) {
        x->r_buf[x->r_bufpos++] = unescape(c);
      } else if (state == JS_STRING || json_is_number_state(state)) {
        x->r_buf[x->r_bufpos++] = (char)c;
      } else {
        // A string or a number begins; the opening quote is not kept.
        x->r_bufpos = 0;
        x->r_escaped = 0;
        if (next != JS_STRING) x->r_buf[x->r_bufpos++] = (char)c;
      }
      if (next == JS_INTEGER || next == JS_FRACTION || next == JS_NUMBER_LAST) {
        // The digits that follow stay in the same state.
        t_qor_int n = 0;
        while (pos + 1 + n < length && text[pos + 1 + n] >= '0' && text[pos + 1 + n] <= '9') n++;
        if (n) {
          if (!reserve(x, n)) {
            err = QOR_ERR_GENERIC;
            break;
          }
          memcpy(x->r_buf + x->r_bufpos, text + pos + 1, (size_t)n);
          x->r_bufpos += n;
          pos += n;
          column += n;
        }
      }
    } else if (next == JS_HEX1) {
      hex = 0;
    }
    state = next;
  }
  x->r_pos = pos;
  x->r_state = state;
  x->r_column = column;
  return err;
}

// Hands the finished value out: the text must have ended after the
// top-level value, with the "done" entry on top holding it.
t_qor_err finish(t_jsonreader *x, t_atom *result) {
  t_jsonreader_stack_entry *top = x->r_top;
  if (x->r_state != JS_VALUE_DONE || !top || top->s_mode != JSON_MODE_DONE) {
    x->r_truncated = 1;
    return QOR_ERR_GENERIC;
  }
  if (top->s_argc != 1) {
    post("jsonreader_parse: done but e->s_argc != 1");
    return QOR_ERR_GENERIC;
  }
  t_atom value = top->s_argv[0];
  if (jsonreader_pop(x, JSON_MODE_DONE) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  *result = value;
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err jsonreader_parse(t_jsonreader *x, const char *text, t_atom *result) {
  if (!x || !text || !result) return QOR_ERR_GENERIC;
  return jsonreader_parse_len(x, text, (t_qor_int)strlen(text), result);
}

t_qor_err jsonreader_parse_len(t_jsonreader *x, const char *text, t_qor_int length, t_atom *result) {
  if (!x || !text || !result || length < 0) return QOR_ERR_GENERIC;
  if (length > 0 && text[length - 1] == 0) length--;
  if (x->r_stack) jsonreader_stack_dispose(x);
  x->r_error = QOR_ERR_NONE;
  x->r_pos = 0;
  x->r_text = text;
  x->r_length = length;
  x->r_state = JS_START;
  x->r_key = nullptr;
  x->r_line = 1;
  x->r_column = 1;
  x->r_lastbreak = 0;
  x->r_escaped = 0;
  x->r_surrogate = 0;
  x->r_truncated = 0;
  x->r_depth = 0;
  x->r_endmode = -1;
  sysmem_freeptr(x->r_buf);
  x->r_buf = sysmem_newptr(k_initial_buffer);
  x->r_bufpos = 0;
  x->r_bufsize = x->r_buf ? k_initial_buffer : 0;
  x->r_stack = linklist_new();
  t_qor_err err = QOR_ERR_GENERIC;
  if (x->r_buf && x->r_stack) {
    linklist_readonly(x->r_stack, 1);
    err = jsonreader_push(x, JSON_MODE_DONE, nullptr);
    if (err == QOR_ERR_NONE) err = run(x, reinterpret_cast<const unsigned char *>(text), length);
    if (err == QOR_ERR_NONE) err = finish(x, result);
  }
  // Entries left on the stack free what they hold only once the error is set.
  x->r_error = err;
  x->r_endmode = x->r_top ? x->r_top->s_mode : -1;
  if (x->r_stack) jsonreader_stack_dispose(x);
  sysmem_freeptr(x->r_buf);
  x->r_buf = nullptr;
  x->r_bufpos = 0;
  x->r_bufsize = 0;
  return err;
}
