// int and float: a stored number, sent on bang, replaced by input.
#include "core/objects/atom.h"
#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/builtin_operators.h"
#include "internals/lists_util.h"
#include "internals/numbers.h"
#include "internals/operators_arith.h"
#include "internals/operators_support.h"

using qor_method::as_method;

namespace {

// Holds one number per box and sends it on request. Input on the left stores the number and goes
// through the same function as a bang, while the right inlet and "set" store it silently. A "send"
// message bypasses the outlet: it finds a target object, optionally replaces the stored number,
// and delivers that number straight to the target.
t_messlist *s_integer_class;
t_messlist *s_real_class;

void store_assist(void *, void *, long msg, long arg, char *dst) {
  if (msg == 1)
    builtin_assist(dst, "%s", arg ? " Set Value Without Output" : " bang Outputs Value, int Sets and Outputs Value");
  else
    builtin_assist(dst, " Value");
}

// ---- int -------------------------------------------------------------------

void integer_bang(t_integer *x) { outlet_int(x->i_ob.o_outlet, x->i_value); }
void integer_int(t_integer *x, t_qor_int n) {
  x->i_value = n;
  integer_bang(x);
}
// The value is narrowed to single precision before truncation, so 0.99999999 rounds to 1.0 and is
// stored as 1, not 0.
void integer_float(t_integer *x, double f) { integer_int(x, qor_arith::trunc((float)f)); }
void integer_set(t_integer *x, t_qor_int n) { x->i_value = n; }

void integer_send(t_integer *x, t_symbol *, long ac, t_atom *av) {
  t_object *to = lists_send_target(&x->i_ob, ac, av);
  // Without a target nothing is stored either, even if the message carried a number.
  if (!to) return;
  // A second atom that is an int also replaces the stored value. With any other atom, or none, the
  // current value is sent.
  if (ac > 1 && av[1].a_type == A_INT) x->i_value = av[1].a_w.w_long;
  t_atom a;
  atom_setlong(&a, x->i_value);
  typedmess(to, ps_int, 1, &a);
}

void integer_setup() {
  c_new(gensym("int"), nullptr, sizeof(t_integer), 0, 0);
  addbang(as_method(integer_bang));
  addint(as_method(integer_int));
  addfloat(as_method(integer_float));
  addinx(as_method(integer_set), 1);
  addmess(as_method(integer_set), "set", A_INT, 0);
  addmess(as_method(integer_send), "send", A_GIMME, 0);
  addmess(as_method(store_assist), "assist", A_CANT, 0);
  addmess(as_method(builtin_inletinfo), "inletinfo", A_CANT, 0);
}

// ---- float -----------------------------------------------------------------

void real_bang(t_real *x) { outlet_float(x->r_ob.o_outlet, x->r_value); }
void real_float(t_real *x, double f) {
  x->r_value = f;
  real_bang(x);
}
void real_int(t_real *x, t_qor_int n) { real_float(x, (double)n); }
void real_set(t_real *x, double f) { x->r_value = f; }

void real_send(t_real *x, t_symbol *, long ac, t_atom *av) {
  t_object *to = lists_send_target(&x->r_ob, ac, av);
  if (!to) return;
  // Either number type is accepted here, and an int is converted, whereas integer_send takes only
  // an int.
  if (ac > 1 && av[1].a_type == A_FLOAT) x->r_value = av[1].a_w.w_float;
  if (ac > 1 && av[1].a_type == A_INT) x->r_value = (float)av[1].a_w.w_long;
  t_atom a;
  atom_setfloat(&a, x->r_value);
  typedmess(to, ps_float, 1, &a);
}

void real_setup() {
  c_new(gensym("float"), nullptr, sizeof(t_real), 0, 0);
  addbang(as_method(real_bang));
  addint(as_method(real_int));
  addfloat(as_method(real_float));
  // This name has to match the one given to inlet4 in real_new, which turns a float in the right
  // inlet into "in1".
  addmess(as_method(real_set), "in1", A_FLOAT, 0);
  addmess(as_method(real_set), "set", A_FLOAT, 0);
  addmess(as_method(real_send), "send", A_GIMME, 0);
  addmess(as_method(store_assist), "assist", A_CANT, 0);
  addmess(as_method(builtin_inletinfo), "inletinfo", A_CANT, 0);
}

}  // namespace

void *integer_new(t_qor_int value) {
  t_integer *x = (t_integer *)box_obj_new(&s_integer_class, as_method(integer_setup));
  if (!x) return nullptr;
  x->i_value = value;
  // Inlet 1 pairs with the addinx registration in integer_setup.
  intin(x, 1);
  intout(x);
  return x;
}

void *real_new(double value) {
  t_real *x = (t_real *)box_obj_new(&s_real_class, as_method(real_setup));
  if (!x) return nullptr;
  x->r_value = value;
  inlet4(x, x, "float", "in1");
  floatout(x);
  return x;
}
