// The operator classes. A number in the left inlet stores the left operand,
// computes and sends; the right inlet stores the right operand.
#include "internals/operators.h"

#include <math.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/builtin_operators.h"
#include "internals/operators_arith.h"
#include "internals/operators_support.h"

using qor_method::as_method;

namespace {

// Builds a family of two-operand classes from one table and runs their arithmetic. The enumerator
// order is the index into kOperators, s_intclass and s_floatclass, and those up to OP_NE also have
// a float twin, so a new operator has to go in at the right place in both enum and table.
// Constructors call new_operator, which makes sure the classes exist and passes them to binop_new,
// where the first argument's type picks the integer or float class. Macros generate the message
// handlers, which store the left operand, compute with the stored right one and send the result.
enum op_index { OP_PLUS, OP_MINUS, OP_TIMES, OP_DIV, OP_PC, OP_GT, OP_GE, OP_LT, OP_LE, OP_EE, OP_NE,
                OP_BA, OP_BO, OP_LA, OP_LO, OP_LS, OP_RS, OP_COUNT };
constexpr int kTwinCount = OP_NE + 1;  // the operators up to "!=" have a float twin

// Both arrays are filled by build_classes. s_floatclass is the shorter one, so an index has to be
// checked against kTwinCount before it is used there.
t_class *s_intclass[OP_COUNT];
t_class *s_floatclass[kTwinCount];

inline void send_long(t_object *x, t_qor_int n) { outlet_int(x->o_outlet, n); }
inline void send_double(t_object *x, double f) { outlet_float(x->o_outlet, f); }

// ---- Shared handlers -------------------------------------------------------

void ibinop_set(t_binop *x, t_qor_int n) { x->b_left = n; }
void ibinop_in1(t_binop *x, t_qor_int n) { x->b_right = n; }
// A zero divisor is replaced by 1, which keeps the rule of qor_arith::div and qor_arith::mod that
// b is never 0.
void div_in1(t_binop *x, t_qor_int n) { x->b_right = n ? n : 1; }
void fbinop_set(t_fbinop *x, double f) { x->f_left = f; }
void fbinop_ft1(t_fbinop *x, double f) { x->f_right = f; }
// Stores the reciprocal because fdiv_compute multiplies: a divisor of 4 is kept as 0.25, and 10 on
// the left then gives 2.5.
void fdiv_ft1(t_fbinop *x, double f) { x->f_right = 1.0 / f; }

void binop_assist(t_object *x, void *, long msg, long arg, char *dst) {
  if (msg == 1) {
    builtin_assist(dst, "%s", arg ? "Set Right Operand" : "Set Left Operand, Trigger the Calculation");
    return;
  }
  char name[BINOP_OPNAME_MAX];
  // The name goes in through %s, so an operator spelled "%" is copied as text and not read as a
  // format. Without a box text the general wording is used.
  if (binop_opname(x, name) == QOR_ERR_NONE)
    builtin_assist(dst, "Result = Left %s Right", name);
  else
    builtin_assist(dst, "Result");
}

void binop_inletinfo(t_object *x, void *box, long index, char *t) { builtin_inletinfo(x, box, index, t); }

// ---- Integer and float handlers --------------------------------------------

using qor_arith::trunc;

// Makes four functions per operator: P_compute holds the expression, P_int stores the left operand
// and sends, P_bang recomputes from the stored operands, and P_float truncates and hands over to
// P_int. With 4 on the right of "+", an input of 2.9 becomes 2 and sends 6.
#define QOR_INT_OPERATOR(P, EXPR)                                                   \
  inline t_qor_int P##_compute(t_qor_int l, t_qor_int r) { return EXPR; }     \
  void P##_int(t_binop *x, t_qor_int n) {                                         \
    x->b_left = n;                                                                  \
    send_long(&x->b_ob, P##_compute(n, x->b_right));                                \
  }                                                                                 \
  void P##_bang(t_binop *x) { send_long(&x->b_ob, P##_compute(x->b_left, x->b_right)); } \
  void P##_float(t_binop *x, double f) { P##_int(x, trunc(f)); }

// Arithmetic goes through qor_arith so that overflow wraps and does not become undefined
// behaviour. Relations and the logical operators yield 1 or 0: with 2 and 4, "&&" gives 1 while
// "&" gives 0.
QOR_INT_OPERATOR(plus, qor_arith::add(l, r))
QOR_INT_OPERATOR(minus, qor_arith::sub(l, r))
QOR_INT_OPERATOR(times, qor_arith::mul(l, r))
QOR_INT_OPERATOR(div, qor_arith::div(l, r))
QOR_INT_OPERATOR(pc, qor_arith::mod(l, r))
QOR_INT_OPERATOR(gt, l > r)
QOR_INT_OPERATOR(ge, l >= r)
QOR_INT_OPERATOR(lt, l < r)
QOR_INT_OPERATOR(le, l <= r)
QOR_INT_OPERATOR(ee, l == r)
QOR_INT_OPERATOR(ne, l != r)
QOR_INT_OPERATOR(ba, l & r)
QOR_INT_OPERATOR(bo, l | r)
QOR_INT_OPERATOR(la, l && r)
QOR_INT_OPERATOR(lo, l || r)
QOR_INT_OPERATOR(ls, qor_arith::shl(l, r))
QOR_INT_OPERATOR(rs, qor_arith::shr(l, r))

// SEND is send_double for arithmetic results and send_long for relations.
#define QOR_FLOAT_OPERATOR(P, T, EXPR, SEND)                                    \
  inline T P##_compute(double l, double r) { return EXPR; }                     \
  void P##_float(t_fbinop *x, double f) {                                       \
    x->f_left = f;                                                              \
    SEND(&x->f_ob, P##_compute(f, x->f_right));                                 \
  }                                                                             \
  void P##_bang(t_fbinop *x) { SEND(&x->f_ob, P##_compute(x->f_left, x->f_right)); } \
  void P##_int(t_fbinop *x, t_qor_int n) { P##_float(x, (double)n); }

QOR_FLOAT_OPERATOR(fplus, double, l + r, send_double)
QOR_FLOAT_OPERATOR(fminus, double, l - r, send_double)
QOR_FLOAT_OPERATOR(ftimes, double, l *r, send_double)
QOR_FLOAT_OPERATOR(fdiv, double, l *r, send_double)  // r is the reciprocal
QOR_FLOAT_OPERATOR(fpc, double, fmod(l, r), send_double)
QOR_FLOAT_OPERATOR(fgt, t_qor_int, l > r, send_long)
QOR_FLOAT_OPERATOR(fge, t_qor_int, l >= r, send_long)
QOR_FLOAT_OPERATOR(flt, t_qor_int, l < r, send_long)
QOR_FLOAT_OPERATOR(fle, t_qor_int, l <= r, send_long)
QOR_FLOAT_OPERATOR(fee, t_qor_int, l == r, send_long)
QOR_FLOAT_OPERATOR(fne, t_qor_int, l != r, send_long)

// ---- Class table -----------------------------------------------------------

struct handlers {
  method int_fn, bang_fn, float_fn;
};

struct operator_record {
  const char *name;
  const char *filename;
  // The public constructor, defined by QOR_OPERATOR_NEW at the end; the index used there has to be
  // this record's position in the table.
  method constructor;
  handlers ints;
  handlers floats;  // all null without a twin
  bool float_outlet;
};

#define QOR_H(P) {as_method(P##_int), as_method(P##_bang), as_method(P##_float)}
#define QOR_NOH {nullptr, nullptr, nullptr}

// Rows are found by position, so they must stay in op_index order, and the rows up to "!=" have to
// supply float handlers because build_classes makes a twin for each of them.
const operator_record kOperators[OP_COUNT] = {
    {"+", "plus", as_method(plus_new), QOR_H(plus), QOR_H(fplus), true},
    {"-", "minus", as_method(minus_new), QOR_H(minus), QOR_H(fminus), true},
    {"*", "times", as_method(thymes_new), QOR_H(times), QOR_H(ftimes), true},
    {"/", "div", as_method(div_new), QOR_H(div), QOR_H(fdiv), true},
    {"%", "modulo", as_method(pc_new), QOR_H(pc), QOR_H(fpc), false},
    {">", "greaterthan", as_method(gt_new), QOR_H(gt), QOR_H(fgt), false},
    {">=", "greaterthaneq", as_method(ge_new), QOR_H(ge), QOR_H(fge), false},
    {"<", "lessthan", as_method(lt_new), QOR_H(lt), QOR_H(flt), false},
    {"<=", "lessthaneq", as_method(le_new), QOR_H(le), QOR_H(fle), false},
    {"==", "equals", as_method(ee_new), QOR_H(ee), QOR_H(fee), false},
    {"!=", "notequals", as_method(ne_new), QOR_H(ne), QOR_H(fne), false},
    {"&", "bitand", as_method(ba_new), QOR_H(ba), QOR_NOH, false},
    {"|", "bitor", as_method(bo_new), QOR_H(bo), QOR_NOH, false},
    {"&&", "logand", as_method(la_new), QOR_H(la), QOR_NOH, false},
    {"||", "logor", as_method(lo_new), QOR_H(lo), QOR_NOH, false},
    {"<<", "shiftleft", as_method(ls_new), QOR_H(ls), QOR_NOH, false},
    {">>", "shiftright", as_method(rs_new), QOR_H(rs), QOR_NOH, false},
};

// The eight messages of an integer class (mkfix) or a float twin (mkflt).
t_class *make_class(const operator_record &r, bool twin, method right_fn) {
  const handlers &h = twin ? r.floats : r.ints;
  t_class *c = class_new(r.name, r.constructor, nullptr, twin ? sizeof(t_fbinop) : sizeof(t_binop), nullptr,
                         A_GIMME, 0);
  if (!c) return nullptr;
  class_addmethod(c, h.int_fn, "int", A_INT, 0);
  class_addmethod(c, h.bang_fn, "bang", 0);
  class_addmethod(c, twin ? as_method(fbinop_set) : as_method(ibinop_set), "set", twin ? A_FLOAT : A_INT, 0);
  class_addmethod(c, h.float_fn, "float", A_FLOAT, 0);
  // The names belong to the extra inlets that binop_new makes: intin(x, 1) delivers "in1" and
  // floatin(x, 1) delivers "ft1".
  class_addmethod(c, right_fn, twin ? "ft1" : "in1", twin ? A_FLOAT : A_INT, 0);
  class_addmethod(c, as_method(binop_assist), "assist", A_CANT, 0);
  class_addmethod(c, as_method(binop_inletinfo), "inletinfo", A_CANT, 0);
  class_addmethod(c, as_method(binop_opname), "opname", A_CANT, 0);
  c->c_filename = gensym(r.filename);
  // The twin shares its name with the integer class, which holds the name.
  class_register(gensym("box"), c);
  return c;
}

t_class *mkfix(int i) {
  // The integer remainder needs the same protection from a zero right operand as the quotient.
  const bool divides = i == OP_DIV || i == OP_PC;
  return make_class(kOperators[i], false, divides ? as_method(div_in1) : as_method(ibinop_in1));
}

t_class *mkflt(int i) {
  // Only "/" keeps a reciprocal; "%" passes the right operand to fmod unchanged.
  return make_class(kOperators[i], true, i == OP_DIV ? as_method(fdiv_ft1) : as_method(fbinop_ft1));
}

void build_classes() {
  for (int i = 0; i < OP_COUNT; i++) {
    s_intclass[i] = mkfix(i);
    if (i < kTwinCount) s_floatclass[i] = mkflt(i);
    // Links the operator's spelling to its file symbol, for example ">=" to "greaterthaneq".
    t_symbol *file = gensym(kOperators[i].filename);
    nametab_add(gensym(kOperators[i].name), file, file);
  }
}

void *new_operator(int i, long argc, t_atom *argv) {
  // The class arrays are read in the next statement, so they have to be filled first.
  obj2_init();
  return binop_new(argc, argv, s_intclass[i], i < kTwinCount ? s_floatclass[i] : nullptr,
                   kOperators[i].float_outlet);
}

}  // namespace

