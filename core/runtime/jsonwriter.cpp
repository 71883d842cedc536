// The JSON writer's class, its output handle and the text pieces: plain
// text, quoted strings, indentation and lines.
#include "core/runtime/jsonwriter.h"

#include <cstring>
#include <mutex>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/objects/class.h"
#include "core/runtime/jsonreader_utf8.h"
#include "core/runtime/jsonwriter_private.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

using qor_method::as_method;

// Guards the single registration and the write to s_class, also when several threads create their
// first writer at once.
std::once_flag s_once;
t_class *s_class = nullptr;


// Source bytes escaped per reservation of the output.
constexpr size_t k_chunk = 4096;
// Longest output of one source byte (\u00XX), and of a UTF-8 sequence that
// starts at a chunk's last byte.
constexpr size_t k_worst = 6;
// A sequence has at most four bytes, so one that starts on the last byte of a chunk reads up to
// three bytes beyond it.
constexpr size_t k_tail = 4;

char *escape_control(char *out, unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  *out++ = '\\';
  switch (c) {
    case 0x08: *out++ = 'b'; return out;
    case 0x09: *out++ = 't'; return out;
    case 0x0A: *out++ = 'n'; return out;
    case 0x0C: *out++ = 'f'; return out;
    case 0x0D: *out++ = 'r'; return out;
    default:
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = hex[c >> 4];
      *out++ = hex[c & 15];
      return out;
  }
}

}  // namespace

void jsonwriter_initclass(void) {
  std::call_once(s_once, [] {
    t_class *c = class_new("jsonwriter", as_method(jsonwriter_new), as_method(jsonwriter_free),
                           sizeof(t_jsonwriter), nullptr, 0);
    class_addmethod(c, as_method(jsonwriter_writedictionary), "writedictionary", A_CANT, 0);
    class_addmethod(c, as_method(jsonwriter_writeatomarray), "writeatomarray", A_CANT, 0);
    class_addmethod(c, as_method(jsonwriter_writeatom), "writeatom", A_CANT, 0);
    class_addmethod(c, as_method(jsonwriter_getoutput), "getoutput", A_CANT, 0);
    class_addmethod(c, as_method(jsonwriter_detachoutput), "detachoutput", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_class = c;
  });
}

// Registers first, so the class can be asked for before any writer exists.
t_class *jsonwriter_class(void) {
  jsonwriter_initclass();
  return s_class;
}

t_jsonwriter *jsonwriter_new(void) {
  jsonwriter_initclass();
  auto *x = static_cast<t_jsonwriter *>(object_alloc(s_class));
  if (!x) return nullptr;
  x->w_depth = 0;
  x->w_total = 0;
  x->w_entry = 0;
  x->w_detached = 0;
  x->w_failed = 0;
  x->w_output = sysmem_newhandle(1);
  if (!x->w_output) {
    object_free(x);
    return nullptr;
  }
  (*x->w_output)[0] = 0;
  // The empty text already takes one byte for its NUL, which w_size counts and w_total does not.
  x->w_size = 1;
  return x;
}

// A detached handle is left alone because the caller has to free it.
void jsonwriter_free(t_jsonwriter *x) {
  if (!x) return;
  if (x->w_output && !x->w_detached) sysmem_freehandle(x->w_output);
  x->w_output = nullptr;
}

t_qor_err jsonwriter_getoutput(t_jsonwriter *x, t_handle *out) {
  if (!x || !out) return QOR_ERR_INVALID_PTR;
  // If the resize fails, w_size keeps its old value and the larger handle is handed out, with the
  // text intact.
  if (x->w_output && sysmem_resizehandle(x->w_output, (t_qor_size)x->w_total + 1) == 0)
    x->w_size = x->w_total + 1;
  *out = x->w_output;
  return QOR_ERR_NONE;
}

// Sets the ownership flag alone: the writer keeps the handle and can go on writing to it. A zero
// flag gives ownership back to the writer.
t_qor_err jsonwriter_detachoutput(t_jsonwriter *x, t_qor_int flag) {
  if (!x) return QOR_ERR_INVALID_PTR;
  x->w_detached = flag ? 1 : 0;
  return QOR_ERR_NONE;
}

// ---- Text pieces ----------------------------------------------------------------

bool jsonwriter_grow(t_jsonwriter *x, size_t n) {
  // Failure is permanent: later reservations end here too, so callers may ignore single results
  // and check the status at the end.
  if (x->w_failed || !x->w_output) {
    x->w_failed = 1;
    return false;
  }
  size_t need = (size_t)x->w_total + n + 1;
  if ((size_t)x->w_size >= need) return true;
  // Doubling keeps the number of resizes low over many small appends. With 10 bytes written and 5
  // more wanted, need is 16 and the handle grows to 32.
  size_t size = 2 * need;
  // The limit keeps the size within a signed 32-bit integer, so growth stops once need reaches
  // 0x40000000.
  if (size > 0x7FFFFFFF || sysmem_resizehandle(x->w_output, size) != 0) {
    // The text so far stays; nothing more is written.
    x->w_failed = 1;
    return false;
  }
  x->w_size = (t_qor_int)size;
  return true;
}

t_qor_err jsonwriter_append_quoted(t_jsonwriter *x, const char *text, size_t n) {
  const auto *s = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = s + n;
  if (!jsonwriter_reserve(x, 1)) return QOR_ERR_OUT_OF_MEM;
  (*x->w_output)[x->w_total++] = '"';
  // Runs once even for empty text, which reserves the room for the closing quote.
  do {
    size_t chunk = (size_t)(end - s) < k_chunk ? (size_t)(end - s) : k_chunk;
    // Reserves for the worst case up front so that the inner loop needs no bounds checks: a full
    // chunk asks for (4096 + 4) * 6 + 1 = 24601 bytes, the last one being the closing quote.
    if (!jsonwriter_reserve(x, (chunk + k_tail) * k_worst + 1)) return QOR_ERR_OUT_OF_MEM;
    // Must be read again after each reservation, because growing can move the text.
    char *base = *x->w_output;
    char *out = base + x->w_total;
    const unsigned char *stop = s + chunk;
    while (s < stop) {
#ifdef __SSE2__
      // Sixteen plain bytes at a time.
      const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
      // The vector tests must pick the same plain bytes as k_json_plain; both let 0x7F through.
      while (stop - s >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        // Signed: bytes from 0x80 count as below the space.
        __m128i look = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        int mask = _mm_movemask_epi8(look);
        if (mask) {
          // The lowest set bit is the first byte that needs attention: a mask of binary 101000
          // gives k = 3, so three bytes are copied. The mask is nonzero here, as __builtin_ctz
          // requires.
          int k = __builtin_ctz((unsigned)mask);
          memcpy(out, s, (size_t)k);
          out += k;
          s += k;
          break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
        out += 16;
        s += 16;
      }
      if (s >= stop) break;
      // Fewer than sixteen left: copied, then looked at where they landed (the
      // output has room for sixteen there); the plain ones before the first
      // other byte stay.
      if (stop - s < 16) {
        const auto k = (int)(stop - s);
        memcpy(out, s, (size_t)k);
        // Loading from the output avoids reading past the end of the source. Even with one source
        // byte left, at least 30 reserved bytes remain here.
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out));
        __m128i look = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        // Drops the bits of bytes beyond the k copied ones, whose contents are arbitrary; for k =
        // 5 the filter is 31.
        int mask = _mm_movemask_epi8(look) & ((1 << k) - 1);
        int plain = mask ? __builtin_ctz((unsigned)mask) : k;
        out += plain;
        s += plain;
        if (s >= stop) break;
      }
#endif
      // Plain bytes, one at a time.
      while (s < stop && k_json_plain.plain[*s]) *out++ = (char)*s++;
      if (s >= stop) break;
      unsigned char c = *s;
      if (c == '"' || c == '\\') {
        *out++ = '\\';
        *out++ = (char)c;
        s++;
      } else if (c < 0x20) {
        out = escape_control(out, c);
        s++;
      } else if (t_qor_int len = json_utf8_sequence(s, end - s)) {
        // The length was checked against end, not stop, so a sequence crossing the chunk boundary
        // is copied whole and s may pass stop.
        memcpy(out, s, (size_t)len);
        out += len;
        s += len;
      } else {
        // Not UTF-8: the replacement character.
        memcpy(out, "\xEF\xBF\xBD", 3);
        out += 3;
        // Advances by one byte, so each byte of a broken sequence gets its own replacement: E2 82
        // followed by a quote yields two.
        s++;
      }
    }
    *out = 0;
    // Stored per chunk, since the next reservation and write position depend on it.
    x->w_total = (t_qor_int)(out - base);
  } while (s < end);
  (*x->w_output)[x->w_total++] = '"';
  (*x->w_output)[x->w_total] = 0;
  return QOR_ERR_NONE;
}

