// Translations of interface texts. A translation is a folder inside the
// "translations" folder of the support folder; its text files hold pairs of
// quoted strings, the untranslated text and its translation. The language
// chosen is kept in "translation.qorpref" and takes effect at the next start.
#pragma once

#include <stddef.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Bytes of the text handed out by translation_getenumstring.
#define TRANSLATION_ENUM_CHARS 4096
// Bytes of the text answered by mayquote.
#define TRANSLATION_QUOTE_CHARS 512

// The translation of the text, or the very text when there is none.
QOR_API const char *str_tr(const char *text);
QOR_API t_symbol *gensym_tr(const char *text);
// The translation of the symbol from the table (whether or not a translation
// is active), else the symbol; null for null.
QOR_API t_symbol *symbol_tr(t_symbol *s);
// Formats into buffer (size bytes, always terminated) with the format's
// translation when one is active and its conversions are the same as the
// format's (same count, order and kinds), else with the format itself.
// Answers what vsnprintf answers.
QOR_API int sprintf_tr(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// The text itself when it begins and ends with a double quote or holds no
// blank; otherwise the text in double quotes in a buffer of the calling
// thread, overwritten by its next call (cut to fit).
QOR_API const char *mayquote(const char *text);

// Start-up: runs once.
QOR_API void translation_init(void);
// Chooses a translation for the next start; the empty symbol or a name that
// matches "en" choose English. "%s: no such translation" otherwise.
QOR_API void translation_set(t_symbol *name);
QOR_API t_symbol *translation_get(void);
// Rebuilds the enumeration text of the translations into a buffer of the
// calling thread (TRANSLATION_ENUM_CHARS bytes) and hands it out.
QOR_API void translation_getenumstring(const char **text);
// The user's first preferred language code and its display name, and the
// display name of a code; new texts that the caller frees with
// sysmem_freeptr (a null name when the system has none).
QOR_API void translation_getpreferredlanguage(char **code, char **name);
QOR_API void translation_getnameforlanguagecode(const char *code, char **name);
// Whether the name chooses the language: the same symbol, or a name holding
// "(" followed by the language's first two characters.
QOR_API t_qor_int translation_matchsym(t_symbol *language, t_symbol *name);

// The "translation" preference: one symbol atom, the current name.
QOR_API t_qor_err preferences_attr_gettranslation(void *x, void *attr, t_qor_int *argc, t_atom **argv);
QOR_API t_qor_err preferences_attr_settranslation(void *x, void *attr, t_qor_int argc, t_atom *argv);

QOR_END_C