// ---- Public ----------------------------------------------------------------

void obj2_init(void) {
  // Initialising a function-local static runs the builder exactly once, even when several threads
  // arrive together; later calls pass straight through. build_classes must therefore not call back
  // into this function.
  static const bool done = [] {
    build_classes();
    return true;
  }();
  (void)done;
}

void *binop_new(long argc, t_atom *argv, t_class *intclass, t_class *floatclass, t_qor_int float_outlet) {
  const t_atom *arg = argc > 0 && argv ? argv : nullptr;
  if (arg && arg->a_type == A_FLOAT) {
    // Operators without a twin refuse a float argument: "& 1.5" reports the error and makes no
    // object.
    if (!floatclass) {
      builtin_newerror("int only");
      return nullptr;
    }
    t_fbinop *x = (t_fbinop *)object_alloc(floatclass);
    if (!x) return nullptr;
    x->f_left = 0.0;
    x->f_right = arg->a_w.w_float;
    floatin(x, 1);
    if (float_outlet)
      floatout(x);
    else
      intout(x);
    // The class is recognised by its name, which the twin shares with the integer class. Inverting
    // here matches fdiv_ft1, so f_right has the same meaning whether it came from the argument or
    // from the inlet.
    if (class_symcompare(floatclass, gensym("/"))) x->f_right = 1.0 / x->f_right;
    return x;
  }
  if (!intclass) return nullptr;
  t_binop *x = (t_binop *)object_alloc(intclass);
  if (!x) return nullptr;
  x->b_left = 0;
  // A missing argument, or one that is not a number, counts as 0.
  x->b_right = arg && arg->a_type == A_INT ? arg->a_w.w_long : 0;
  intin(x, 1);
  intout(x);
  // The same rule as in div_in1, applied to the starting value: "/" without an argument divides by
  // 1.
  if (x->b_right == 0 && (class_symcompare(intclass, gensym("/")) || class_symcompare(intclass, gensym("%"))))
    x->b_right = 1;
  return x;
}

