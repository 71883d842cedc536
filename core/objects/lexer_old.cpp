// The older message-text lexer, used for older patcher text and clipboard
// text: separators always end a token, and a quoted run without a blank keeps
// its quote characters.
#include <cstring>

#include "core/objects/lexer_private.h"

namespace qor_lexer {

namespace {

// Puts double quotes back around the run that begins at start, cutting the
// run's end (never inside a UTF-8 sequence) when the token lacks room.
void keep_quotes(token &t, int start) {
  int length = t.length;
  if (length + 2 > READATOM_TOKEN_MAX) {
    length = READATOM_TOKEN_MAX - 2;
    while (length > 0 && (static_cast<unsigned char>(t.text[length]) & 0xC0) == 0x80) length--;
    if (start > length) start = length;
  }
  std::memmove(t.text + start + 1, t.text + start, static_cast<size_t>(length - start));
  t.text[start] = '"';
  t.text[length + 1] = '"';
  t.length = length + 2;
}

}  // namespace

bool lex_old(const unsigned char *s, t_qor_int &pos, t_qor_int end, token &t) {
  t_qor_int p;
  if (!token_begin(s, pos, end, t, p)) return false;
  unsigned char c = s[p];
  if (c == ';' || c == ',') {
    token_separator(t, c, pos, p);
    return true;
  }
  t.dollar = c == '$';
  collector out(t);
  bool in_quotes = false, kept = false, run_blank = false;
  int run_start = 0;
  t_qor_int opened_at = -1;
  while (p < end && (c = s[p]) != 0) {
    if (c == ';' || c == ',') {
      if (in_quotes && p == opened_at + 1 && !kept) out.put(' ');
      break;
    }
    if (!in_quotes && is_blank(c)) break;
    if (c == '"') {
      if (!in_quotes) {
        in_quotes = true;
        run_start = t.length;
        run_blank = false;
        opened_at = p;
      } else {
        in_quotes = false;
        if (!run_blank) {
          keep_quotes(t, run_start);
          kept = true;
        }
      }
      p++;
      continue;
    }
    t_qor_int step = 1;
    if (c == '\\') {
      if (p + 1 >= end || !s[p + 1]) {
        p++;
        break;
      }
      c = s[p + 1];
      step = 2;
    }
    if (out.put(c)) {
      if (in_quotes && is_blank(c)) run_blank = true;
    } else if (!in_quotes) {
      break;
    }
    p += step;
  }
  pos = p;
  t.text[t.length] = 0;
  return t.length > 0;
}

}  // namespace qor_lexer
