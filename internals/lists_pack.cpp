// pack (also made as list): the values of its inlets combined into one list.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/runtime/console.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/proxy.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"

namespace {

// Each element's atom keeps its declared kind as its type.
struct t_pack {
  t_object ob;
  t_qor_int count;
  // Owned, count long. The a_type set at creation is never changed by the store functions, which
  // convert each incoming value to it instead.
  t_atom *elems;
  // Owned array, also count long; slot 0 stays null because the left inlet is the object's own.
  void **proxies;  // proxies[i] for inlet i, i >= 1
  void *out;
};

t_messlist *s_pack_class = nullptr;

// A number arriving at a symbol element leaves the empty symbol there, not the number's text.
void store_long(t_atom *e, t_qor_int n) {
  if (e->a_type == A_INT)
    e->a_w.w_long = n;
  else if (e->a_type == A_FLOAT)
    e->a_w.w_float = (t_qor_float)n;
  else
    e->a_w.w_sym = ps_;
}

void store_float(t_atom *e, double f) {
  // The cast cuts toward zero: 3.9 is stored as 3 and -3.9 as -3.
  if (e->a_type == A_INT)
    e->a_w.w_long = (t_qor_int)f;
  else if (e->a_type == A_FLOAT)
    e->a_w.w_float = (t_qor_float)f;
  else
    e->a_w.w_sym = ps_;
}

// A symbol arriving at a number element resets it to 0; a null symbol is kept as the empty one, so
// the element never holds a null pointer.
void store_sym(t_atom *e, t_symbol *s) {
  if (e->a_type == A_INT)
    e->a_w.w_long = 0;
  else if (e->a_type == A_FLOAT)
    e->a_w.w_float = 0;
  else
    e->a_w.w_sym = s ? s : ps_;
}

// Atoms that are neither numbers nor symbols count as the empty symbol, which makes a number
// element 0.
void store_atom(t_atom *e, const t_atom *a) {
  if (a->a_type == A_INT)
    store_long(e, a->a_w.w_long);
  else if (a->a_type == A_FLOAT)
    store_float(e, a->a_w.w_float);
  else if (a->a_type == A_SYM)
    store_sym(e, a->a_w.w_sym);
  else
    store_sym(e, ps_);
}

// Stores the atoms into the elements from the inlet's element on.
void store_from(t_pack *x, t_qor_int first, t_qor_int ac, t_atom *av) {
  // Atoms past the last element are dropped: with count 3 and first 1, a list of five stores only
  // its first two. A first equal to count stores nothing, which pack_anything relies on in the
  // last inlet.
  for (t_qor_int i = 0; i < ac && first + i < x->count; i++) store_atom(x->elems + first + i, av + i);
}

// A symbol in front becomes the message selector, so elements foo 1 2 go out as the message foo
// with arguments 1 2; otherwise the selector is list. Sending uses c and not x->elems, since
// receivers may send back into this object and store new values during the outlet call.
void pack_out(t_pack *x) {
  lists_atom_copy c(x->count, x->elems);
  if (c.count && c.atoms[0].a_type == A_SYM)
    outlet_anything(x->out, c.atoms[0].a_w.w_sym, c.count - 1, c.atoms + 1);
  else
    outlet_list(x->out, ps_list, c.count, c.atoms);
}

// The inlet number doubles as the element index, which holds because pack_new makes one proxy for
// each element after the first.
t_qor_int inlet_of(t_pack *x) { return proxy_getinlet(&x->ob); }

// A bang in another inlet does nothing, as there is no value to store.
void pack_bang(t_pack *x) {
  if (inlet_of(x) == 0) pack_out(x);
}

// Stores first, then outputs if the left inlet was hit, so the list already contains the new
// value. The float, symbol and list methods follow the same order.
void pack_int(t_pack *x, t_qor_int n) {
  const t_qor_int i = inlet_of(x);
  store_long(x->elems + i, n);
  if (i == 0) pack_out(x);
}

void pack_float(t_pack *x, double f) {
  const t_qor_int i = inlet_of(x);
  store_float(x->elems + i, f);
  if (i == 0) pack_out(x);
}

void pack_symbol(t_pack *x, t_symbol *s) {
  const t_qor_int i = inlet_of(x);
  store_sym(x->elems + i, s);
  if (i == 0) pack_out(x);
}

// Spreads over the elements from the inlet's own on: 7 8 9 into the second inlet of a
// three-element pack sets elements 2 and 3, loses the 9 and sends nothing.
void pack_list(t_pack *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  const t_qor_int i = inlet_of(x);
  store_from(x, i, ac, av);
  if (i == 0) pack_out(x);
}

// Stores like a list but stays silent even in the left inlet.
void pack_set(t_pack *x, t_symbol *s, t_qor_int ac, t_atom *av) { store_from(x, inlet_of(x), ac, av); }

void pack_anything(t_pack *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  // Without this case the word list itself would be stored as an element.
  if (s == ps_list) {
    pack_list(x, s, ac, av);
    return;
  }
  const t_qor_int i = inlet_of(x);
  // The selector takes the inlet's element and the arguments the ones after it: foo 1 2 on the
  // left fills elements 1 to 3. If element 1 is a number, foo turns into 0 there.
  store_from(x, i + 1, ac, av);
  store_sym(x->elems + i, s);
  if (i == 0) pack_out(x);
}

// Delivers the same message that pack_out would send, but straight to the target object and not
// through the outlet; accepted in the left inlet only.
void pack_send(t_pack *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (inlet_of(x) != 0) return;
  t_object *to = lists_send_target(&x->ob, ac, av);
  if (!to) return;
  lists_atom_copy c(x->count, x->elems);
  if (c.count && c.atoms[0].a_type == A_SYM)
    typedmess(to, c.atoms[0].a_w.w_sym, c.count - 1, c.atoms + 1);
  else
    typedmess(to, ps_list, c.count, c.atoms);
}

// Counts from 1 and sends a single element without changing anything; a number out of range is
// ignored silently.
void pack_nth(t_pack *x, t_qor_int n) {
  if (n < 1 || n > x->count) return;
  const t_atom e = x->elems[n - 1];
  if (e.a_type == A_INT)
    outlet_int(x->out, e.a_w.w_long);
  else if (e.a_type == A_FLOAT)
    outlet_float(x->out, e.a_w.w_float);
  else
    outlet_anything(x->out, e.a_w.w_sym, 0, nullptr);
}

// Appends this object, its class name, the word list and the elements to the binbuf bound to
// _preset, so three elements take six atoms. Does nothing while no binbuf is bound there.
void pack_preset(t_pack *x) {
  static t_symbol *const ps_preset = gensym("_preset");
  static t_symbol *const ps_binbuf = gensym("binbuf");
  t_object *b = ps_preset->s_thing;
  // The magic is tested first, because s_thing may point to something that is not an object and
  // has no class name to ask for.
  if (!b || b->o_magic != QOR_OBJECT_MAGIC || object_classname(b) != ps_binbuf) return;
  t_atom *av = (t_atom *)sysmem_newptr(sizeof(t_atom) * (x->count + 3));
  if (!av) return;
  atom_setobj(av, x);
  atom_setsym(av + 1, object_classname(x));
  atom_setsym(av + 2, ps_list);
  memcpy(av + 3, x->elems, sizeof(t_atom) * x->count);
  binbuf_insert((t_binbuf *)b, nullptr, x->count + 3, av);
  sysmem_freeptr(av);
}

const char *kind_name(const t_atom *e) {
  switch (e->a_type) {
    case A_INT:
      return "int";
    case A_FLOAT:
      return "float";
    case A_SYM:
      return "symbol";
    default:
      return "???";
  }
}

void pack_assist(t_pack *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  if (m == LISTS_ASSIST_OUTLET) {
    builtin_assist(s, "Combined list from Inputs");
  } else if (a >= 0 && a < x->count) {
    if (a == 0)
      builtin_assist(s, "%s to be Element 1 In List, Causes Output", kind_name(x->elems));
    else
      builtin_assist(s, "%s to be Element %ld In List", kind_name(x->elems + a), (long)(a + 1));
  }
}

// Also runs for an object that pack_new gives up on, when either array may be null; the loop
// therefore tests proxies before indexing it.
void pack_free(t_pack *x) {
  if (x->proxies)
    for (t_qor_int i = 1; i < x->count; i++)
      if (x->proxies[i]) proxy_delete(x->proxies[i]);
  sysmem_freeptr(x->proxies);
  sysmem_freeptr(x->elems);
}

void pack_setup() {
  c_new(gensym("pack"), lists_m(pack_free), sizeof(t_pack), 0, 0);
  addbang(lists_m(pack_bang));
  addint(lists_m(pack_int));
  addfloat(lists_m(pack_float));
  addmess(lists_m(pack_symbol), "symbol", A_DEFSYM, 0);
  addmess(lists_m(pack_list), "list", A_GIMME, 0);
  addmess(lists_m(pack_set), "set", A_GIMME, 0);
  addmess(lists_m(pack_anything), "anything", A_GIMME, 0);
  addmess(lists_m(pack_send), "send", A_GIMME, 0);
  addmess(lists_m(pack_nth), "nth", A_INT, 0);
  addmess(lists_m(pack_preset), "preset", 0);
  addmess(lists_m(pack_assist), "assist", A_CANT, 0);
  addmess(lists_m(lists_inletinfo_cold), "inletinfo", A_CANT, 0);
}

// One element from a creation argument.
void element_from_arg(t_atom *e, const t_atom *arg) {
  // The words i and f declare a kind with a zero start value, while other symbols are kept as they
  // are: arguments i f foo 5 give 0, 0.0, foo and 5.
  static t_symbol *const ps_i = gensym("i");
  static t_symbol *const ps_f = gensym("f");
  if (arg->a_type == A_INT)
    atom_setlong(e, arg->a_w.w_long);
  else if (arg->a_type == A_FLOAT)
    atom_setfloat(e, arg->a_w.w_float);
  else if (arg->a_type == A_SYM && arg->a_w.w_sym == ps_i)
    atom_setlong(e, 0);
  else if (arg->a_type == A_SYM && arg->a_w.w_sym == ps_f)
    atom_setfloat(e, 0);
  else if (arg->a_type == A_SYM)
    atom_setsym(e, arg->a_w.w_sym);
  else
    atom_setlong(e, 0);
}

}  // namespace

