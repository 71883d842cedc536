// Matching groups and names, and parsing the tokens into prefix order.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "core/runtime/console.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/expr_private.h"

namespace qor_expr {

namespace {

// Turns the flat tokens of an expression into prefix order in two steps. ex_match must run first
// and rewrites the tokens in place: openers are linked to their closers, a minus without a left
// operand becomes unary, and names become tables or functions. ex_parse uses those links to step
// over whole operands, splits a range at its weakest operator and recurses on both sides,
// appending to one shared output pointer. An error is reported where it is found and passed up as
// false.
bool is_op(const t_ex_token *t, t_qor_int op) { return t->kind == ET_OP && t->v.op == op; }
bool is_unary(t_qor_int op) { return op == OP_UMINUS || op == OP_NOT || op == OP_LNOT; }

// ---- Matching --------------------------------------------------------------

// Matches from p up to end; inside a group (opener given) stops at its
// closer, stored in *closer.
bool match_range(t_expr *x, t_ex_token *p, t_ex_token *end, t_ex_token *opener, t_ex_token **closer) {
  // The last token passed; for a group that is its closer. It stays null at the start of the text
  // and of each group.
  const t_ex_token *prev = nullptr;
  for (; p < end; p++) {
    if (is_op(p, OP_LP) || is_op(p, OP_LB)) {
      const bool paren = p->v.op == OP_LP;
      t_ex_token *c = nullptr;
      if (!match_range(x, p + 1, end, p, &c)) return false;
      p->kind = paren ? ET_LP : ET_LB;
      // The link lets unit_end jump over the group in one step. Going on from the closer also
      // makes a minus after it binary, as in "(1) - 2".
      p->v.closer = c;
      prev = c;
      p = c;
      continue;
    }
    if (is_op(p, OP_RP) || is_op(p, OP_RB)) {
      const bool paren = p->v.op == OP_RP;
      // The opener is still an operator token until its group is matched.
      if (opener && opener->v.op == (paren ? OP_LP : OP_LB)) {
        *closer = p;
        return true;
      }
      // Reached by a closer without an opener and by one of the wrong kind, as in "(1]".
      object_error(x, "parenthesis or brackets not matched");
      return false;
    }
    // A minus is unary at the start of a range or after an operator other than a closer. In "3 -
    // -2" the first follows an operand and stays binary, while the second follows an operator and
    // becomes OP_UMINUS.
    if (is_op(p, OP_SUB) && (!prev || (prev->kind == ET_OP && prev->v.op != OP_RP && prev->v.op != OP_RB)))
      p->v.op = OP_UMINUS;
    if (p->kind == ET_NAME) {
      // The token after a name decides what it is. Its bracket is still a plain operator here,
      // because groups are matched from left to right.
      const t_ex_token *next = p + 1 < end ? p + 1 : nullptr;
      if (next && is_op(next, OP_LB)) {
        // The symbol is made before the name block it is read from is freed.
        t_symbol *s = gensym(p->v.name);
        sysmem_freeptr(p->v.name);
        p->kind = ET_TBL;
        p->v.s = s;
      } else if (next && is_op(next, OP_LP)) {
        const t_ex_func *f = find_func(p->v.name);
        if (!f) {
          object_error(x, "function %s not found", p->v.name);
          // The token stays ET_NAME on this path, so lexed_free still releases its name.
          return false;
        }
        sysmem_freeptr(p->v.name);
        p->kind = ET_FUNC;
        p->v.func = f;
      } else {
        object_error(x, "bad string \"%s\"", p->v.name);
        return false;
      }
    }
    prev = p;
  }
  // The end was reached inside a group, so its closer is absent.
  if (opener) {
    object_error(x, "open %s not matched", opener->v.op == OP_LP ? "parenthesis" : "bracket");
    return false;
  }
  return true;
}

// ---- Parsing ---------------------------------------------------------------

// The token after the operand unit that starts at p: a group, or a call,
// table or $s reference with its group.
t_ex_token *unit_end(t_ex_token *p, t_ex_token *end) {
  // Loops that advance by this function see only the operators and commas of their own level. It
  // depends on the closer links set by match_range.
  if (p->kind == ET_LP || p->kind == ET_LB) return p->v.closer + 1;
  if ((p->kind == ET_FUNC || p->kind == ET_TBL || p->kind == ET_SI) && p + 1 < end &&
      (p[1].kind == ET_LP || p[1].kind == ET_LB))
    return p[1].v.closer + 1;
  return p + 1;
}

// Returns false in all cases, so callers can report and leave in one statement. When a token is
// given, the tokens from there on are printed too.
bool fail(t_expr *x, t_ex_token *at, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
bool fail(t_expr *x, t_ex_token *at, const char *fmt, ...) {
  char text[POST_LINE_SIZE];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  object_error(x, "%s", text);
  if (at) ex_print(at);
  return false;
}

bool parse_args(t_expr *x, t_ex_token *call, t_ex_token **out) {
  t_ex_token *open = call + 1;
  t_ex_token *begin = open + 1, *end = open->v.closer;
  if (begin == end) return fail(x, call, "missing argument");
  // Arguments between top-level commas.
  t_ex_token *starts[EX_TEXT_MAX], *ends[EX_TEXT_MAX];
  long n = 0;
  t_ex_token *start = begin;
  // Stepping by units hides nested commas: in f(1, g(2, 3)) only the first comma is seen, giving
  // two arguments.
  for (t_ex_token *p = begin; p < end; p = unit_end(p, end)) {
    if (is_op(p, OP_COMMA)) {
      // A comma at the start of an argument means the argument is empty, as in f(,1). The count
      // limit keeps one place free for the last argument, which is stored after the loop.
      if (p == start || n >= EX_TEXT_MAX - 1) return fail(x, p, "illegal comma");
      starts[n] = start;
      ends[n++] = p;
      start = p + 1;
    }
  }
  // A trailing comma, as in f(1,), leaves nothing for the last argument.
  if (start == end) return fail(x, end, "illegal comma");
  starts[n] = start;
  ends[n++] = end;
  const t_ex_func *f = call->v.func;
  // The output has no mark for the end of a call, so argc alone tells how many operands follow and
  // the count has to agree.
  if (n != f->argc) return fail(x, call, "function \"%s\" needs %ld arguments", f->name, (long)f->argc);
  *(*out)++ = *call;
  for (long i = 0; i < n; i++)
    if (!ex_parse(x, starts[i], ends[i], out, true)) return false;
  return true;
}

bool parse_unit(t_expr *x, t_ex_token *p, t_ex_token *end, t_ex_token **out, bool in_args) {
  switch (p->kind) {
    case ET_INT:
    case ET_FLT:
    case ET_II:
    case ET_FI:
    case ET_VI:
      *(*out)++ = *p;
      return true;
    case ET_SYM:
    case ET_STR:
      // A symbol is accepted only where in_args is true, which parse_args sets for its arguments
      // and groups pass on.
      if (!in_args) return fail(x, p, "symbols allowed for functions only");
      *(*out)++ = *p;
      return true;
    case ET_LP:
    case ET_LB:
      if (p->v.closer == p + 1) return fail(x, p, "empty \"%s\"", p->kind == ET_LP ? "()" : "[]");
      return ex_parse(x, p + 1, p->v.closer, out, in_args);
    case ET_TBL:
    case ET_SI:
      // match_range makes a name a table only before a bracket, but $s can stand anywhere, so the
      // bracket is checked here.
      if (p + 1 >= end || p[1].kind != ET_LB) return fail(x, p, "tables need left bracket");
      if (p[1].v.closer == p + 2) return fail(x, p + 1, "empty \"[]\"");
      *(*out)++ = *p;
      // The table goes out ahead of its index. in_args is false again, so a symbol can't be an
      // index even inside a call.
      return ex_parse(x, p + 2, p[1].v.closer, out, false);
    case ET_FUNC:
      if (p + 1 >= end || p[1].kind != ET_LP) return fail(x, p, "ex_parse: no parenthesis\n");
      return parse_args(x, p, out);
    case ET_OP:
      return fail(x, p, "missing operand");
    default:
      return fail(x, p, "ex_eval: unexpected type %d", (int)p->kind);
  }
}

}  // namespace

bool ex_match(t_expr *x, t_ex_token *begin, t_ex_token *end) {
  return match_range(x, begin, end, nullptr, nullptr);
}

bool ex_parse(t_expr *x, t_ex_token *begin, t_ex_token *end, t_ex_token **out, bool in_args) {
  if (begin >= end) return fail(x, end, "missing operand");
  long units = 0, chosen_index = -1;
  t_ex_token *chosen = nullptr;
  for (t_ex_token *p = begin; p < end; p = unit_end(p, end), units++) {
    if (p->kind != ET_OP) continue;
    // The operator of lowest precedence is applied last and so is written first. Taking the later
    // of two equals groups from the left: "8 - 3 - 2" splits at the second minus and becomes - - 8
    // 3 2, which is 3.
    if (!chosen || EX_PRECEDENCE(p->v.op) <= EX_PRECEDENCE(chosen->v.op)) {
      chosen = p;
      chosen_index = units;
    }
  }
  if (units == 1) return parse_unit(x, begin, end, out, in_args);
  // Operands side by side without an operator, as in "1 2".
  if (!chosen) return fail(x, begin, "missing operation");
  const t_qor_int op = chosen->v.op;
  // parse_args removes the commas of its own call, so one chosen here stands outside an argument
  // list.
  if (op == OP_COMMA) return fail(x, chosen, "illegal comma");
  if (chosen + 1 == end) return fail(x, chosen, "missing operand");
  // Two units can only be a unary operator and its operand, in that order.
  if (units == 2) {
    if (chosen_index != 0) return fail(x, chosen, "ex_parse: unary operator should be first");
    if (!is_unary(op)) return fail(x, chosen, "not a uniary operator");
    *(*out)++ = *chosen;
    return ex_parse(x, chosen + 1, end, out, in_args);
  }
  if (chosen_index == 0) return fail(x, chosen, "missing operand");
  if (is_unary(op)) return fail(x, chosen, "ex_parse: unary operator should be first");
  *(*out)++ = *chosen;
  // The left side is written completely before the right one starts, since both append at *out.
  return ex_parse(x, begin, chosen, out, in_args) && ex_parse(x, chosen + 1, end, out, in_args);
}

}  // namespace qor_expr

namespace {

// A console line built piece by piece; text past its end is dropped.
struct LineBuilder {
  char line[POST_LINE_SIZE] = "";
  size_t len = 0;
  __attribute__((format(printf, 2, 3))) void operator()(const char *fmt, ...) {
    // vsnprintf returns the length it wanted, so len can pass the end of line. Without this test
    // the size computed below would wrap around to a huge number.
    if (len >= sizeof(line)) return;
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(line + len, sizeof(line) - len, fmt, args);
    va_end(args);
    if (n > 0) len += (size_t)n;
  }
};

}  // namespace

void ex_print(t_ex_token *t) {
  using qor_expr::op_text;
  LineBuilder add;
  // Runs until ET_END, so a token array passed here must have that mark; null prints an empty
  // line.
  for (; t && t->kind != ET_END; t++) {
    switch (t->kind) {
      case ET_INT: add("%ld ", (long)t->v.i); break;
      case ET_FLT: add("%f ", (double)t->v.f); break;
      case ET_OP: {
        const char *s = op_text(t->v.op);
        if (s)
          add("%s ", s);
        else
          error("ex_print: bad op 0x%x", (unsigned)t->v.op);
        break;
      }
      case ET_LP: add("( "); break;
      case ET_LB: add("[ "); break;
      case ET_NAME: add("%s ", t->v.name); break;
      case ET_FUNC: add("%s ", t->v.func->name); break;
      case ET_TBL: add("%s ", t->v.s->s_name); break;
      case ET_SYM: add("\"%s\" ", t->v.s->s_name); break;
      case ET_STR: add("\"$s%ld\" ", (long)t->v.slot); break;
      case ET_II: add("$i%ld ", (long)t->v.slot); break;
      case ET_FI: add("$f%ld ", (long)t->v.slot); break;
      case ET_SI: add("$s%ld ", (long)t->v.slot); break;
      case ET_VI: add("$~%ld ", (long)t->v.slot); break;
      default: break;
    }
  }
  // The line is passed as an argument because a percent sign in it would otherwise be read as a
  // format.
  post("%s", add.line);
}
