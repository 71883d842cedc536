// The character-set symbols, the converter class and the conversions built
// on it.
#include "core/runtime/charset.h"

#include <string.h>

#include <mutex>

#include "core/runtime/charset_iconv.h"
#include "core/runtime/charset_utf8.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Translates character-set symbols to iconv names and runs conversions in two ways. Converter
// objects own one iconv conversion each, and charset_convert makes, messages and frees such an
// object per call; both need charset_init to have registered the class. The Mac Roman helpers
// instead share one kept conversion per direction and work without that class. The symbol helpers
// at the end build on these and on the UTF-8 check.
struct charset_name {
  const char *symbol;
  const char *iconv;
};

// Plain "utf-16" is taken as big-endian, the same as "utf-16be".
const charset_name k_charsets[] = {
    {"utf-8", "UTF-8"},         {"utf-16", "UTF-16BE"},     {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},   {"iso-8859-1", "ISO-8859-1"}, {"us-ascii", "US-ASCII"},
    {"macroman", "MACROMAN"},   {"ms-ansi", "MS-ANSI"},     {"shift_jis", "SHIFT_JIS"},
};

// Stays null until registration succeeds, and while it is null no converter can be made.
t_class *s_converter_class;
t_symbol *ps_convert;
t_symbol *ps_charset_converter;

const char *iconv_name(t_symbol *s) {
  if (!s || !s->s_name) return nullptr;
  // The match is exact and case matters: "utf-8" is found, "UTF-8" is not.
  for (const charset_name &c : k_charsets)
    if (strcmp(s->s_name, c.symbol) == 0) return c.iconv;
  return nullptr;
}

// The kept Mac Roman conversions, each guarded by its own lock.
struct kept_conversion {
  // Opening is tried once; if it fails, cd stays null and later conversions in this direction
  // answer null.
  std::once_flag once;
  // An iconv conversion carries state between calls, so two threads must not run the same one
  // together.
  std::mutex lock;
  void *cd = nullptr;
};
kept_conversion s_from_macroman, s_to_macroman;

char *kept_convert(kept_conversion &k, const char *source, const char *destination, const char *text,
                   long length, long *resultlength) {
  std::call_once(k.once, [&] { k.cd = charset_iconv_open(source, destination); });
  if (!k.cd || !text) return nullptr;
  // The added 1 takes in the NUL: "abc" converts as 4 bytes, and the reported count then includes
  // the converted NUL.
  if (length <= 0) length = (long)strlen(text) + 1;
  char *result = nullptr;
  long n = 0;
  t_qor_err err;
  {
    std::lock_guard<std::mutex> guard(k.lock);
    err = charset_iconv_run(k.cd, text, length, &result, &n);
  }
  if (err) return nullptr;
  // Reached only on success, so after a failure the caller's count is unchanged.
  if (resultlength) *resultlength = n;
  return result;
}

}  // namespace

void charset_init(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const charset_name &c : k_charsets) gensym(c.symbol);
    ps_convert = gensym("convert");
    ps_charset_converter = gensym("charset_converter");
    t_class *c = class_new("charset_converter", QOR_METHOD(charset_converter_new),
                           QOR_METHOD(charset_converter_free),
                           sizeof(t_charset_converter), nullptr, A_DEFSYM, A_DEFSYM, 0);
    if (!c) return;
    class_addmethod(c, QOR_METHOD(charset_converter_convert), "convert", A_CANT, 0);
    if (class_register(gensym("nobox"), c) == 0) s_converter_class = c;
  });
}

t_charset_converter *charset_converter_new(t_symbol *source, t_symbol *destination) {
  const char *from = iconv_name(source);
  const char *to = iconv_name(destination);
  if (!from || !to || !s_converter_class) {
    error("charset: could not create new converter (bad or no character set supplied)");
    return nullptr;
  }
  // Opened before the object is allocated, so a failure here leaves no object to undo; a failed
  // allocation below must close it.
  void *cd = charset_iconv_open(from, to);
  if (!cd) {
    error("charset: could not create new converter (error initializing converter)");
    return nullptr;
  }
  t_charset_converter *x = (t_charset_converter *)object_alloc(s_converter_class);
  if (!x) {
    charset_iconv_close(cd);
    return nullptr;
  }
  x->c_cd = cd;
  // Both names point into the static table, so the free method has nothing to release for them.
  x->c_source = from;
  x->c_destination = to;
  return x;
}