void *pack_new(t_symbol *s, long argc, t_atom *argv) {
  // A negative count or a missing vector is treated as no arguments, which gives two int elements
  // of 0.
  if (argc < 0 || (argc > 0 && !argv)) argc = 0;
  t_pack *x = (t_pack *)box_obj_new(&s_pack_class, lists_m(pack_setup));
  if (!x) return nullptr;
  x->count = argc ? (t_qor_int)argc : 2;
  x->elems = (t_atom *)sysmem_newptrclear(sizeof(t_atom) * x->count);
  // Both arrays are cleared, so that pack_free can tell proxies that were made from those that
  // were not.
  x->proxies = (void **)sysmem_newptrclear(sizeof(void *) * x->count);
  if (!x->elems || !x->proxies) {
    freeobject(&x->ob);
    return nullptr;
  }
  for (t_qor_int i = 0; i < x->count; i++) {
    if (argc)
      element_from_arg(x->elems + i, argv + i);
    else
      atom_setlong(x->elems + i, 0);
  }
  x->out = outlet_new(x, nullptr);
  // Made from the right inward, so that proxy 1 ends up next to the left inlet; its number is what
  // inlet_of later returns.
  for (t_qor_int i = x->count - 1; i >= 1; i--) x->proxies[i] = proxy_new(x, i, nullptr);
  return x;
}
