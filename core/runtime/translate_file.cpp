// Translation files: a sequence of entries of two quoted strings each.
#include <string.h>

#include "core/objects/hashtab.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate_private.h"

// Reads quoted strings in pairs from a text and stores each pair in a table as symbols. Position
// is passed by reference and moves only on success; anything between strings is skipped.
bool translation_getstring(const char *text, size_t &pos, std::string &result) {
  result.clear();
  const char *open = strchr(text + pos, '"');
  if (!open) return false;
  const char *p = open + 1;
  bool escaped = false, after_percent = false;
  for (;; p++) {
    char c = *p;
    if (!c) return false;
    if (c == '\\') {
      escaped = true;  // never stored; a second one renews it
      continue;
    }
    if (escaped) {
      escaped = false;
      after_percent = false;
      // An escaped character is stored as it stands, so \" neither ends the string nor counts as a
      // quote.
      if (result.size() < kTranslationStringChars) result += c;
      continue;
    }
    if (c == '"') break;
    if (c == '%') {
      // Gives a percent sign one blank before it and none after: "a% d" is stored as "a %d".
      if (result.empty() || result.back() != ' ') result += ' ';
      result += '%';
      after_percent = true;
    } else if (c == ' ' && after_percent) {
      continue;
    } else {
      result += c;
      after_percent = false;
    }
    // Extra text is dropped, but scanning goes on so that pos lands after the closing quote.
    if (result.size() > kTranslationStringChars) result.resize(kTranslationStringChars);
  }
  pos = (size_t)(p + 1 - text);
  return true;
}

bool translation_getentry(const char *text, size_t &pos, t_hashtab *table) {
  std::string from, to;
  // Works on a copy, so half an entry leaves pos unchanged.
  size_t at = pos;
  if (!translation_getstring(text, at, from) || !translation_getstring(text, at, to)) return false;
  pos = at;
  if (table) hashtab_storeflags(table, gensym(from.c_str()), (t_object *)gensym(to.c_str()), QOR_HOLD_DATA);
  return true;
}

void translation_processfile(const char *text, t_hashtab *table) {
  if (!text) return;
  size_t pos = 0;
  // Stops at the first incomplete pair.
  while (translation_getentry(text, pos, table)) {
  }
}
