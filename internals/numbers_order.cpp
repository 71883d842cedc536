// swap and fswap, which send their two values crosswise, and bangbang, which
// sends bang out of each outlet from right to left.
#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_operators.h"
#include "internals/numbers.h"
#include "internals/operators_arith.h"
#include "internals/operators_support.h"

using qor_method::as_method;

namespace {

// Sends from several outlets in a fixed order, the rightmost first. The swap box holds two atoms,
// s_left and s_right, whose types are settled in new_swap; later input is converted to the type
// already there. A number in the left inlet replaces s_left and goes on to swap_bang, while one in
// the right inlet only replaces s_right. The bang box disregards the content of its input and
// walks an array of outlets that it owns.
t_messlist *s_swap_class;
t_messlist *s_bangbang_class;

// ---- swap ------------------------------------------------------------------

void send_atom(void *out, const t_atom *a) {
  if (a->a_type == A_FLOAT)
    outlet_float(out, a->a_w.w_float);
  else
    outlet_int(out, a->a_w.w_long);
}

// Stores the number in the type the atom already has.
void store_as(t_atom *a, double f) {
  if (a->a_type == A_FLOAT)
    atom_setfloat(a, f);
  else
    atom_setlong(a, qor_arith::trunc(f));
}

void swap_bang(t_swap *x) {
  // With 5 stored in s_right, a 3 in the left inlet sends 3 from the right outlet and then 5 from
  // the left one.
  send_atom(x->s_rightout, &x->s_left);
  send_atom(x->s_ob.o_outlet, &x->s_right);
}

void swap_float(t_swap *x, double f) {
  store_as(&x->s_left, f);
  swap_bang(x);
}

void swap_int(t_swap *x, t_qor_int n) {
  // The type is read before the atom is overwritten, so a float atom stays a float: 3 is stored as
  // 3.0.
  if (x->s_left.a_type == A_FLOAT)
    atom_setfloat(&x->s_left, (double)n);
  else
    atom_setlong(&x->s_left, n);
  swap_bang(x);
}

void swap_in1(t_swap *x, t_qor_int n) {
  if (x->s_right.a_type == A_FLOAT)
    atom_setfloat(&x->s_right, (double)n);
  else
    atom_setlong(&x->s_right, n);
}

void swap_ft1(t_swap *x, double f) { store_as(&x->s_right, f); }

void swap_assist(void *, void *, long msg, long arg, char *dst) {
  if (msg == 1)
    builtin_assist(dst, "%s", arg ? " Sets Value for Left Outlet" : " Sets Value for Right Outlet, Causes Output");
  else
    builtin_assist(dst, "%s", arg ? " Value From Left Inlet" : " Value From Right Inlet");
}

void swap_setup() {
  c_new(gensym("swap"), nullptr, sizeof(t_swap), 0, 0);
  addbang(as_method(swap_bang));
  addint(as_method(swap_int));
  addfloat(as_method(swap_float));
  // One class serves both kinds of box, so the right inlet needs a handler for an int inlet and
  // one for a float inlet; new_swap makes only one of the two.
  addinx(as_method(swap_in1), 1);
  addftx(as_method(swap_ft1), 1);
  addmess(as_method(swap_assist), "assist", A_CANT, 0);
  addmess(as_method(builtin_inletinfo), "inletinfo", A_CANT, 0);
}

void *new_swap(long argc, t_atom *argv, bool float_left) {
  t_swap *x = (t_swap *)box_obj_new(&s_swap_class, as_method(swap_setup));
  if (!x) return nullptr;
  if (argc > 1) warn("swap: too many arguments");
  // The argument's type decides the type of s_right, of the right inlet and of both outlets.
  // float_left affects s_left alone.
  const bool float_right = argc > 0 && argv && argv[0].a_type == A_FLOAT;
  if (float_right)
    atom_setfloat(&x->s_right, argv[0].a_w.w_float);
  else
    atom_setlong(&x->s_right, argc > 0 && argv && argv[0].a_type == A_INT ? argv[0].a_w.w_long : 0);
  if (float_left)
    atom_setfloat(&x->s_left, 0.0);
  else
    atom_setlong(&x->s_left, 0);
  if (float_right) {
    floatin(x, 1);
    // The outlet made first is the right one and has to be remembered here; swap_bang reaches the
    // other through o_outlet.
    x->s_rightout = floatout(x);
    floatout(x);
  } else {
    intin(x, 1);
    x->s_rightout = intout(x);
    intout(x);
  }
  return x;
}

// ---- bangbang --------------------------------------------------------------

void bangbang_bang(t_bangbang *x) {
  // Index 0 is the leftmost outlet, so counting down gives the right-to-left order. The counter
  // has to be signed, since the loop ends when it reaches -1.
  for (t_qor_int i = x->b_count - 1; i >= 0; i--) outlet_bang(x->b_outlets[i]);
}
void bangbang_int(t_bangbang *x, t_qor_int) { bangbang_bang(x); }
void bangbang_float(t_bangbang *x, double) { bangbang_bang(x); }
void bangbang_anything(t_bangbang *x, t_symbol *, long, t_atom *) { bangbang_bang(x); }

void bangbang_free(t_bangbang *x) { sysmem_freeptr(x->b_outlets); }

void bangbang_assist(t_bangbang *x, void *, long msg, long arg, char *dst) {
  if (msg == 1)
    builtin_assist(dst, "Any Message, Repeated as One or More bangs");
  else if (arg == x->b_count - 1)
    builtin_assist(dst, "First bang Output");
  else if (arg == 0)
    builtin_assist(dst, "Last bang Output");
  else
    builtin_assist(dst, "bang Output After Right Outlet");
}

void bangbang_setup() {
  c_new(gensym("bangbang"), as_method(bangbang_free), sizeof(t_bangbang), 0, 0);
  addbang(as_method(bangbang_bang));
  addint(as_method(bangbang_int));
  addfloat(as_method(bangbang_float));
  addlist(as_method(bangbang_anything));
  addanything(as_method(bangbang_anything));
  addmess(as_method(bangbang_assist), "assist", A_CANT, 0);
}

}  // namespace

void *swap_new(t_symbol *, long argc, t_atom *argv) { return new_swap(argc, argv, false); }
void *fswap_new(t_symbol *, long argc, t_atom *argv) { return new_swap(argc, argv, true); }

void *bangbang_new(t_qor_int count) {
  // Zero or a negative count gives two outlets, and larger requests are cut to
  // BANGBANG_MAXOUTLETS.
  if (count <= 0) count = 2;
  if (count > BANGBANG_MAXOUTLETS) count = BANGBANG_MAXOUTLETS;
  // The array is allocated first, so no box is made without one. If making the box then fails, the
  // array has no owner yet and must be released below.
  void **outlets = (void **)sysmem_newptrclear((t_qor_size)count * sizeof(void *));
  if (!outlets) return nullptr;
  t_bangbang *x = (t_bangbang *)box_obj_new(&s_bangbang_class, as_method(bangbang_setup));
  if (!x) {
    sysmem_freeptr(outlets);
    return nullptr;
  }
  x->b_count = count;
  x->b_outlets = outlets;
  // Filling from the last index down makes the rightmost outlet first, so that index order matches
  // screen order.
  for (t_qor_int i = count - 1; i >= 0; i--) outlets[i] = bangout(x);
  return x;
}
