// Inside the translations: the records of the translation folders, the
// reading of translation files and the check of translated formats.
#pragma once

#include <string>

#include "core/runtime/translate.h"

struct hashtab;
struct linklist;

// One subfolder of "translations".
struct translation_record {
  t_symbol *name;                 // the folder's name, beginning with the language code
  short path;                     // the folder's path id
  struct linklist *substitutions; // translation_subst records (memory), or null
};

// A translated folder that took the place of a search-path folder.
struct translation_subst {
  short path;
  t_symbol *name;
  char removed;  // taken out of the search path again
};

// The longest untranslated or translated string read from a file.
constexpr size_t kTranslationStringChars = 4000;

// Reads the quoted string that begins at or after pos; false when the text
// ends before its closing quote. pos moves past the string.
bool translation_getstring(const char *text, size_t &pos, std::string &result);
// Reads an entry (two strings) and stores it in the table; false when the
// entry is not complete.
bool translation_getentry(const char *text, size_t &pos, struct hashtab *table);
// Every complete entry of a file's text, in order.
void translation_processfile(const char *text, struct hashtab *table);

// Whether the conversions of the two formats are the same: count, order and
// kinds (flags and widths may differ). A format with "%n" matches nothing.
bool translation_formats_agree(const char *format, const char *translated);

// The start-up steps with the translations folder and preferences folder
// given (0 for none); translation_init runs them once with the real folders.
void translation_load(short translations_folder, short prefs_folder);
// Forgets the table, the records and the active translation (tests).
void translation_unload(void);

// The table of untranslated -> translated symbols (null before the start-up)
// and the active translation (null when none).
struct hashtab *translation_table(void);
const translation_record *translation_active(void);