void charset_converter_free(t_charset_converter *x) {
  if (!x) return;
  charset_iconv_close(x->c_cd);
  // The convert method refuses a converter whose conversion is null.
  x->c_cd = nullptr;
}

t_qor_err charset_converter_convert(t_charset_converter *x, const char *text, long length, char **result,
                                    long *resultlength) {
  if (!x || !text || !result || !resultlength || !x->c_source || !x->c_destination || !x->c_cd)
    return QOR_ERR_GENERIC;
  return charset_iconv_run(x->c_cd, text, length, result, resultlength);
}

t_qor_err charset_convert(t_symbol *source, const char *text, long length, t_symbol *destination,
                          char **result, long *resultlength) {
  // Cleared ahead of the argument checks, so each failing return leaves null behind.
  if (result) *result = nullptr;
  if (!source || !text || !destination || !result || !s_converter_class) return QOR_ERR_GENERIC;
  void *x = object_new(gensym("nobox"), ps_charset_converter, source, destination);
  if (!x) return QOR_ERR_GENERIC;
  char *block = nullptr;
  long n = 0;
  // The length is widened to pointer size to travel as a message argument, and the returned
  // pointer is narrowed back to an error code.
  t_qor_err err = (t_qor_err)(intptr_t)object_method(x, ps_convert, text, (void *)(intptr_t)length, &block, &n);
  // The converted block is separate from the converter, so it remains usable after this and passes
  // to the caller.
  object_free(x);
  if (err) return err;
  // The converter's block holds a NUL past its count: take it in when the
  // text does not end in one already.
  if (n == 0 || block[n - 1] != 0) n++;
  *result = block;
  // From us-ascii to utf-8, "abc" with length 3 reports 4; with length 4 the NUL was converted
  // already and the count stays 4.
  if (resultlength) *resultlength = n;
  return QOR_ERR_NONE;
}

const char *charset_encoding_sym2enc(t_symbol *s) { return iconv_name(s); }

t_symbol *charset_encoding_checkvalid(t_symbol *s) { return iconv_name(s) ? s : nullptr; }

t_symbol *charset_whichencoding(const char *text, long length, long *ascii) {
  int flag = 1;
  charset_kind kind = charset_utf8_guess(text, length, &flag);
  // The guess writes to a local int, because the caller's flag is a long; with null text the
  // caller's flag is left alone.
  if (ascii && text) *ascii = flag;
  switch (kind) {
    case CHARSET_KIND_UTF8: return gensym("utf-8");
    case CHARSET_KIND_UTF16BE: return gensym("utf-16be");
    case CHARSET_KIND_UTF16LE: return gensym("utf-16le");
    // Mac Roman is the answer whenever the guess names none of the three Unicode forms.
    default: return gensym("macroman");
  }
}

char *charset_macromantoutf8(const char *text, long length, long *resultlength) {
  return kept_convert(s_from_macroman, "MACROMAN", "UTF-8", text, length, resultlength);
}

char *charset_utf8tomacroman(const char *text, long length, long *resultlength) {
  return kept_convert(s_to_macroman, "UTF-8", "MACROMAN", text, length, resultlength);
}

t_symbol *charset_macromantoutf8_sym(t_symbol *s) {
  if (!s || !s->s_name) return s;
  int ascii = 1;
  // Only the flag matters here, not validity: ASCII bytes mean the same in both sets, so such a
  // name needs no new symbol.
  charset_utf8_valid(s->s_name, 0, &ascii);
  if (ascii) return s;
  // A length of 0 converts the NUL too, so the block can be passed to gensym as a C string.
  char *converted = charset_macromantoutf8(s->s_name, 0, nullptr);
  if (!converted) return s;
  t_symbol *result = gensym(converted);
  sysmem_freeptr(converted);
  return result;
}

t_symbol *charset_utf8tomacroman_sym(t_symbol *s) {
  if (!s || !s->s_name) return s;
  int ascii = 1;
  // Unlike the other direction, validity counts: a name that is not UTF-8 is handed back
  // unchanged, as is a pure ASCII one.
  if (!charset_utf8_valid(s->s_name, 0, &ascii) || ascii) return s;
  char *converted = charset_utf8tomacroman(s->s_name, 0, nullptr);
  if (!converted) return s;
  t_symbol *result = gensym(converted);
  sysmem_freeptr(converted);
  return result;
}
