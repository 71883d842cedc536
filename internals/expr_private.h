// The stages of compiling an expression, shared by its files.
#pragma once

#include "internals/expr.h"

namespace qor_expr {

// A token array of `count` tokens (room for `capacity`), names in own blocks.
struct lexed {
  t_ex_token *tokens = nullptr;
  long count = 0;
  long capacity = 0;
};

// Reads the text into tokens: false after a reported error.
bool ex_lex(t_expr *x, const char *text, lexed *out);
// Frees the array and the names still in it.
void lexed_free(lexed *l);
// Groups, unary minus, names: false after a reported error.
bool ex_match(t_expr *x, t_ex_token *begin, t_ex_token *end);
// Writes [begin, end) in prefix order at *out: false after a reported error.
bool ex_parse(t_expr *x, t_ex_token *begin, t_ex_token *end, t_ex_token **out, bool in_args);

const t_ex_func *find_func(const char *name);
// The characters of an operator.
const char *op_text(t_qor_int op);

}  // namespace qor_expr

namespace qor_expr {

// The entries of the table bound to the name: false when there is none.
bool table_lookup(t_symbol *name, t_qor_int **data, t_qor_int *size);
// The entry of the table at the index: false after a
// reported error.
bool table_read(t_expr *x, t_symbol *name, const t_ex_value *index, t_ex_value *result);

inline t_qor_float as_float(const t_ex_value *v) {
  return v->ex_type == ET_FLT ? v->ex_v.f : v->ex_type == ET_INT ? (t_qor_float)v->ex_v.i : 0.0f;
}
t_qor_int as_int(const t_ex_value *v);

inline void set_int(t_ex_value *v, t_qor_int i) {
  v->ex_type = ET_INT;
  v->ex_v.i = i;
}
inline void set_float(t_ex_value *v, t_qor_float f) {
  v->ex_type = ET_FLT;
  v->ex_v.f = f;
}
inline void set_sym(t_ex_value *v, t_symbol *s) {
  v->ex_type = ET_SYM;
  v->ex_v.s = s;
}

}  // namespace qor_expr