t_qor_err binop_opname(t_object *x, char *buffer) {
  if (!x || !buffer) return QOR_ERR_GENERIC;
  static t_symbol *const ps_poundb = gensym("#B");
  static t_symbol *const ps_textfield = gensym("textfield");
  static t_symbol *const ps_gettextptr = gensym("gettextptr");
  t_object *box = nullptr;
  if (object_obex_lookup(x, ps_poundb, &box) != QOR_ERR_NONE || !box) return QOR_ERR_GENERIC;
  t_object *field = (t_object *)object_attr_getobj(box, ps_textfield);
  char *text = nullptr;
  long size = 0;
  // A nonzero result from the method call counts as failure, as does a call that leaves text null.
  if (!field || object_method(field, ps_gettextptr, &text, &size) || !text) return QOR_ERR_GENERIC;
  // Counts up to the first space, or to the end if there is none: "+ 5" gives 1 and the buffer
  // receives "+".
  size_t n = strcspn(text, " ");
  // A longer word is cut to 255 bytes, leaving room for the zero. The caller's buffer has to hold
  // BINOP_OPNAME_MAX bytes, since its size is not passed.
  if (n >= BINOP_OPNAME_MAX) n = BINOP_OPNAME_MAX - 1;
  memcpy(buffer, text, n);
  buffer[n] = 0;
  return QOR_ERR_NONE;
}

