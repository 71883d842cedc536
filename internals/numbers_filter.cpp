// abs and change: the magnitude of a number, and numbers passed on only when
// they differ from the last one.
#include <math.h>

#include "core/objects/atom.h"
#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/builtin_operators.h"
#include "internals/numbers.h"
#include "internals/operators_arith.h"
#include "internals/operators_support.h"

using qor_method::as_method;

namespace {

// Turns numbers into their magnitude, or lets them through only when they differ from the last
// one. In the magnitude box, the type of the first creation argument decides whether results leave
// as floats or ints. In the change box, ints and floats both end up in change_atom, which compares
// with c_last, updates c_last and c_nonzero, and only then sends. A "set" message writes the same
// two fields silently, and they have to be written together because c_nonzero is derived from
// c_last.
t_messlist *s_absval_class;
t_messlist *s_change_class;

// ---- abs -------------------------------------------------------------------

// The most negative integer has no positive counterpart and stays as it is.
t_qor_int magnitude(t_qor_int n) { return n < 0 ? qor_arith::neg(n) : n; }

void absval_int(t_absval *x, t_qor_int n) {
  if (x->a_float)
    outlet_float(x->a_ob.o_outlet, (double)magnitude(n));
  else
    outlet_int(x->a_ob.o_outlet, magnitude(n));
}

// An integer box drops the fraction before taking the magnitude: -3.7 becomes -3 and leaves as 3,
// while a float box sends 3.7.
void absval_float(t_absval *x, double f) {
  if (x->a_float)
    outlet_float(x->a_ob.o_outlet, fabs(f));
  else
    outlet_int(x->a_ob.o_outlet, magnitude(qor_arith::trunc(f)));
}

void absval_assist(void *, void *, long msg, long, char *dst) {
  builtin_assist(dst, "%s", msg == 1 ? " Input for Absolute Value" : " Absolute Value of Input");
}

void absval_setup() {
  c_new(gensym("abs"), nullptr, sizeof(t_absval), 0, 0);
  addint(as_method(absval_int));
  addfloat(as_method(absval_float));
  addmess(as_method(absval_assist), "assist", A_CANT, 0);
}

// ---- change ----------------------------------------------------------------

bool is_number(const t_atom *a) { return a->a_type == A_INT || a->a_type == A_FLOAT; }

bool nonzero(const t_atom *a) { return a->a_type == A_FLOAT ? a->a_w.w_float != 0.0f : a->a_w.w_long != 0; }

// 1 greater, -1 smaller (or not comparable), 0 equal.
int compare(const t_atom *a, const t_atom *b) {
  // Two ints are compared as ints because a float cannot hold every 32-bit value: 16777216 and
  // 16777217 would come out equal after conversion.
  if (a->a_type == A_INT && b->a_type == A_INT)
    return a->a_w.w_long > b->a_w.w_long ? 1 : a->a_w.w_long < b->a_w.w_long ? -1 : 0;
  const float fa = atom_getfloat(a), fb = atom_getfloat(b);
  return fa > fb ? 1 : fa == fb ? 0 : -1;
}

// A number as the box keeps it: a float is truncated unless the box works
// on floats.
t_atom as_kept(const t_change *x, const t_atom *a) {
  t_atom v = *a;
  if (a->a_type == A_FLOAT && !x->c_float) atom_setlong(&v, qor_arith::trunc(a->a_w.w_float));
  return v;
}

void change_atom(t_change *x, const t_atom *in) {
  const int cmp = compare(in, &x->c_last);
  if (cmp == 0) return;
  const bool was = x->c_nonzero;
  // Both fields are stored before anything is sent, so a number that comes back into the box
  // during a send is compared with the new state.
  x->c_last = *in;
  x->c_nonzero = nonzero(in);
  // At most one of these two fires, and it does so before the main outlet. Going from 0 to 5 sends
  // 1 through c_on; going from 5 to 7 sends neither.
  if (was && !x->c_nonzero) outlet_int(x->c_off, 1);
  if (!was && x->c_nonzero) outlet_int(x->c_on, 1);
  void *out = x->c_ob.o_outlet;
  switch (x->c_mode) {
    case CHANGE_UP:
      // In this mode 5 after 3 sends 1, and a following 4 sends nothing but still becomes the
      // number to compare with.
      if (cmp > 0) outlet_int(out, 1);
      break;
    case CHANGE_DOWN:
      if (cmp < 0) outlet_int(out, -1);
      break;
    default:
      if (in->a_type == A_FLOAT)
        outlet_float(out, in->a_w.w_float);
      else
        outlet_int(out, in->a_w.w_long);
  }
}

void change_int(t_change *x, t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  change_atom(x, &a);
}

void change_float(t_change *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  // Truncating before the comparison makes 3.2 after 3.7 count as unchanged in an integer box.
  a = as_kept(x, &a);
  change_atom(x, &a);
}

void change_set(t_change *x, t_symbol *, long ac, t_atom *av) {
  if (ac < 1 || !av || !is_number(av)) return;
  x->c_last = as_kept(x, av);
  x->c_nonzero = nonzero(&x->c_last);
}

char mode_of(t_symbol *s) {
  if (s && s->s_name[0] == '+' && !s->s_name[1]) return CHANGE_UP;
  if (s && s->s_name[0] == '-' && !s->s_name[1]) return CHANGE_DOWN;
  return CHANGE_PLAIN;
}

void change_mode(t_change *x, t_symbol *s) { x->c_mode = mode_of(s); }

void change_assist(void *, void *, long msg, long arg, char *dst) {
  if (msg == 1)
    builtin_assist(dst, " Repeated to Output if Number Changes");
  else if (arg == 0)
    builtin_assist(dst, " Number if it Changes");
  else if (arg == 1)
    builtin_assist(dst, " 1 for Logical Transition from 0 to Non-Zero");
  else
    builtin_assist(dst, " 1 for Logical Transition from Non-Zero to 0");
}

void change_setup() {
  c_new(gensym("change"), nullptr, sizeof(t_change), 0, 0);
  addint(as_method(change_int));
  addfloat(as_method(change_float));
  addmess(as_method(change_set), "set", A_GIMME, 0);
  addmess(as_method(change_mode), "mode", A_DEFSYM, 0);
  addmess(as_method(change_assist), "assist", A_CANT, 0);
}

}  // namespace

