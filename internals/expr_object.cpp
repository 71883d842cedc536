// The expr class: compiling at creation, slots fed by inlets, evaluation on
// the left inlet; and the entry points for other code, expr_new and
// expr_eval, which make and run objects of the same class.
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>

#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_operators.h"
#include "internals/expr_private.h"
#include "internals/operators_arith.h"
#include "internals/operators_support.h"

using namespace qor_expr;
using qor_method::as_method;

namespace {

// Compiles an expression from atoms and runs it when the left inlet gets a message. The atoms
// become text in argstostr, and ex_new lexes, matches and parses that text into the prefix tokens
// kept in ex_tokens. Messages to the other inlets only write ex_slot, checked against ex_slottype,
// while the left inlet stores its value first and then evaluates through expr_bang. Other code
// takes a second path: expr_new makes an object without inlets or outlet and reports its slot
// types, and expr_eval fills the slots and hands back the result in an atom.
t_messlist *s_expr_class;

// ---- Slots -----------------------------------------------------------------

void store_int(t_expr *x, long slot, t_qor_int n) {
  // The inlet number comes from the message name (in1 to in9), so it has to be checked against the
  // array size here. The error is held back until the expression has been evaluated once.
  if (slot >= EX_MAX_SLOTS) {
    if (x->ex_evaluated) object_error(x, "expr_integer: bad type for inlet %d", (int)slot + 1);
    return;
  }
  switch (x->ex_slottype[slot]) {
    case EX_SLOT_INT: set_int(&x->ex_slot[slot], n); break;
    case EX_SLOT_FLT: set_float(&x->ex_slot[slot], (t_qor_float)n); break;
    // A slot the expression doesn't use drops its value without a report; only symbol and signal
    // slots reach the error below.
    case EX_SLOT_NONE: break;
    default: object_error(x, "expr_integer: bad type for inlet %d", (int)slot + 1);
  }
}

void store_float(t_expr *x, long slot, double f) {
  if (slot >= EX_MAX_SLOTS) {
    if (x->ex_evaluated) object_error(x, "expr_flt: bad type for inlet %d", (int)slot + 1);
    return;
  }
  switch (x->ex_slottype[slot]) {
    // The value must keep the slot's type, so 2.7 sent to an int slot is stored as 2.
    case EX_SLOT_INT: set_int(&x->ex_slot[slot], qor_arith::trunc(f)); break;
    case EX_SLOT_FLT: set_float(&x->ex_slot[slot], (t_qor_float)f); break;
    case EX_SLOT_NONE: break;
    default: object_error(x, "expr_flt: bad type for inlet %d", (int)slot + 1);
  }
}

void store_symbol(t_expr *x, long slot, long ac, const t_atom *av) {
  if (slot >= EX_MAX_SLOTS) {
    if (x->ex_evaluated) object_error(x, "expr: list: bad type for inlet %d", (int)slot + 1);
    return;
  }
  switch (x->ex_slottype[slot]) {
    case EX_SLOT_SYM:
      // Only the first atom counts, and numbers are not converted to symbols.
      if (ac > 0 && av && av[0].a_type == A_SYM)
        set_sym(&x->ex_slot[slot], av[0].a_w.w_sym);
      else
        object_error(x, "list: inlet %d expects a symbol", (int)slot + 1);
      break;
    case EX_SLOT_NONE: break;
    default: object_error(x, "expr: list: bad type for inlet %d", (int)slot + 1);
  }
}

// ---- Messages --------------------------------------------------------------

void expr_bang(t_expr *x) {
  // When evaluation fails nothing goes out, and ex_evaluated keeps its old value.
  if (!x->ex_tokens || !ex_eval(x, x->ex_tokens, &x->ex_result)) return;
  x->ex_evaluated = 1;
  switch (x->ex_result.ex_type) {
    case ET_INT: outlet_int(x->ex_outlet, x->ex_result.ex_v.i); break;
    case ET_FLT: outlet_float(x->ex_outlet, x->ex_result.ex_v.f); break;
    // A symbol result ends here as well, since only ints and floats are sent; expr_eval can return
    // one.
    default: object_error(x, "bang: unrecognized result %ld", (long)x->ex_result.ex_type);
  }
}

void expr_int(t_expr *x, t_qor_int n) {
  // The type is tested before the call so that a number arriving at a symbol, signal or unused
  // first slot raises no error. The expression still runs, with the value the slot already had.
  if (x->ex_slottype[0] == EX_SLOT_INT || x->ex_slottype[0] == EX_SLOT_FLT) store_int(x, 0, n);
  expr_bang(x);
}

void expr_float(t_expr *x, double f) {
  if (x->ex_slottype[0] == EX_SLOT_INT || x->ex_slottype[0] == EX_SLOT_FLT) store_float(x, 0, f);
  expr_bang(x);
}

void expr_set(t_expr *x, t_symbol *, long ac, t_atom *av) {
  // Stores without evaluating, and ignores anything but a symbol for a symbol slot.
  if (x->ex_slottype[0] == EX_SLOT_SYM && ac > 0 && av && av[0].a_type == A_SYM)
    set_sym(&x->ex_slot[0], av[0].a_w.w_sym);
}

void expr_symbol(t_expr *x, t_symbol *s, long ac, t_atom *av) {
  expr_set(x, s, ac, av);
  expr_bang(x);
}

// inN, ftN and smN store slot N + 1 (counted from 1).
template <int N>
void expr_in(t_expr *x, t_qor_int n) {
  // The handler receives just the value, so the slot has to be part of its type: expr_in<2> serves
  // in2 and writes ex_slot[2], which the expression calls $i3.
  store_int(x, N, n);
}
template <int N>
void expr_ft(t_expr *x, double f) {
  store_float(x, N, f);
}
template <int N>
void expr_sm(t_expr *x, t_symbol *, long ac, t_atom *av) {
  store_symbol(x, N, ac, av);
}

void expr_assist(t_expr *, void *, long msg, long arg, char *dst) {
  if (msg != 1)
    builtin_assist(dst, " Expression Result");
  else if (arg == 0)
    builtin_assist(dst, " Evaluate Expression, int $i1, float $f1, table $s1");
  else
    builtin_assist(dst, "int $i%ld, float $f%ld, table $s%ld", arg + 1, arg + 1, arg + 1);
}

void expr_free(t_expr *x) {
  // ex_tokens is still null when compile frees an object whose text was refused.
  sysmem_freeptr(x->ex_tokens);
  x->ex_tokens = nullptr;
}

// The folds call addmess once per number. The sequence 0 to 8 registers in1 to in9, then ft1 to
// ft9, then sm1 to sm9. Each temporary string lives until its addmess call returns, so c_str() is
// valid for that long.
template <int... N>
void add_slot_messages(std::integer_sequence<int, N...>) {
  (addmess(as_method(expr_in<N + 1>), (std::string("in") + std::to_string(N + 1)).c_str(), A_INT, 0), ...);
  (addmess(as_method(expr_ft<N + 1>), (std::string("ft") + std::to_string(N + 1)).c_str(), A_FLOAT, 0), ...);
  (addmess(as_method(expr_sm<N + 1>), (std::string("sm") + std::to_string(N + 1)).c_str(), A_GIMME, 0), ...);
}

void c_expr() {
  // The add calls below name no class, so c_new has to come first.
  c_new(gensym("expr"), as_method(expr_free), sizeof(t_expr), 0, 0);
  addint(as_method(expr_int));
  addfloat(as_method(expr_float));
  addbang(as_method(expr_bang));
  addmess(as_method(expr_symbol), "symbol", A_GIMME, 0);
  add_slot_messages(std::make_integer_sequence<int, 9>{});
  addmess(as_method(expr_set), "set", A_GIMME, 0);
  addmess(as_method(expr_assist), "assist", A_CANT, 0);
  addmess(as_method(builtin_inletinfo), "inletinfo", A_CANT, 0);
}

// An object of the expr class compiled from atoms, or null (reported).
t_expr *compile(long argc, t_atom *argv) {
  t_expr *x = (t_expr *)box_obj_new(&s_expr_class, as_method(c_expr));
  if (!x) return nullptr;
  // Set before anything can fail, because expr_free reads it when object_free is called below.
  x->ex_tokens = nullptr;
  x->ex_evaluated = 0;
  for (int i = 0; i < EX_MAX_SLOTS; i++) {
    // The types must start empty: any type found after ex_new counts as a slot used by the
    // expression.
    x->ex_slottype[i] = EX_SLOT_NONE;
    set_int(&x->ex_slot[i], 0);
  }
  set_int(&x->ex_result, 0);
  char text[EX_TEXT_MAX];
  argstostr(argc, argv, text, sizeof(text));
  if (ex_new(x, text)) {
    object_free(x);
    return nullptr;
  }
  // Types are known only after ex_new, so the int zeros written above are replaced here. Otherwise
  // a float or symbol slot would hold a value tagged ET_INT until its first input.
  for (int i = 0; i < EX_MAX_SLOTS; i++) {
    if (x->ex_slottype[i] == EX_SLOT_FLT) set_float(&x->ex_slot[i], 0.0f);
    if (x->ex_slottype[i] == EX_SLOT_SYM) set_sym(&x->ex_slot[i], ps_);
  }
  return x;
}

}  // namespace