// Copies the text as it is, without quotes or escapes.
t_qor_err jsonwriter_write(t_jsonwriter *x, const char *text) {
  if (!x || !text) return QOR_ERR_INVALID_PTR;
  return jsonwriter_append(x, text, strlen(text));
}

t_qor_err jsonwriter_writestring(t_jsonwriter *x, const char *text) {
  if (!x) return QOR_ERR_INVALID_PTR;
  // A null text is written as an empty string, which keeps the JSON well formed.
  if (!text) return jsonwriter_append(x, "\"\"", 2);
  return jsonwriter_append_quoted(x, text, strlen(text));
}

t_qor_err jsonwriter_writeindent(t_jsonwriter *x) {
  if (!x) return QOR_ERR_INVALID_PTR;
  t_qor_int n = x->w_depth < JSONWRITER_MAX_INDENT ? x->w_depth : JSONWRITER_MAX_INDENT;
  // Nothing to write at the outermost level, but an earlier failure is still reported.
  if (n <= 0) return jsonwriter_status(x);
  if (!jsonwriter_reserve(x, (size_t)n)) return QOR_ERR_OUT_OF_MEM;
  char *end = *x->w_output + x->w_total;
  memset(end, '\t', (size_t)n);
  end[n] = 0;
  x->w_total += n;
  return QOR_ERR_NONE;
}

t_qor_err jsonwriter_writeline(t_jsonwriter *x, const char *text) {
  if (!x || !text) return QOR_ERR_INVALID_PTR;
  // The first two results can be dropped: after a failure the last append fails as well and
  // returns the error.
  jsonwriter_writeindent(x);
  jsonwriter_append(x, text, strlen(text));
  return jsonwriter_append(x, "\n", 1);
}
