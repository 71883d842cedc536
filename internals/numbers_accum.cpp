// accum: an accumulator that adds and multiplies, in an integer form (which
// sends rounded values) and a float form.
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

// Keeps a running value that can be set, added to and multiplied, and sends it on request. Two
// classes share the name accum and the same struct: accumulate_new picks the float form for a
// float argument and the integer form otherwise. Both hold the value as a double, and the integer
// form rounds only what it sends, so fractions survive between operations. The static pointers
// keep each class for later boxes, and the setup functions define them.
t_messlist *s_accum_int_class;
t_messlist *s_accum_float_class;

// Halves away from zero.
t_qor_int rounded(double v) {
  // Adding a half before cutting the fraction rounds to nearest: 2.5 becomes 3.0 and gives 3,
  // while 2.4 becomes 2.9 and gives 2.
  if (v > 0) return qor_arith::trunc(v + 0.5);
  if (v < 0) return qor_arith::trunc(v - 0.5);
  // Zero ends here, and so does NaN, for which both comparisons are false.
  return 0;
}

void accum_assist(void *, void *, long msg, long arg, char *dst) {
  if (msg != 1)
    builtin_assist(dst, " Accumulator Output");
  else if (arg == 0)
    builtin_assist(dst, " int Sets and Outputs Value, bang Outputs Value");
  else if (arg == 1)
    builtin_assist(dst, " Add Input to Current Value");
  else
    builtin_assist(dst, " Multiplies Current Value by Input");
}

// Shared by both forms and silent. In the integer form 3 times 0.5 is held as 1.5 and would be
// sent as 2, yet doubling it gives 3 again, not 4.
void accum_mult(t_accumulate *x, double f) { x->a_value *= f; }

// ---- Integer form ----------------------------------------------------------

void accum_bang(t_accumulate *x) { outlet_int(x->a_ob.o_outlet, rounded(x->a_value)); }
void accum_int(t_accumulate *x, t_qor_int n) {
  x->a_value = n;
  accum_bang(x);
}
// The fraction is kept though the output is rounded: 2.4 sends 2, and after multiplying by 2 a
// bang sends 5, from 4.8.
void accum_float(t_accumulate *x, double f) {
  x->a_value = f;
  accum_bang(x);
}
void accum_set(t_accumulate *x, t_qor_int n) { x->a_value = n; }
// Changes the value without sending it, as set does; a bang sends the result.
void accum_add(t_accumulate *x, t_qor_int n) { x->a_value += n; }

void accum_int_setup() {
  c_new(gensym("accum"), nullptr, sizeof(t_accumulate), 0, 0);
  addbang(as_method(accum_bang));
  addint(as_method(accum_int));
  addfloat(as_method(accum_float));
  addmess(as_method(accum_set), "set", A_INT, 0);
  // Inlet 1 adds ints and inlet 2 multiplies by floats; these numbers must match the inlets
  // accumulate_new creates.
  addinx(as_method(accum_add), 1);
  addftx(as_method(accum_mult), 2);
  addmess(as_method(accum_assist), "assist", A_CANT, 0);
  addmess(as_method(builtin_inletinfo), "inletinfo", A_CANT, 0);
}

// ---- Float form ------------------------------------------------------------

void faccum_bang(t_accumulate *x) { outlet_float(x->a_ob.o_outlet, x->a_value); }
void faccum_float(t_accumulate *x, double f) {
  x->a_value = f;
  faccum_bang(x);
}
// The int passes through single precision, so large values lose their low digits: 16777217 is held
// as 16777216.
void faccum_int(t_accumulate *x, t_qor_int n) { faccum_float(x, (float)n); }
void faccum_set(t_accumulate *x, double f) { x->a_value = f; }
void faccum_add(t_accumulate *x, double f) { x->a_value += f; }

void accum_float_setup() {
  c_new(gensym("accum"), nullptr, sizeof(t_accumulate), 0, 0);
  addbang(as_method(faccum_bang));
  addint(as_method(faccum_int));
  addfloat(as_method(faccum_float));
  addmess(as_method(faccum_set), "set", A_FLOAT, 0);
  addftx(as_method(faccum_add), 1);
  addftx(as_method(accum_mult), 2);
  addmess(as_method(accum_assist), "assist", A_CANT, 0);
  addmess(as_method(builtin_inletinfo), "inletinfo", A_CANT, 0);
}

}  // namespace

void *accumulate_new(t_symbol *, long argc, t_atom *argv) {
  // No argument leaves arg null, which selects the integer form with a value of 0.
  const t_atom *arg = argc > 0 && argv ? argv : nullptr;
  if (arg && arg->a_type != A_INT && arg->a_type != A_FLOAT) {
    builtin_newerror("accum: bad input arg");
    return nullptr;
  }
  const bool is_float = arg && arg->a_type == A_FLOAT;
  t_accumulate *x = (t_accumulate *)(is_float ? box_obj_new(&s_accum_float_class, as_method(accum_float_setup))
                                              : box_obj_new(&s_accum_int_class, as_method(accum_int_setup)));
  if (!x) return nullptr;
  x->a_value = !arg ? 0.0 : is_float ? (double)arg->a_w.w_float : (double)(float)arg->a_w.w_long;
  // Inlets are made right to left, the multiplier before the adder, whose type follows the form.
  floatin(x, 2);
  if (is_float) {
    floatin(x, 1);
    floatout(x);
  } else {
    intin(x, 1);
    intout(x);
  }
  return x;
}