// ---- Compiling -------------------------------------------------------------

t_qor_int ex_new(t_expr *x, const char *text) {
  lexed l;
  bool ok = ex_lex(x, text, &l) && ex_match(x, l.tokens, l.tokens + l.count);
  t_ex_token *out = nullptr;
  if (ok) {
    // The parser copies a token at most once and drops brackets and commas, so count tokens plus
    // one for ET_END are enough. "$f1 * ($i2 + 3)" has 7 tokens and becomes * $f1 + $i2 3 and the
    // end mark, 6 in all.
    out = (t_ex_token *)sysmem_newptrclear((l.count + 1) * sizeof(t_ex_token));
    // o moves on as tokens are written, while out keeps the start of the block for freeing.
    t_ex_token *o = out;
    ok = out && ex_parse(x, l.tokens, l.tokens + l.count, &o, false);
    if (ok) o->kind = ET_END;
  }
  // Needed after success too. The copied tokens don't point into the freed names, because ex_match
  // has turned each name into a table symbol or a function.
  lexed_free(&l);
  if (!ok) {
    sysmem_freeptr(out);
    return 1;
  }
  // The old tokens go only once the new ones are complete, so a failed compile leaves the object
  // as it was.
  sysmem_freeptr(x->ex_tokens);
  x->ex_tokens = out;
  return 0;
}

