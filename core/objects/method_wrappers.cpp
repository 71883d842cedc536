// Typed method-call wrappers of one value or an array of values.
#include "core/objects/method_wrappers.h"
#include "core/objects/dispatch.h"

#include "core/objects/atom.h"
#include "core/objects/method_wrappers_private.h"
#include "core/objects/object.h"

// Packs one typed value, or an array of them, into atoms and hands these to one of two sinks with
// the same signature: one sends a typed message to the receiver, the other calls a given function
// directly. The exported functions only choose the sink and the atom builder; send_one and
// send_array do the work. The atoms live in the wrapper's own frame or in a temporary heap array,
// so a receiver that needs them after it returns must copy them. The sink's error code goes back
// to the caller unchanged, and nothing is kept between calls.
t_qor_err method_wrappers_send(method fn, void *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  // fn is ignored; the parameter exists so that both sinks fit the type method_wrappers_sink.
  return object_method_typed(x, s, ac, av, rv);
}

t_qor_err call_method_typed(method fn, void *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  // For the array wrappers this test comes after the atoms are built, so the cost of filling them
  // is paid even for a null fn.
  if (!fn) return QOR_ERR_INVALID_PTR;
  return dispatch_call<t_qor_err>(fn, x, s, ac, av, rv);
}

namespace {

// T is deduced from vals, and Fill is the array setter for that element type; the two must agree,
// since the setter walks vals by its own element size.
template <typename T, typename Fill>
t_qor_err send_array(method_wrappers_sink sink, method fn, void *x, t_symbol *s, t_qor_int ac, const T *vals,
                     Fill fill, t_atom *rv) {
  // A negative count becomes 0 and the sink still runs, with no arguments.
  t_qor_int n = ac < 0 ? 0 : ac;
  // Null vals is accepted with a count of 0, but a count of 3 with null vals stops here before the
  // sink is reached.
  if (n && !vals) return QOR_ERR_INVALID_PTR;
  t_atom local[METHOD_WRAPPERS_LOCAL_ATOMS];
  // The test is strict: 2048 values still fit in local, 2049 go to the heap.
  t_atom *av = n > METHOD_WRAPPERS_LOCAL_ATOMS ? atom_dynamic_start(nullptr, METHOD_WRAPPERS_LOCAL_ATOMS, n) : local;
  // local is never null, so only a failed heap allocation ends here.
  if (!av) return QOR_ERR_OUT_OF_MEM;
  // n is passed twice: as the room in av and as the number of values to read.
  if (n) fill(n, av, n, vals);
  t_qor_err err = sink(fn, x, s, n, av, rv);
  // Must follow the sink, which reads av. Both pointers are passed so that local can be told from
  // a heap array, which alone is freed.
  atom_dynamic_end(local, av);
  return err;
}

// a is this call's own copy, so its address stays valid until the sink returns.
t_qor_err send_one(method_wrappers_sink sink, method fn, void *x, t_symbol *s, t_atom a, t_atom *rv) {
  return sink(fn, x, s, 1, &a, rv);
}

t_atom long_atom(t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  return a;
}

// Serves float and double alike: a float argument is widened to double without loss before it gets
// here.
t_atom float_atom(double v) {
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}

t_atom sym_atom(t_symbol *v) {
  t_atom a;
  atom_setsym(&a, v);
  return a;
}

t_atom obj_atom(t_object *v) {
  t_atom a;
  atom_setobj(&a, v);
  return a;
}

// Named constants of the sink type keep the wrappers below to one line each.
const method_wrappers_sink kSend = method_wrappers_send;
const method_wrappers_sink kCall = call_method_typed;

}  // namespace

// ---- Typed messages ----------------------------------------------------------

t_qor_err object_method_long(void *x, t_symbol *s, t_qor_int v, t_atom *rv) {
  return send_one(kSend, nullptr, x, s, long_atom(v), rv);
}

// The value is unsigned, so 200 becomes the integer atom 200 and not a negative number.
t_qor_err object_method_char(void *x, t_symbol *s, unsigned char v, t_atom *rv) {
  return send_one(kSend, nullptr, x, s, long_atom(v), rv);
}

t_qor_err object_method_float(void *x, t_symbol *s, float v, t_atom *rv) {
  return send_one(kSend, nullptr, x, s, float_atom(v), rv);
}

t_qor_err object_method_double(void *x, t_symbol *s, double v, t_atom *rv) {
  return send_one(kSend, nullptr, x, s, float_atom(v), rv);
}

