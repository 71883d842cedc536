// Character sets: all text inside the system is UTF-8. Conversions between
// the named character sets (over iconv), UTF-8 checks and measures, UTF-16
// conversions, Mac Roman helpers and the guess of a text's encoding.
// New blocks come from sysmem_newptr; the caller frees them with sysmem_freeptr.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// A converter between two character sets (class "charset_converter" in
// "nobox"), made with object_new(nobox, charset_converter, source symbol,
// destination symbol) and freed with object_free.
typedef struct _charset_converter {
  t_object c_ob;
  void *c_cd;                // the iconv conversion, or null
  const char *c_source;      // iconv name of the source set
  const char *c_destination; // iconv name of the destination set
} t_charset_converter;

// Start-up: registers the converter class and binds the character-set symbols.
QOR_API void charset_init(void);

QOR_API t_charset_converter *charset_converter_new(t_symbol *source, t_symbol *destination);
QOR_API void charset_converter_free(t_charset_converter *x);
// Converts length bytes into a new block (*result) of *resultlength bytes,
// followed by a NUL that the count leaves out. 0; -1 for a missing argument
// or a conversion error (invalid or incomplete input, a character the
// destination lacks); -4 when memory runs out.
QOR_API t_qor_err charset_converter_convert(t_charset_converter *x, const char *text, long length,
                                            char **result, long *resultlength);

// Converts through a temporary converter; the result is NUL-terminated and
// the count includes the NUL. *result is null after a failure.
QOR_API t_qor_err charset_convert(t_symbol *source, const char *text, long length, t_symbol *destination,
                                  char **result, long *resultlength);

// The iconv name of one of the nine character-set symbols, else null.
QOR_API const char *charset_encoding_sym2enc(t_symbol *s);
// The symbol when it is one of the nine, else null.
QOR_API t_symbol *charset_encoding_checkvalid(t_symbol *s);

// 1 when valid UTF-8 (a length of 0 or less: up to the NUL), else 0.
// *ascii is 1 when no byte of 0x80 or above was met; untouched for null text.
QOR_API long charset_isvalidutf8(const char *text, long length, long *ascii);
// "utf-8", "utf-16be", "utf-16le" or "macroman".
QOR_API t_symbol *charset_whichencoding(const char *text, long length, long *ascii);

// Characters of a NUL-terminated UTF-8 text and (optionally) its bytes.
QOR_API long charset_utf8_count(const char *text, long *bytes);
// The position count characters forward (positive) or back (negative) and the
// bytes moved; forward stepping stops at the NUL.
QOR_API char *charset_utf8_offset(char *text, long count, long *bytes);

// UTF-16 to a new NUL-terminated UTF-8 text; a count of 0 converts up to the
// first 0 character; *length is the number of UTF-16 characters converted.
QOR_API char *charset_unicodetoutf8(const unsigned short *characters, long count, long *length);
QOR_API char *UnicodeToUTF8(const unsigned short *characters, long count, long *length);
// UTF-8 to a new UTF-16 text ended by a 0 character; *length counts the
// characters without it. Bytes that are not UTF-8 become '*', with an error.
QOR_API unsigned short *charset_utf8tounicode(const char *text, long *length);
QOR_API unsigned short *UTF8ToUnicode(const char *text, long *length);

// Mac Roman to and from UTF-8; a length of 0 or less converts the text and its
// NUL. The result is followed by a NUL that *resultlength leaves out. Null
// when the conversion fails.
QOR_API char *charset_macromantoutf8(const char *text, long length, long *resultlength);
QOR_API char *charset_utf8tomacroman(const char *text, long length, long *resultlength);
// The symbol itself when its name needs no conversion (or cannot be
// converted), else the symbol of the converted name.
QOR_API t_symbol *charset_macromantoutf8_sym(t_symbol *s);
QOR_API t_symbol *charset_utf8tomacroman_sym(t_symbol *s);

QOR_END_C