void argstostr(long argc, t_atom *argv, char *buffer, long size) {
  if (size <= 0 || !buffer) {
    error("argstostr: bad size");
    return;
  }
  buffer[0] = 0;
  size_t len = 0;
  for (long i = 0; i < argc && argv; i++) {
    char piece[EX_TEXT_MAX];
    const t_atom *a = argv + i;
    switch (a->a_type) {
      case A_INT: snprintf(piece, sizeof(piece), "%ld ", (long)a->a_w.w_long); break;
      // %f writes the decimal point even for whole numbers: 2.0 becomes "2.000000 " and stays
      // distinct from the int 2.
      case A_FLOAT: snprintf(piece, sizeof(piece), "%f ", (double)a->a_w.w_float); break;
      case A_SYM: snprintf(piece, sizeof(piece), "%s ", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
      case A_SEMI: snprintf(piece, sizeof(piece), "; "); break;
      case A_COMMA: snprintf(piece, sizeof(piece), ", "); break;
      case A_DOLLAR: snprintf(piece, sizeof(piece), "$ "); break;
      case A_NOTHING:
      case A_DEFSYM: continue;
      default:
        post("argstostr: wrong type %ld", (long)a->a_type);
        continue;
    }
    const size_t n = strlen(piece);
    // Equality counts as too long because the end mark needs a byte. With size 8, len 5 and a
    // piece of 3, room is 2: bytes 5 and 6 are filled and byte 7 is the zero. len stays below
    // size, so room can't go negative.
    if (len + n >= (size_t)size) {
      object_error(nullptr, "expr: args truncated");
      const size_t room = (size_t)size - 1 - len;
      memcpy(buffer + len, piece, room);
      buffer[size - 1] = 0;
      return;
    }
    // The end mark is copied too, so the buffer is a complete string after each atom.
    memcpy(buffer + len, piece, n + 1);
    len += n;
  }
}

// ---- Constructors and entry points -----------------------------------------

void *c_expr_new(t_symbol *, long argc, t_atom *argv) {
  if (argc <= 0 || !argv) {
    builtin_newerror("missing an expression");
    return nullptr;
  }
  t_expr *x = compile(argc, argv);
  if (!x) return nullptr;
  int highest = 0;
  // highest stays 0 when nothing beyond the first slot is used, and then no extra inlet is made.
  for (int i = 0; i < EX_MAX_SLOTS; i++)
    if (x->ex_slottype[i]) highest = i;
  // Inlets are created from right to left; slot 0 is the left inlet, which comes with the object.
  // For "$i1 + $f3" this makes a float inlet for index 2, then an int inlet for the unused index
  // 1, so positions still agree with slot numbers.
  for (int i = highest; i >= 1; i--) {
    switch (x->ex_slottype[i]) {
      case EX_SLOT_FLT: floatin(x, (short)i); break;
      case EX_SLOT_SYM: {
        char sel[16];
        snprintf(sel, sizeof(sel), "sm%d", i);
        // Renames the inlet's symbol message, so a symbol at inlet index 2 arrives as sm2 and
        // reaches expr_sm<2>.
        inlet4(x, x, "symbol", sel);
        break;
      }
      case EX_SLOT_SIG: object_error(x, "bad type (%lx) inlet = %d\n", (long)x->ex_slottype[i], i); break;
      default: intin(x, (short)i); break;  // int slots, and unreferenced ones below a referenced one
    }
  }
  // Only this constructor sets ex_outlet.
  x->ex_outlet = outlet_new(x, nullptr);
  return x;
}

void *expr_new(long argc, t_atom *argv, t_atom *types) {
  char text[EX_TEXT_MAX];
  // Kept for the error message; compile builds its own text.
  argstostr(argc, argv, text, sizeof(text));
  t_expr *x = compile(argc, argv);
  if (!x) {
    error("bad expression %s", text);
    return nullptr;
  }
  // A caller that passes types must provide EX_MAX_SLOTS atoms. Only a_type is written, as a code
  // from 0 to 4, and a_w is left alone.
  for (int i = 0; types && i < EX_MAX_SLOTS; i++) {
    switch (x->ex_slottype[i]) {
      case EX_SLOT_NONE: types[i].a_type = 0; break;
      case EX_SLOT_INT: types[i].a_type = 1; break;
      case EX_SLOT_FLT: types[i].a_type = 2; break;
      case EX_SLOT_SYM: types[i].a_type = 3; break;
      case EX_SLOT_SIG: types[i].a_type = 4; break;
      default:
        post("expr: bad type (%lx) inlet = %d", (long)x->ex_slottype[i], i + 1);
        object_free(x);
        return nullptr;
    }
  }
  return x;
}

t_qor_int expr_eval(void *ob, long argc, t_atom *argv, t_atom *result) {
  static t_symbol *const ps_expr = gensym("expr");
  t_expr *x = (t_expr *)ob;
  if (!x || x->ex_ob.o_magic != QOR_OBJECT_MAGIC || !object_classname_compare(x, ps_expr)) {
    post("invalid object for expr_eval");
    return 0;
  }
  // Each slot is visited on every call. One past argc becomes the int 0, whatever its type. An
  // argument of another type than its slot is not converted, and the slot keeps its earlier value.
  for (long i = 0; i < EX_MAX_SLOTS; i++) {
    if (i >= argc || !argv) {
      set_int(&x->ex_slot[i], 0);
      continue;
    }
    const t_atom *a = argv + i;
    const t_qor_int type = x->ex_slottype[i];
    if (a->a_type == A_INT && type == EX_SLOT_INT)
      set_int(&x->ex_slot[i], a->a_w.w_long);
    else if (a->a_type == A_FLOAT && type == EX_SLOT_FLT)
      set_float(&x->ex_slot[i], a->a_w.w_float);
    else if (a->a_type == A_SYM && type == EX_SLOT_SYM)
      set_sym(&x->ex_slot[i], a->a_w.w_sym);
  }
  // On failure result is left untouched, so callers must test the return value first.
  if (!x->ex_tokens || !ex_eval(x, x->ex_tokens, &x->ex_result)) return 0;
  x->ex_evaluated = 1;
  if (result) {
    switch (x->ex_result.ex_type) {
      case ET_INT: atom_setlong(result, x->ex_result.ex_v.i); break;
      case ET_FLT: atom_setfloat(result, x->ex_result.ex_v.f); break;
      case ET_SYM: atom_setsym(result, x->ex_result.ex_v.s); break;
      default:
        post("extoa: unknown expr type %ld", (long)x->ex_result.ex_type);
        atom_setlong(result, 0);
    }
  }
  return 1;
}
