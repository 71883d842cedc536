// Token classification, the lexer switch, and the readers built on the two
// lexers.
#include "core/objects/lexer.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/objects/atom.h"
#include "core/runtime/charset.h"
#include "core/objects/lexer_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/textwriter.h"

namespace {

// Turns text into typed atoms in two stages. One of two lexers cuts out a token, then
// readatom_classify decides from its characters whether it is an integer, a float, a dollar
// argument or a symbol. This process-wide switch picks the lexer for the readers that do not name
// one. On top of the two stages sit readers for one atom, for an array, for chunks handed to a
// callback and for counting alone. Tokens pass through one buffer per thread, so each must be used
// before the next is read.
std::atomic<t_qor_int> s_old_lexer{0};

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal digits with an optional '-', saturated to the 32-bit range.
t_qor_int read_decimal(const unsigned char *s, t_qor_int n) {
  bool negative = s[0] == '-';
  int64_t v = 0;
  for (t_qor_int i = negative ? 1 : 0; i < n; i++) {
    v = v * 10 + (s[i] - '0');
    // Clamping at every digit keeps the 64-bit sum from overflowing on long input. 4294967296 ends
    // as 2147483647, and with a minus sign as -2147483648.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) return static_cast<t_qor_int>(-v);
  return static_cast<t_qor_int>(v > 2147483647LL ? 2147483647LL : v);
}

// Digits and one point with an optional '-'; "-." reads as 0.
float read_float(const char *s, t_qor_int n) {
  float f = 0;
  auto r = std::from_chars(s, s + n, f);
  // A value outside the float range is read again as a double and narrowed.
  if (r.ec == std::errc::result_out_of_range) {
    double d = 0;
    r = std::from_chars(s, s + n, d);
    if (r.ec == std::errc()) return static_cast<float>(d);
    bool negative = s[0] == '-';
    bool large = false;
    // When a double cannot hold it either, a nonzero digit before the point means too large and
    // gives infinity. Otherwise the value was too small and gives zero. The sign is kept in both
    // cases.
    for (t_qor_int i = negative ? 1 : 0; i < n && s[i] != '.'; i++)
      if (s[i] != '0') large = true;
    float v = large ? HUGE_VALF : 0.0f;
    return negative ? -v : v;
  }
  return r.ec == std::errc() ? f : 0.0f;
}

void set_symbol(t_atom *a, const char *text) {
  if (!a) return;
  atom_setsym(a, gensym(text));
}

}  // namespace

namespace qor_lexer {

char *token_buffer() {
  // Shared by all readers on the same thread; the text of a token lasts only until the next one is
  // read.
  static thread_local char buffer[READATOM_TOKEN_MAX + 1];
  return buffer;
}

t_qor_int token_to_atom(const token &t, t_atom *atom, bool make) {
  // The separator field is itself the atom type to store. It is written even when make is false,
  // unlike other tokens, for which only the type is returned.
  if (t.separator) {
    if (atom) {
      atom->a_type = t.separator;
      atom->a_w.w_obj = nullptr;
    }
    return t.separator;
  }
  t_atom *out = make ? atom : nullptr;
  // Quoted text skips classification, so "12" in quotes stays a symbol.
  if (t.quoted) {
    set_symbol(out, t.text);
    return A_SYM;
  }
  return readatom_classify(t.text, t.length, t.dollar, out);
}

}  // namespace qor_lexer

using namespace qor_lexer;

t_qor_int readatom_classify(const char *token, t_qor_int n, t_qor_int dollar, t_atom *atom) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(token);
  // A null token or a negative length is treated as empty and gives the empty symbol.
  if (!s || n < 0) n = 0;
  if (n == 0) {
    set_symbol(atom, "");
    return A_SYM;
  }
  if (dollar && n >= 2 && s[0] == '$' && is_digit(s[1])) {
    if (n == 2) {
      if (atom) {
        atom->a_type = A_DOLLAR;
        // The pointer member is cleared first so that no old bytes remain if the integer is
        // narrower.
        atom->a_w.w_obj = nullptr;
        atom->a_w.w_long = s[1] - '0';
      }
      return A_DOLLAR;
    }
    // A third character other than 1 to 9 makes a dollar symbol stored without its first $: $1foo
    // keeps 1foo and $10 keeps 10. $12 falls through and ends as a plain symbol, because $ fails
    // the digit scan below.
    if (!(s[2] >= '1' && s[2] <= '9')) {
      if (atom) {
        atom->a_type = A_DOLLSYM;
        atom->a_w.w_sym = gensym(token + 1);
      }
      return A_DOLLSYM;
    }
  }
  bool negative = s[0] == '-';
  if (negative && n == 1) goto symbol;
  // Hexadecimal needs a lower-case x, at least one digit and no sign, so 0x, 0X1F and -0x10 are
  // all symbols.
  if (!negative && n >= 2 && s[0] == '0' && s[1] == 'x') {
    if (n == 2) goto symbol;
    uint64_t v = 0;
    for (t_qor_int i = 2; i < n; i++) {
      int d = hex_value(s[i]);
      if (d < 0) goto symbol;
      v = v * 16 + static_cast<uint64_t>(d);
      // Clamped at each digit so that long input cannot wrap around: 0x1FFFFFFFF reads as
      // 0xFFFFFFFF.
      if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    if (atom) atom_setlong(atom, static_cast<t_qor_int>(static_cast<uint32_t>(v)));
    return A_INT;
  }
  {
    int dots = 0;
    // Only digits and a single point pass. 5. and .5 are floats, while 1e5 and 1.2.3 are symbols.
    for (t_qor_int i = negative ? 1 : 0; i < n; i++) {
      if (s[i] == '.') {
        if (++dots > 1) goto symbol;
      } else if (!is_digit(s[i])) {
        goto symbol;
      }
    }
    if (dots == 0) {
      if (atom) atom_setlong(atom, read_decimal(s, n));
      return A_INT;
    }
    if (n == 1) goto symbol;  // a lone point
    if (atom) atom_setfloat(atom, read_float(token, n));
    return A_FLOAT;
  }
symbol:
  set_symbol(atom, token);
  return A_SYM;
}

namespace {

typedef bool (*lex_fn)(const unsigned char *, t_qor_int &, t_qor_int, t_qor_int, token &);

// Gives the old lexer the common signature; it takes no flags, so they are dropped.
bool lex_old_flags(const unsigned char *s, t_qor_int &pos, t_qor_int end, t_qor_int, token &t) {
  return lex_old(s, pos, end, t);
}

lex_fn current_lexer() { return s_old_lexer.load(std::memory_order_relaxed) ? lex_old_flags : lex_new; }

// One atom with the given lexer: the shared front of the readatom family.
t_qor_int read_one(lex_fn lex, char *tokenout, t_qor_int tokensize, const char *const *text, t_qor_int *pos,
                     t_qor_int length, t_atom *atom, t_qor_int flags) {
  // The atom and the token text are reset before the arguments are checked, so a failed read never
  // leaves earlier values in them.
  if (atom) {
    atom->a_type = A_NOTHING;
    atom->a_w.w_obj = nullptr;
  }
  if (tokenout && tokensize > 0) tokenout[0] = 0;
  if (!text || !*text || !pos || *pos < 0 || *pos >= length) return 0;
  token t{token_buffer(), 0, false, false, 0};
  // The lexer works on a copy of the position, which is written back even when no token was found.
  t_qor_int p = *pos;
  bool got = lex(reinterpret_cast<const unsigned char *>(*text), p, length, flags, t);
  *pos = p;
  if (tokenout && tokensize > 0) {
    // One byte is kept for the closing null. The cut affects only this copy; the atom is made from
    // the whole token.
    t_qor_int n = text_utf8_cut(t.text, t.length, tokensize - 1);
    std::memcpy(tokenout, t.text, static_cast<size_t>(n));
    tokenout[n] = 0;
  }
  if (!got) return 0;
  t_atom scratch;
  token_to_atom(t, atom ? atom : &scratch, true);
  return 1;
}

}  // namespace

t_qor_int readatom_new_flags(char *token, t_qor_int tokensize, const char *const *text, t_qor_int *pos,
                               t_qor_int length, t_atom *atom, t_qor_int flags) {
  return read_one(lex_new, token, tokensize, text, pos, length, atom, flags);
}

t_qor_int readatom_old(char *token, t_qor_int tokensize, const char *const *text, t_qor_int *pos,
                         t_qor_int length, t_atom *atom) {
  return read_one(lex_old_flags, token, tokensize, text, pos, length, atom, 0);
}

t_qor_int readatom_flags(char *token, t_qor_int tokensize, const char *const *text, t_qor_int *pos,
                           t_qor_int length, t_atom *atom, t_qor_int flags) {
  return read_one(current_lexer(), token, tokensize, text, pos, length, atom, flags);
}

t_qor_int readatom(char *token, t_qor_int tokensize, const char *const *text, t_qor_int *pos,
                     t_qor_int length, t_atom *atom) {
  return readatom_flags(token, tokensize, text, pos, length, atom, 0);
}

t_qor_int cmdlex_setoldreadatom(t_qor_int onoff) {
  // Returns the previous setting, so a caller can switch for a while and then restore it.
  return s_old_lexer.exchange(onoff ? 1 : 0, std::memory_order_relaxed);
}

t_qor_int cmdlex_getoldreadatom(void) { return s_old_lexer.load(std::memory_order_relaxed); }

void strtoatoms(const char *text, t_qor_int *count, t_atom *atoms, t_qor_int capacity) {
  if (count) *count = 0;
  if (!text || !count || !atoms || capacity <= 0) return;
  t_qor_int length = static_cast<t_qor_int>(strnlen(text, 0x7FFFFFFF));
  // The loop tests the capacity before reading, so no token is read without a slot for it.
  t_qor_int pos = 0, n = 0;
  while (n < capacity && readatom(nullptr, 0, &text, &pos, length, atoms + n)) n++;
  *count = n;
}

t_qor_int readatom_text(const char *text, t_qor_int length, t_qor_int flags, t_readatom_sink sink,
                          void *context) {
  if (!text || length <= 0 || !sink) return 0;
  // The lexer is chosen once for the whole text; a switch during the run does not mix the two.
  lex_fn lex = current_lexer();
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  token t{token_buffer(), 0, false, false, 0};
  t_atom chunk[READATOM_CHUNK];
  t_qor_int pos = 0, n = 0;
  while (lex(s, pos, length, flags, t)) {
    token_to_atom(t, chunk + n, true);
    if (++n == READATOM_CHUNK) {
      // A nonzero answer from the sink stops the reading, and the function returns 1. The chunk is
      // reused after each call, so the sink must copy any atoms it wants to keep.
      if (sink(context, n, chunk)) return 1;
      n = 0;
    }
  }
  // Passes on the last, partly filled chunk. Text without tokens never reaches the sink.
  if (n && sink(context, n, chunk)) return 1;
  return 0;
}

// Counts tokens without making atoms. A limit of 0 or less counts them all.
t_qor_int readatom_count(const char *text, t_qor_int length, t_qor_int flags, t_qor_int limit) {
  if (!text || length <= 0) return 0;
  lex_fn lex = current_lexer();
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  token t{token_buffer(), 0, false, false, 0};
  t_qor_int pos = 0, n = 0;
  while ((limit <= 0 || n < limit) && lex(s, pos, length, flags, t)) n++;
  return n;
}

t_qor_int readatom_legacytext(const char *text, t_qor_int length, char **converted,
                                t_qor_int *convertedlength) {
  if (converted) *converted = nullptr;
  if (convertedlength) *convertedlength = 0;
  if (!text || length <= 0 || !converted) return 0;
  // Valid UTF-8 needs no conversion: the result is 0 and *converted stays null, so the caller goes
  // on with its own text. A result of 1 hands it a new buffer.
  if (charset_isvalidutf8(text, length, nullptr)) return 0;
  long made = 0;
  char *utf8 = charset_macromantoutf8(text, length, &made);
  if (!utf8) return QOR_ERR_OUT_OF_MEM;
  // U+2018 and U+2019 (E2 80 98 / E2 80 99) become '"'.
  long w = 0;
  for (long r = 0; r < made;) {
    // Each three-byte quote shrinks to one byte, so writing never overtakes reading and the buffer
    // can be rewritten in place. The first test keeps the look-ahead inside the text.
    if (r + 2 < made && static_cast<unsigned char>(utf8[r]) == 0xE2 && static_cast<unsigned char>(utf8[r + 1]) == 0x80 &&
        (static_cast<unsigned char>(utf8[r + 2]) == 0x98 || static_cast<unsigned char>(utf8[r + 2]) == 0x99)) {
      utf8[w++] = '"';
      r += 3;
    } else {
      utf8[w++] = utf8[r++];
    }
  }
  utf8[w] = 0;
  *converted = utf8;
  if (convertedlength) *convertedlength = static_cast<t_qor_int>(w);
  return 1;
}
