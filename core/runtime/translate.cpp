// Looking texts up in the translation table, translated formatting and
// quoting of names.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/hashtab.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate_private.h"

// Replaces interface texts by their translations, looked up by symbol in one table, and falls back
// to the original when none is found. The text calls consult the table only while a translation is
// active.
t_symbol *symbol_tr(t_symbol *s) {
  if (!s) return nullptr;
  t_hashtab *table = translation_table();
  t_object *found = nullptr;
  if (table && hashtab_lookup(table, s, &found) == QOR_ERR_NONE && found) return (t_symbol *)found;
  return s;
}

t_symbol *gensym_tr(const char *text) {
  t_symbol *s = gensym(text ? text : "");
  return translation_active() ? symbol_tr(s) : s;
}

const char *str_tr(const char *text) {
  if (!text || !translation_active()) return text;
  return gensym_tr(text)->s_name;
}

int sprintf_tr(char *buffer, size_t size, const char *format, ...) {
  if (!format) return -1;
  const char *chosen = format;
  if (translation_active()) {
    const char *translated = str_tr(format);
    // Compares pointers, not characters. The arguments were passed to suit format, so a
    // translation with other conversions would make vsnprintf misread them.
    if (translated != format && translation_formats_agree(format, translated)) chosen = translated;
  }
  va_list ap;
  va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = vsnprintf(buffer, size, chosen, ap);
#pragma GCC diagnostic pop
  va_end(ap);
  return n;
}

const char *mayquote(const char *text) {
  if (!text) return text;
  size_t n = strlen(text);
  if ((n >= 2 && text[0] == '"' && text[n - 1] == '"') || !strchr(text, ' ')) return text;
  thread_local char quoted[TRANSLATION_QUOTE_CHARS];
  // Room for 509 bytes of text: 512 less two quotes and the terminator.
  snprintf(quoted, sizeof quoted, "\"%.*s\"", (int)(sizeof quoted - 3), text);
  return quoted;
}