t_qor_err object_method_sym(void *x, t_symbol *s, t_symbol *v, t_atom *rv) {
  return send_one(kSend, nullptr, x, s, sym_atom(v), rv);
}

t_qor_err object_method_obj(void *x, t_symbol *s, t_object *v, t_atom *rv) {
  return send_one(kSend, nullptr, x, s, obj_atom(v), rv);
}

t_qor_err object_method_long_array(void *x, t_symbol *s, t_qor_int ac, const t_qor_int *av, t_atom *rv) {
  return send_array(kSend, nullptr, x, s, ac, av, atom_setlong_array, rv);
}

t_qor_err object_method_char_array(void *x, t_symbol *s, t_qor_int ac, const unsigned char *av, t_atom *rv) {
  return send_array(kSend, nullptr, x, s, ac, av, atom_setchar_array, rv);
}

t_qor_err object_method_float_array(void *x, t_symbol *s, t_qor_int ac, const float *av, t_atom *rv) {
  return send_array(kSend, nullptr, x, s, ac, av, atom_setfloat_array, rv);
}

t_qor_err object_method_double_array(void *x, t_symbol *s, t_qor_int ac, const double *av, t_atom *rv) {
  return send_array(kSend, nullptr, x, s, ac, av, atom_setdouble_array, rv);
}

t_qor_err object_method_sym_array(void *x, t_symbol *s, t_qor_int ac, t_symbol *const *av, t_atom *rv) {
  return send_array(kSend, nullptr, x, s, ac, av, atom_setsym_array, rv);
}

t_qor_err object_method_obj_array(void *x, t_symbol *s, t_qor_int ac, t_object *const *av, t_atom *rv) {
  return send_array(kSend, nullptr, x, s, ac, av, atom_setobj_array, rv);
}

// ---- Direct calls ------------------------------------------------------------

t_qor_err call_method_long(method fn, void *x, t_symbol *s, t_qor_int v, t_atom *rv) {
  return send_one(kCall, fn, x, s, long_atom(v), rv);
}

// Shares long_atom with call_method_long, so fn receives an integer atom.
t_qor_err call_method_char(method fn, void *x, t_symbol *s, unsigned char v, t_atom *rv) {
  return send_one(kCall, fn, x, s, long_atom(v), rv);
}

t_qor_err call_method_float(method fn, void *x, t_symbol *s, float v, t_atom *rv) {
  return send_one(kCall, fn, x, s, float_atom(v), rv);
}

t_qor_err call_method_double(method fn, void *x, t_symbol *s, double v, t_atom *rv) {
  return send_one(kCall, fn, x, s, float_atom(v), rv);
}

t_qor_err call_method_sym(method fn, void *x, t_symbol *s, t_symbol *v, t_atom *rv) {
  return send_one(kCall, fn, x, s, sym_atom(v), rv);
}

t_qor_err call_method_obj(method fn, void *x, t_symbol *s, t_object *v, t_atom *rv) {
  return send_one(kCall, fn, x, s, obj_atom(v), rv);
}

t_qor_err call_method_long_array(method fn, void *x, t_symbol *s, t_qor_int ac, const t_qor_int *av,
                                 t_atom *rv) {
  return send_array(kCall, fn, x, s, ac, av, atom_setlong_array, rv);
}

t_qor_err call_method_char_array(method fn, void *x, t_symbol *s, t_qor_int ac, const unsigned char *av,
                                 t_atom *rv) {
  return send_array(kCall, fn, x, s, ac, av, atom_setchar_array, rv);
}

t_qor_err call_method_float_array(method fn, void *x, t_symbol *s, t_qor_int ac, const float *av, t_atom *rv) {
  return send_array(kCall, fn, x, s, ac, av, atom_setfloat_array, rv);
}

t_qor_err call_method_double_array(method fn, void *x, t_symbol *s, t_qor_int ac, const double *av,
                                   t_atom *rv) {
  return send_array(kCall, fn, x, s, ac, av, atom_setdouble_array, rv);
}

t_qor_err call_method_sym_array(method fn, void *x, t_symbol *s, t_qor_int ac, t_symbol *const *av,
                                t_atom *rv) {
  return send_array(kCall, fn, x, s, ac, av, atom_setsym_array, rv);
}

// T is deduced as t_object *, so av is read as an array of object pointers.
t_qor_err call_method_obj_array(method fn, void *x, t_symbol *s, t_qor_int ac, t_object *const *av,
                                t_atom *rv) {
  return send_array(kCall, fn, x, s, ac, av, atom_setobj_array, rv);
}
