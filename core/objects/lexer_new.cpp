// The current message-text lexer: backslash escapes, double quotes that make
// a symbol of anything, and separators that the flags may make ordinary.
#include "core/objects/lexer_private.h"

namespace qor_lexer {

bool lex_new(const unsigned char *s, t_qor_int &pos, t_qor_int end, t_qor_int flags, token &t) {
  t_qor_int p;
  if (!token_begin(s, pos, end, t, p)) return false;
  const bool semi_ends = !(flags & READATOM_SEMI_PLAIN);
  const bool comma_ends = !(flags & READATOM_COMMA_PLAIN);
  unsigned char c = s[p];
  if ((c == ';' && semi_ends) || (c == ',' && comma_ends)) {
    token_separator(t, c, pos, p);
    return true;
  }
  t.dollar = c == '$';
  collector out(t);
  bool in_quotes = false;
  while (p < end && (c = s[p]) != 0) {
    if (!in_quotes && (is_blank(c) || (c == ';' && semi_ends) || (c == ',' && comma_ends))) break;
    if (c == '"') {
      in_quotes = !in_quotes;
      if (!in_quotes) t.quoted = true;
      p++;
      continue;
    }
    t_qor_int step = 1;
    if (c == '\\') {
      if (p + 1 >= end || !s[p + 1]) {  // a backslash at the end is dropped
        p++;
        break;
      }
      c = s[p + 1];
      step = 2;
    }
    if (!out.put(c)) {
      // Outside quotes the rest of the run becomes the next token; inside,
      // the bytes up to the closing quote are dropped.
      if (!in_quotes) break;
    }
    p += step;
  }
  pos = p;
  t.text[t.length] = 0;
  return t.quoted || t.length > 0;
}

}  // namespace qor_lexer
