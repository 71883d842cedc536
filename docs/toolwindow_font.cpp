/*
 * Reads the preference afresh on each call; a missing symbol and an empty name both give Arial.
 */
#include "docs/toolwindow_font.h"

#include "core/objects/symbol.h"
#include "core/runtime/strutil.h"
#include "settings/preferences.h"

const char *docs_systemfont(void) {
  t_symbol *s = preferences_getsym("system_fontname");
  return s && *s->s_name ? s->s_name : "Arial";
}

const char *docs_systemfont_quoted(void) { return quotestring(docs_systemfont()); }
