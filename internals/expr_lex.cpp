// Reading an expression's text into tokens.
#include <stdint.h>
#include <string.h>

#include "core/runtime/console.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/expr_private.h"

namespace qor_expr {

namespace {

// Reads the text from left to right and chooses a reader by the first character of each token. A
// reader fills a zeroed token and returns the position after it, or null once it has reported an
// error. Tokens collect in the caller's growing array, closed by an end token; after a failure
// they stay there for lexed_free. Reading $ references also records slot types in the object.
constexpr long kTokenStep = 200;

bool is_hex_letter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

t_ex_token *next_token(t_expr *x, lexed *l) {
  if (l->count >= l->capacity) {
    const long grown = l->capacity + kTokenStep;
    // Growing may move the array, so a token pointer is good only until the next call.
    t_ex_token *t = (t_ex_token *)(l->tokens ? sysmem_resizeptr(l->tokens, grown * sizeof(t_ex_token))
                                             : sysmem_newptr(grown * sizeof(t_ex_token)));
    if (!t) {
      object_error(x, "expr: out of memory");
      return nullptr;
    }
    l->tokens = t;
    l->capacity = grown;
  }
  t_ex_token *t = l->tokens + l->count++;
  // Zero is ET_END, so a token abandoned halfway is not taken for a name by lexed_free.
  memset(t, 0, sizeof(*t));
  return t;
}

// A number at p into the token: the position after it, or null (reported).
// Integers wrap in 32 bits; a fraction adds each digit over 10, 100, ... in
// single precision.
const char *atoif(t_expr *x, const char *p, t_ex_token *t) {
  const char *start = p;
  // Unsigned arithmetic makes the wrap well defined: 4294967297 reads as 1.
  uint32_t n = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    // Setting bit 0x20 folds capitals to small letters, so B counts 11 and 0x1F is 1 * 16 + 15 =
    // 31. With no digits after the x the value is 0.
    for (;; p++) {
      const char c = *p;
      if (is_digit(c))
        n = n * 16 + (uint32_t)(c - '0');
      else if (is_hex_letter(c))
        n = n * 16 + (uint32_t)((c | 0x20) - 'a' + 10);
      else if (c == '.')
        goto bad;
      else
        break;
    }
    t->kind = ET_INT;
    t->v.i = (t_qor_int)n;
    return p;
  }
  for (; is_digit(*p); p++) n = n * 10 + (uint32_t)(*p - '0');
  // 12a is an error, while 12g reads as 12 and leaves g to start a name. Since e is a hex letter,
  // exponents such as 1e5 are refused as well.
  if (is_hex_letter(*p)) goto bad;
  if (*p != '.') {
    t->kind = ET_INT;
    t->v.i = (t_qor_int)n;
    return p;
  }
  {
    float f = (float)(t_qor_int)n;
    float div = 10.0f;
    // 3.25 is built as 3 + 2/10 + 5/100.
    for (p++; is_digit(*p); p++, div *= 10.0f) f += (float)(*p - '0') / div;
    if (*p == '.' || is_hex_letter(*p)) goto bad;
    t->kind = ET_FLT;
    t->v.f = f;
    return p;
  }
bad:
  object_error(x, "expr: syntax error %s", start);
  return nullptr;
}

// "$" with a type letter and a slot number.
const char *dollar(t_expr *x, const char *p, t_ex_token *t) {
  const char *start = p;
  t_qor_int kind;
  switch (p[1]) {
    case 'i': case 'I': kind = ET_II; break;
    case 'f': case 'F': kind = ET_FI; break;
    case 's': case 'S': kind = ET_SI; break;
    case '~': kind = ET_VI; break;
    default:
      object_error(x, "syntax error %s", start);
      return nullptr;
  }
  t_ex_token num;
  memset(&num, 0, sizeof(num));
  // The digit is checked first because atoif would also take a leading point or an empty number.
  if (!is_digit(p[2])) {
    object_error(x, "syntax error %s", start);
    return nullptr;
  }
  const char *after = atoif(x, p + 2, &num);
  if (!after) return nullptr;
  // $f1.5 ends up here: its number reads as the float 1.5.
  if (num.kind != ET_INT) {
    object_error(x, "syntax error %s", start);
    return nullptr;
  }
  if (num.v.i < 1 || num.v.i > EX_MAX_SLOTS) {
    object_error(x, "inlet out of range: %s", start);
    return nullptr;
  }
  // Slots are numbered from 1 in the text and from 0 in the arrays, so $i1 is slot 0.
  const t_qor_int slot = num.v.i - 1;
  // The first use fixes a slot's type, so $i1 + $f1 fails. The types must be zero before lexing
  // starts, or leftovers would count as earlier uses.
  if (x->ex_slottype[slot] && x->ex_slottype[slot] != kind) {
    object_error(x, "inlets can only have one type: %s", start);
    return nullptr;
  }
  x->ex_slottype[slot] = kind;
  t->kind = kind;
  t->v.slot = slot;
  return after;
}

const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

// A quoted symbol: a name or a $s reference between double quotes.
const char *quoted(t_expr *x, const char *p, t_ex_token *t) {
  const char *start = p;
  p = skip_blanks(p + 1);
  if (*p == '"') {
    object_error(x, "empty symbol: %s", start);
    return nullptr;
  }
  if (is_name_start(*p)) {
    const char *q = p;
    while (is_name_char(*q)) q++;
    char name[EX_TEXT_MAX];
    // A name longer than the buffer is cut to 255 characters, but reading goes on after its full
    // length.
    size_t n = (size_t)(q - p) < sizeof(name) - 1 ? (size_t)(q - p) : sizeof(name) - 1;
    memcpy(name, p, n);
    name[n] = 0;
    t->kind = ET_SYM;
    t->v.s = gensym(name);
    p = q;
  } else if (*p == '$' && (p[1] == 's' || p[1] == 'S')) {
    p = dollar(x, p, t);
    if (!p) return nullptr;
    // dollar set ET_SI, which would evaluate as a table read; ET_STR makes it yield the symbol.
    // The slot itself stays typed as $s.
    t->kind = ET_STR;
  } else {
    object_error(x, "bad symbol name: %s", start);
    return nullptr;
  }
  p = skip_blanks(p);
  if (*p != '"') {
    object_error(x, "missing '\"'");
    return nullptr;
  }
  return p + 1;
}

// Operators by their characters, longest first where they share a start.
struct op_spelling {
  const char *text;
  t_qor_int op;
};
// The first match wins, so != must stand before ! and both << and <= before <. A minus is listed
// as OP_SUB only; the lexer does not tell the unary one apart.
const op_spelling kOps[] = {
    {"!=", OP_NE}, {"!", OP_LNOT}, {"&&", OP_LAND}, {"&", OP_AND}, {"||", OP_LOR}, {"|", OP_OR},
    {"<<", OP_SL}, {"<=", OP_LE},  {"<", OP_LT},    {">>", OP_SR}, {">=", OP_GE}, {">", OP_GT},
    {"==", OP_EQ}, {"%", OP_MOD},  {"*", OP_MUL},   {"+", OP_ADD}, {",", OP_COMMA}, {"-", OP_SUB},
    {"/", OP_DIV}, {"^", OP_XOR},  {"~", OP_NOT},   {"(", OP_LP},  {")", OP_RP},  {"[", OP_LB},
    {"]", OP_RB},
};

}  // namespace

