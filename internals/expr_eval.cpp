// Evaluating a compiled expression: a walk of its prefix-ordered tokens.
#include <stdarg.h>
#include <stdio.h>

#include "core/runtime/console.h"
#include "core/objects/symbol.h"
#include "internals/expr_private.h"
#include "internals/operators_arith.h"

namespace qor_expr {

// Evaluates the prefix-ordered tokens by recursion: ex_eval computes the value at one token and
// returns the token just after that subexpression, which is where the next operand begins.
// Operators, function calls and table reads call back into it for their operands. A null return
// means the error has been reported, and the callers here pass it straight up. Slot values are
// read from the object, while results go into the value the caller supplies.
t_qor_int as_int(const t_ex_value *v) {
  return v->ex_type == ET_INT ? v->ex_v.i : v->ex_type == ET_FLT ? qor_arith::trunc(v->ex_v.f) : 0;
}

namespace {

constexpr long kMaxFuncArgs = 10;

// Anything but a float is read through the integer member; eval_op has already turned symbols
// away.
bool is_zero(const t_ex_value *v) { return v->ex_type == ET_FLT ? v->ex_v.f == 0.0f : v->ex_v.i == 0; }

t_ex_value read_slot(const t_expr *x, t_qor_int slot, t_qor_int kind) {
  t_ex_value v;
  const t_ex_value *s = &x->ex_slot[slot];
  // The token's kind, not the stored value's type, picks the conversion: a slot holding 2.7 reads
  // as 2 through $i. $~ is read as a float, like $f.
  if (kind == ET_II)
    set_int(&v, as_int(s));
  else
    set_float(&v, as_float(s));
  return v;
}

void binary(t_expr *x, t_qor_int op, const t_ex_value *a, const t_ex_value *b, t_ex_value *r) {
  using namespace qor_arith;
  // One float operand makes the whole operation float: 7 / 2.0 is 3.5, while 7 / 2 goes through
  // integer division.
  const bool ints = a->ex_type == ET_INT && b->ex_type == ET_INT;
  switch (op) {
    case OP_ADD:
      ints ? set_int(r, add(a->ex_v.i, b->ex_v.i)) : set_float(r, as_float(a) + as_float(b));
      return;
    case OP_SUB:
      ints ? set_int(r, sub(a->ex_v.i, b->ex_v.i)) : set_float(r, as_float(a) - as_float(b));
      return;
    case OP_MUL:
      ints ? set_int(r, mul(a->ex_v.i, b->ex_v.i)) : set_float(r, as_float(a) * as_float(b));
      return;
    case OP_DIV: {
      // A zero divisor becomes 1 of its own type, so the type choice made above still holds. 5 / 0
      // reports an error and yields 5; evaluation goes on either way. The message depends on the
      // left operand being an int.
      t_ex_value d = *b;
      if (is_zero(&d)) {
        if (a->ex_type == ET_INT) run_err(x, "divide by zero detected");
        d.ex_type == ET_FLT ? set_float(&d, 1.0f) : set_int(&d, 1);
      }
      ints ? set_int(r, div(a->ex_v.i, d.ex_v.i)) : set_float(r, as_float(a) / as_float(&d));
      return;
    }
    case OP_MOD: {
      // Modulo converts both sides to int first, so the zero test also catches a divisor such as
      // 0.5.
      t_qor_int d = as_int(b);
      if (d == 0) {
        run_err(x, "divide by zero detected");
        d = 1;
      }
      set_int(r, mod(as_int(a), d));
      return;
    }
    case OP_LT: case OP_LE: case OP_GT: case OP_GE: case OP_EQ: case OP_NE: {
      int c;
      if (ints) {
        const t_qor_int l = a->ex_v.i, m = b->ex_v.i;
        c = op == OP_LT ? l < m : op == OP_LE ? l <= m : op == OP_GT ? l > m : op == OP_GE ? l >= m
                                                                              : op == OP_EQ ? l == m : l != m;
        set_int(r, c);
      } else {
        // Float comparisons give a float, and that type carries into the enclosing operation: (1.0
        // < 2) / 2 is 0.5.
        const t_qor_float l = as_float(a), m = as_float(b);
        c = op == OP_LT ? l < m : op == OP_LE ? l <= m : op == OP_GT ? l > m : op == OP_GE ? l >= m
                                                                              : op == OP_EQ ? l == m : l != m;
        set_float(r, c ? 1.0f : 0.0f);
      }
      return;
    }
    case OP_AND: set_int(r, as_int(a) & as_int(b)); return;
    case OP_OR: set_int(r, as_int(a) | as_int(b)); return;
    case OP_XOR: set_int(r, as_int(a) ^ as_int(b)); return;
    case OP_SL: set_int(r, shl(as_int(a), as_int(b))); return;
    case OP_SR: set_int(r, shr(as_int(a), as_int(b))); return;
    // No short circuit here: eval_op has evaluated both sides already, so a store call on the
    // right runs even when the left is 0.
    case OP_LAND: set_int(r, as_int(a) && as_int(b)); return;
    case OP_LOR: set_int(r, as_int(a) || as_int(b)); return;
    default: set_int(r, 0); return;
  }
}

void unary(t_qor_int op, const t_ex_value *a, t_ex_value *r) {
  switch (op) {
    case OP_UMINUS:
      a->ex_type == ET_FLT ? set_float(r, -a->ex_v.f) : set_int(r, qor_arith::neg(a->ex_v.i));
      return;
    case OP_NOT: set_int(r, ~as_int(a)); return;
    default: set_int(r, is_zero(a)); return;  // !
  }
}

t_ex_token *eval_op(t_expr *x, t_ex_token *t, t_ex_value *r) {
  const t_qor_int op = t->v.op;
  // The lower half of the code identifies the operator in messages; OP_ADD, 0xb0011, shows as 17.
  const int serial = (int)(op & 0xffff);
  t_ex_value a, b;
  // 1 + 2 * 3 is stored as + 1 * 2 3. The left operand starts right after the operator, and the
  // token returned for it, here the *, starts the right one.
  t_ex_token *next = ex_eval(x, t + 1, &a);
  if (!next) return nullptr;
  if (a.ex_type == ET_SYM) {
    run_err(x, "ex_eval(%d): bad left type %ld", serial, (long)a.ex_type);
    return nullptr;
  }
  if (op == OP_UMINUS || op == OP_NOT || op == OP_LNOT) {
    unary(op, &a, r);
    return next;
  }
  next = ex_eval(x, next, &b);
  if (!next) return nullptr;
  if (b.ex_type == ET_SYM) {
    run_err(x, "ex_eval(%d): bad right type %ld", serial, (long)b.ex_type);
    return nullptr;
  }
  binary(x, op, &a, &b, r);
  return next;
}

t_ex_token *eval_func(t_expr *x, t_ex_token *t, t_ex_value *r) {
  const t_ex_func *f = t->v.func;
  if (f->argc > kMaxFuncArgs) {
    run_err(x, "eval_func: asking too many arguments");
    return nullptr;
  }
  t_ex_value args[kMaxFuncArgs];
  t_ex_token *next = t + 1;
  for (t_qor_int i = 0; i < f->argc; i++) {
    next = ex_eval(x, next, &args[i]);
    if (!next) return nullptr;
  }
  // Functions may return without writing a result, as the table functions do after an error, so
  // int 0 has to be in place before the call. Such an error does not stop the evaluation.
  set_int(r, 0);
  f->fn(f->argc, args, r, x);
  return next;
}

t_ex_token *eval_tab(t_expr *x, t_ex_token *t, t_ex_value *r) {
  t_symbol *name = t->v.s;
  // A bare $s names its table through the slot on each evaluation, so the symbol can change
  // between triggers; ET_TBL carries a fixed name.
  if (t->kind == ET_SI) {
    const t_ex_value *s = &x->ex_slot[t->v.slot];
    name = s->ex_type == ET_SYM ? s->ex_v.s : nullptr;
    if (!name || name == ps_ || !name->s_name[0]) {
      run_err(x, "no string for inlet %ld", (long)t->v.slot + 1);
      return nullptr;
    }
  }
  t_ex_value index;
  t_ex_token *next = ex_eval(x, t + 1, &index);
  if (!next) return nullptr;
  return table_read(x, name, &index, r) ? next : nullptr;
}

}  // namespace

}  // namespace qor_expr

