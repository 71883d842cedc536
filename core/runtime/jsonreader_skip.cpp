// Skipping a whole JSON object or array in a text without parsing it.
#include "core/runtime/jsonreader.h"

const char *json_skipsection(const char *text, char open, char close) {
  if (!text || *text != open) return nullptr;
  long depth = 0;
  bool quoted = false;
  for (const char *p = text; *p; p++) {
    char c = *p;
    if (quoted) {
      if (c == '\\' && p[1]) {
        p++;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == open) {
      depth++;
    } else if (c == close && --depth == 0) {
      return p + 1;
    }
  }
  return nullptr;
}

const char *json_skipobject(const char *text) { return json_skipsection(text, '{', '}'); }

const char *json_skiparray(const char *text) { return json_skipsection(text, '[', ']'); }
