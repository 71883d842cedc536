// unpack: a list split into one outlet per element, sent right to left.
#include "core/objects/atom.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"

namespace {

// Stores one atom per outlet and sends it in the form that outlet was made for. A list or other
// message is copied, then spread over the elements from the last index down to 0, each atom being
// stored and sent at once; a single int or float goes to element 0 alone. A bang sends the stored
// atoms again in the same order. The kinds and starting values come from the creation arguments.
struct t_unpack_elem {
  t_atom stored;  // what the element last received (A_NOTHING before)
  short kind;     // A_INT, A_FLOAT, or A_SYM for an element that passes symbols only
  void *out;
};

struct t_unpack {
  t_object ob;
  t_qor_int count;
  t_unpack_elem *elems;
};

t_messlist *s_unpack_class = nullptr;

// Converts at send time, so the stored atom keeps the type it came with. A stored float 3.7 leaves
// an int element as 3, a symbol leaves a number element as 0, and a symbol element stays silent
// for numbers.
void send_stored(t_unpack_elem *e) {
  const t_atom *a = &e->stored;
  if (e->kind == A_INT) {
    outlet_int(e->out, a->a_type == A_INT ? a->a_w.w_long : a->a_type == A_FLOAT ? (t_qor_int)a->a_w.w_float : 0);
  } else if (e->kind == A_FLOAT) {
    outlet_float(e->out, a->a_type == A_FLOAT ? a->a_w.w_float : a->a_type == A_INT ? (double)a->a_w.w_long : 0.0);
  } else if (a->a_type == A_SYM && a->a_w.w_sym) {
    outlet_anything(e->out, a->a_w.w_sym, 0, nullptr);
  }
}

void unpack_element(t_unpack *x, t_qor_int i, const t_atom *a) {
  t_unpack_elem *e = x->elems + i;
  e->stored = *a;
  send_stored(e);
}

void unpack_list(t_unpack *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (!av) ac = 0;
  // Sending can run code that changes av, so the loop reads a copy. With three elements and the
  // list 5 6, element 1 sends 6, then element 0 sends 5; element 2 keeps its old atom and is
  // silent.
  lists_atom_copy c(ac < x->count ? ac : x->count, av);
  for (t_qor_int i = c.count - 1; i >= 0; i--) unpack_element(x, i, c.atoms + i);
}

void unpack_anything(t_unpack *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (s == ps_list) {
    unpack_list(x, s, ac, av);
    return;
  }
  if (!av) ac = 0;
  // The selector takes element 0, which leaves count - 1 places for arguments: foo 1 2 into three
  // elements sends 2, then 1, then foo.
  lists_atom_copy c(ac < x->count - 1 ? ac : x->count - 1, av);
  for (t_qor_int i = c.count; i >= 1; i--) unpack_element(x, i, c.atoms + i - 1);
  t_atom sel;
  atom_setsym(&sel, s);
  unpack_element(x, 0, &sel);
}

void unpack_int(t_unpack *x, t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  unpack_element(x, 0, &a);
}

void unpack_float(t_unpack *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  unpack_element(x, 0, &a);
}

void unpack_bang(t_unpack *x) {
  for (t_qor_int i = x->count - 1; i >= 0; i--) send_stored(x->elems + i);
}

void unpack_assist(t_unpack *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  if (m == LISTS_ASSIST_OUTLET)
    builtin_assist(s, "Element %ld of List", (long)(a + 1));
  else
    builtin_assist(s, "List to be Unpacked");
}

void unpack_free(t_unpack *x) { sysmem_freeptr(x->elems); }

void unpack_setup() {
  c_new(gensym("unpack"), lists_m(unpack_free), sizeof(t_unpack), 0, 0);
  addbang(lists_m(unpack_bang));
  addint(lists_m(unpack_int));
  addfloat(lists_m(unpack_float));
  addmess(lists_m(unpack_list), "list", A_GIMME, 0);
  addmess(lists_m(unpack_anything), "anything", A_GIMME, 0);
  addmess(lists_m(unpack_assist), "assist", A_CANT, 0);
}

void element_from_arg(t_unpack_elem *e, const t_atom *arg) {
  static t_symbol *const ps_i = gensym("i");
  static t_symbol *const ps_f = gensym("f");
  if (!arg || arg->a_type == A_INT) {
    e->kind = A_INT;
    atom_setlong(&e->stored, arg ? arg->a_w.w_long : 0);
  } else if (arg->a_type == A_FLOAT) {
    e->kind = A_FLOAT;
    atom_setfloat(&e->stored, arg->a_w.w_float);
  } else if (arg->a_type == A_SYM && arg->a_w.w_sym == ps_i) {
    e->kind = A_INT;
    atom_setlong(&e->stored, 0);
  } else if (arg->a_type == A_SYM && arg->a_w.w_sym == ps_f) {
    e->kind = A_FLOAT;
    atom_setfloat(&e->stored, 0);
  } else {
    e->kind = A_SYM;
    // With nothing stored, a bang passes over this element until a symbol arrives.
    e->stored.a_type = A_NOTHING;
  }
}

}  // namespace

void *unpack_new(t_symbol *s, long argc, t_atom *argv) {
  if (argc < 0 || (argc > 0 && !argv)) argc = 0;
  t_unpack *x = (t_unpack *)box_obj_new(&s_unpack_class, lists_m(unpack_setup));
  if (!x) return nullptr;
  // Without arguments there are two int elements, both starting at 0.
  x->count = argc ? (t_qor_int)argc : 2;
  x->elems = (t_unpack_elem *)sysmem_newptrclear(sizeof(t_unpack_elem) * x->count);
  if (!x->elems) {
    freeobject(&x->ob);
    return nullptr;
  }
  for (t_qor_int i = x->count - 1; i >= 0; i--) {
    t_unpack_elem *e = x->elems + i;
    element_from_arg(e, argc ? argv + i : nullptr);
    e->out = outlet_new(x, e->kind == A_INT ? "int" : e->kind == A_FLOAT ? "float" : nullptr);
  }
  return x;
}