using namespace qor_expr;

t_ex_token *ex_eval(t_expr *x, t_ex_token *t, t_ex_value *r) {
  if (!t) {
    run_err(x, "ex_eval: not enough nodes 1\n");
    return nullptr;
  }
  switch (t->kind) {
    case ET_INT: set_int(r, t->v.i); return t + 1;
    case ET_FLT: set_float(r, t->v.f); return t + 1;
    case ET_SYM: set_sym(r, t->v.s); return t + 1;
    case ET_STR: {
      const t_ex_value *s = &x->ex_slot[t->v.slot];
      // Inside quotes the slot gives the symbol itself, not a table read. An unset or numeric slot
      // gives the empty symbol instead of null.
      set_sym(r, s->ex_type == ET_SYM && s->ex_v.s ? s->ex_v.s : ps_);
      return t + 1;
    }
    case ET_II:
    case ET_FI:
    case ET_VI:
      *r = read_slot(x, t->v.slot, t->kind);
      return t + 1;
    case ET_OP: return eval_op(x, t, r);
    case ET_FUNC: return eval_func(x, t, r);
    case ET_TBL:
    case ET_SI: return eval_tab(x, t, r);
    // Reaching the end where an operand is due means an operator, function or table lacks one.
    case ET_END:
      run_err(x, "ex_eval: not enough nodes 2\n");
      return nullptr;
    default:
      run_err(x, "ex_eval: unexpected type %d", (int)t->kind);
      return nullptr;
  }
}

void run_err(t_expr *x, const char *fmt, ...) {
  char text[EX_TEXT_MAX];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  // The finished text is passed as an argument, not as the format, so a percent sign in a table
  // name is not interpreted again.
  object_error(x, "%s", text);
}
