// Shared pieces of the two message-text lexers.
#pragma once

#include "core/objects/lexer.h"

namespace qor_lexer {

// The C locale's space class; bytes of 128 and above are never blanks.
inline bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes of the UTF-8 sequence that lead byte c begins (1 for any other byte).
inline int sequence_length(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// One token as a lexer collected it. text holds READATOM_TOKEN_MAX + 1 bytes.
struct token {
  char *text;
  int length;
  bool dollar;     // began with an unescaped '$'
  bool quoted;     // current lexer: a symbol whatever it looks like
  short separator; // A_SEMI or A_COMMA for a separator, else 0
};

// Appends bytes to a token without ever passing the bound or cutting a UTF-8
// sequence: once a byte does not fit, the token is full and takes no more.
struct collector {
  token &t;
  bool full = false;

  explicit collector(token &tk) : t(tk) {}
  // Whether byte c fits; a lead byte fits only with room for its sequence.
  bool fits(unsigned char c) const {
    return !full && t.length + (c >= 0xC0 ? sequence_length(c) : 1) <= READATOM_TOKEN_MAX;
  }
  // Stores c when it fits; answers whether it did (and marks full if not).
  bool put(unsigned char c) {
    if (!fits(c)) {
      full = true;
      return false;
    }
    t.text[t.length++] = static_cast<char>(c);
    return true;
  }
};

// Clears t and skips the blanks from pos; false (pos at the end) when only
// blanks remain, else p is where the token begins.
inline bool token_begin(const unsigned char *s, t_qor_int &pos, t_qor_int end, token &t, t_qor_int &p) {
  t.length = 0;
  t.dollar = t.quoted = false;
  t.separator = 0;
  p = pos;
  while (p < end && s[p] && is_blank(s[p])) p++;
  if (p >= end || !s[p]) {
    pos = p;
    t.text[0] = 0;
    return false;
  }
  return true;
}

// Makes t the separator c (';' or ',') found at p.
inline void token_separator(token &t, unsigned char c, t_qor_int &pos, t_qor_int p) {
  t.separator = c == ';' ? A_SEMI : A_COMMA;
  t.text[0] = static_cast<char>(c);
  t.text[1] = 0;
  t.length = 1;
  pos = p + 1;
}

// Each collects the next token from s[pos .. end - 1] (a NUL ends the text
// too) and advances pos; false when only blanks remain.
bool lex_new(const unsigned char *s, t_qor_int &pos, t_qor_int end, t_qor_int flags, token &t);
bool lex_old(const unsigned char *s, t_qor_int &pos, t_qor_int end, token &t);

// The token as an atom; symbols are interned only when make is set.
t_qor_int token_to_atom(const token &t, t_atom *atom, bool make);

// The per-thread token buffer.
char *token_buffer();

}  // namespace qor_lexer