const char *op_text(t_qor_int op) {
  // The unary minus has no entry in the list. Codes without a spelling, such as OP_SEMI, give
  // null.
  if (op == OP_UMINUS) return "-";
  for (const op_spelling &s : kOps)
    if (s.op == op) return s.text;
  return nullptr;
}

void lexed_free(lexed *l) {
  if (!l->tokens) return;
  // A token owns its string as long as its kind is ET_NAME, so code that changes the kind must
  // free the string or take it over first.
  for (long i = 0; i < l->count; i++)
    if (l->tokens[i].kind == ET_NAME) sysmem_freeptr(l->tokens[i].v.name);
  sysmem_freeptr(l->tokens);
  // Clearing the fields lets the struct be filled again and makes a second call return at once.
  l->tokens = nullptr;
  l->count = l->capacity = 0;
}

bool ex_lex(t_expr *x, const char *text, lexed *out) {
  const char *p = text ? text : "";
  for (;;) {
    p = skip_blanks(p);
    if (!*p) {
      // An end token after the last, not counted.
      t_ex_token *e = next_token(x, out);
      if (!e) return false;
      e->kind = ET_END;
      // The end token stays readable at tokens[count], though another next_token call would
      // overwrite it.
      out->count--;
      return true;
    }
    t_ex_token *t = next_token(x, out);
    if (!t) return false;
    const char c = *p;
    // A leading point starts a number too: .5 reads as 0.5.
    if (is_digit(c) || c == '.') {
      p = atoif(x, p, t);
    } else if (c == '$') {
      p = dollar(x, p, t);
    } else if (c == '"') {
      p = quoted(x, p, t);
    } else if (c == ';') {
      object_error(x, "expr: ';' not implemented\n");
      p = nullptr;
    } else if (c == '=' && p[1] != '=') {
      // A single = has no meaning here, while == falls through to the operator list.
      object_error(x, " =");
      p = nullptr;
    } else if (is_name_start(c)) {
      const char *q = p;
      while (is_name_char(*q)) q++;
      char *name = (char *)sysmem_newptr((q - p) + 1);
      if (!name) {
        object_error(x, "expr: out of memory");
        return false;
      }
      memcpy(name, p, q - p);
      name[q - p] = 0;
      // The kind is set only once the string exists, which keeps lexed_free correct if the
      // allocation fails.
      t->kind = ET_NAME;
      t->v.name = name;
      p = q;
    } else {
      const op_spelling *found = nullptr;
      for (const op_spelling &s : kOps)
        if (!strncmp(p, s.text, strlen(s.text))) {
          found = &s;
          break;
        }
      if (found) {
        t->kind = ET_OP;
        t->v.op = found->op;
        p += strlen(found->text);
      } else {
        object_error(x, "syntax error %s", p);
        p = nullptr;
      }
    }
    // Readers and the branches above signal failure through a null position, after reporting it.
    if (!p) return false;
  }
}

}  // namespace qor_expr