void *absval_new(t_symbol *, long argc, t_atom *argv) {
  t_absval *x = (t_absval *)box_obj_new(&s_absval_class, as_method(absval_setup));
  if (!x) return nullptr;
  x->a_float = argc > 0 && argv && argv[0].a_type == A_FLOAT;
  if (x->a_float)
    floatout(x);
  else
    intout(x);
  return x;
}

void *change_new(t_symbol *, long argc, t_atom *argv) {
  t_change *x = (t_change *)box_obj_new(&s_change_class, as_method(change_setup));
  if (!x) return nullptr;
  long i = 0;
  atom_setlong(&x->c_last, 0);
  if (argc > 0 && argv && is_number(argv)) {
    // The starting number counts as already seen, so a box made with 5 stays silent on a first 5.
    x->c_last = argv[0];
    x->c_float = argv[0].a_type == A_FLOAT;
    i = 1;
  }
  x->c_nonzero = nonzero(&x->c_last);
  // i is 1 after a leading number and 0 otherwise, so "+" and "5 +" both select CHANGE_UP.
  x->c_mode = i < argc && argv[i].a_type == A_SYM ? mode_of(argv[i].a_w.w_sym) : (char)CHANGE_PLAIN;
  // Outlets are made from right to left, which gives c_off index 2 and c_on index 1, as
  // change_assist expects.
  x->c_off = intout(x);
  x->c_on = intout(x);
  outlet_new(x, nullptr);  // ints or floats
  return x;
}