// ---- Constructors ----------------------------------------------------------

#define QOR_OPERATOR_NEW(FN, I) \
  void *FN(t_symbol *, long argc, t_atom *argv) { return new_operator(I, argc, argv); }

// Each line defines a constructor that differs from the others only in its index, and that index
// selects the classes and the outlet type.
QOR_OPERATOR_NEW(plus_new, OP_PLUS)
QOR_OPERATOR_NEW(minus_new, OP_MINUS)
QOR_OPERATOR_NEW(thymes_new, OP_TIMES)
QOR_OPERATOR_NEW(div_new, OP_DIV)
QOR_OPERATOR_NEW(pc_new, OP_PC)
QOR_OPERATOR_NEW(gt_new, OP_GT)
QOR_OPERATOR_NEW(ge_new, OP_GE)
QOR_OPERATOR_NEW(lt_new, OP_LT)
QOR_OPERATOR_NEW(le_new, OP_LE)
QOR_OPERATOR_NEW(ee_new, OP_EE)
QOR_OPERATOR_NEW(ne_new, OP_NE)
QOR_OPERATOR_NEW(ba_new, OP_BA)
QOR_OPERATOR_NEW(bo_new, OP_BO)
QOR_OPERATOR_NEW(la_new, OP_LA)
QOR_OPERATOR_NEW(lo_new, OP_LO)
QOR_OPERATOR_NEW(ls_new, OP_LS)
QOR_OPERATOR_NEW(rs_new, OP_RS)
