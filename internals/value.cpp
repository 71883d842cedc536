// value: a value stored in the named bus and shared by every value object of
// the same name.
#include <cstddef>
#include <cstdio>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_bus.h"
#include "internals/bus_util.h"
#include "internals/operators_support.h"
#include "internals/sendreceive.h"

using qor_bus::as_method;

namespace {

t_class *s_value_class = nullptr;

void value_int(t_value *x, t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  through_setvalue(x->v_bus, nullptr, 1, &a);
}

void value_float(t_value *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  through_setvalue(x->v_bus, nullptr, 1, &a);
}

void value_symbol(t_value *x, t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  through_setvalue(x->v_bus, ps_symbol, 1, &a);
}

void value_list(t_value *x, t_symbol *, long argc, t_atom *argv) { through_setvalue(x->v_bus, nullptr, argc, argv); }

void value_anything(t_value *x, t_symbol *s, long argc, t_atom *argv) { through_setvalue(x->v_bus, s, argc, argv); }

// One number as int or float, one symbol as a message of that selector,
// several atoms as a list when the first is not a symbol, else as a message
// named by the first.
void value_out(void *o, t_qor_int ac, t_atom *av) {
  if (ac == 1 && av[0].a_type == A_INT)
    outlet_int(o, av[0].a_w.w_long);
  else if (ac == 1 && av[0].a_type == A_FLOAT)
    outlet_float(o, av[0].a_w.w_float);
  else if (av[0].a_type == A_SYM)
    outlet_anything(o, av[0].a_w.w_sym, ac - 1, av + 1);
  else
    outlet_list(o, ps_list, ac, av);
}

// Sends a copy, so that a receiver setting the value meanwhile changes
// nothing under the send.
void value_bang(t_value *x) {
  t_atom *av = nullptr;
  t_qor_int ac = through_copyvalue(x->v_bus, &av);
  if (ac > 0) value_out(x->v_ob.o_outlet, ac, av);
  sysmem_freeptr(av);
}

void value_dblclick(t_value *) {}

void value_assist(t_value *x, void *, long m, long, char *s) {
  if (m == BUS_ASSIST_INLET)
    builtin_assist(s, "int or float Sets Value, bang Causes Output");
  else
    builtin_assist(s, "Value Shared by All value %s Objects", x->v_bus->t_name->s_name);
}

void value_free(t_value *x) { through_detach(x->v_bus); }

void make_class() {
  t_class *c = class_new("value", as_method(value_new), as_method(value_free), sizeof(t_value), nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(t_value, v_obex));
  class_addmethod(c, as_method(value_bang), "bang", 0);
  class_addmethod(c, as_method(value_int), "int", A_INT, 0);
  class_addmethod(c, as_method(value_float), "float", A_FLOAT, 0);
  class_addmethod(c, as_method(value_symbol), "symbol", A_SYM, 0);
  class_addmethod(c, as_method(value_list), "list", A_GIMME, 0);
  class_addmethod(c, as_method(value_anything), "anything", A_GIMME, 0);
  class_addmethod(c, as_method(value_dblclick), "dblclick", A_CANT, 0);
  class_addmethod(c, as_method(value_assist), "assist", A_CANT, 0);
  class_register(gensym("box"), c);
  s_value_class = c;
}

}  // namespace

void value_initclass(void) {
  static std::once_flag once;
  std::call_once(once, make_class);
}

void *value_new(t_symbol *, long argc, t_atom *argv) {
  value_initclass();
  if (argc < 1 || !argv || argv[0].a_type != A_SYM) {
    object_error(qor_bus::box_being_made(), "value: new: missing or bad arguments");
    return nullptr;
  }
  t_through *bus = through_new(argv[0].a_w.w_sym);
  if (!bus) return nullptr;
  t_value *x = static_cast<t_value *>(object_alloc(s_value_class));
  if (!x) {
    through_detach(bus);
    return nullptr;
  }
  x->v_bus = bus;
  outlet_new(x, nullptr);
  if (argc > 1) through_setvalue(bus, nullptr, argc - 1, argv + 1);
  return x;
}
