// messfilt: messages dispatched by selector to the outlets of up to ten
// names; what matches no name leaves the rightmost outlet.
#include "core/objects/atom.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"
#include "internals/routing_private.h"

namespace {

// Compares the selector of each message with a fixed list of names and sends the message to the
// outlet of every name that is equal, or to the reject outlet when none is. Bang, int, float and
// list count as selectors of their own and pass through whole, while other messages lose their
// selector on a match. The names are read once in symroute_new, and no handler changes them.
#define MESSFILT_MAX 10

// The tables lie inside the object, so the class needs no free method.
struct t_symroute {
  t_object ob;
  t_qor_int count;
  t_symbol *names[MESSFILT_MAX];  // null for an argument that is no symbol
  void *outs[MESSFILT_MAX];
  void *reject;
};

t_messlist *s_symroute_class = nullptr;

// Every name equal to the selector gets the message unchanged, last first.
void whole(t_symroute *x, t_symbol *sel, t_symbol *s, t_qor_int ac, t_atom *av) {
  bool matched = false;
  for (t_qor_int i = x->count - 1; i >= 0; i--) {
    if (x->names[i] != sel) continue;
    matched = true;
    outlet_anything(x->outs[i], s, ac, av);
  }
  if (!matched) outlet_anything(x->reject, s, ac, av);
}

void symroute_bang(t_symroute *x) { whole(x, ps_bang, ps_bang, 0, nullptr); }

void symroute_int(t_symroute *x, t_qor_int n) {
  bool matched = false;
  // Runs from the last name to the first, so with int given twice the right outlet fires before
  // the left one.
  for (t_qor_int i = x->count - 1; i >= 0; i--) {
    if (x->names[i] != ps_int) continue;
    matched = true;
    outlet_int(x->outs[i], n);
  }
  if (!matched) outlet_int(x->reject, n);
}

void symroute_float(t_symroute *x, double f) {
  bool matched = false;
  for (t_qor_int i = x->count - 1; i >= 0; i--) {
    if (x->names[i] != ps_float) continue;
    matched = true;
    outlet_float(x->outs[i], f);
  }
  if (!matched) outlet_float(x->reject, f);
}

void symroute_list(t_symroute *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  bool matched = false;
  for (t_qor_int i = x->count - 1; i >= 0; i--) {
    if (x->names[i] != ps_list) continue;
    matched = true;
    outlet_list(x->outs[i], ps_list, ac, av);
  }
  if (!matched) outlet_list(x->reject, ps_list, ac, av);
}

void symroute_anything(t_symroute *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  // A list that arrives under its selector takes the same path as one from the list handler and
  // keeps all its atoms.
  if (s == ps_list) {
    symroute_list(x, s, ac, av);
    return;
  }
  if (!av) ac = 0;
  bool matched = false;
  for (t_qor_int i = x->count - 1; i >= 0; i--) {
    if (x->names[i] != s) continue;
    matched = true;
    // Only the arguments go out: with the name foo, the message foo 1 2 leaves as 1 2. The reject
    // outlet below gets the selector too.
    lists_outlet_atoms(x->outs[i], ac, av);
  }
  if (!matched) outlet_anything(x->reject, s, ac, av);
}

void symroute_assist(t_symroute *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  if (m != LISTS_ASSIST_OUTLET)
    builtin_assist(s, "Message to be Routed");
  else if (a == x->count)
    builtin_assist(s, "Input Message if Message Doesn\xE2\x80\x99t Match");
  else if (a >= 0 && a < x->count)
    builtin_assist(s, "Message Arguments if Message is %s", x->names[a] ? x->names[a]->s_name : "");
}

void symroute_setup() {
  c_new(gensym("route"), nullptr, sizeof(t_symroute), 0, 0);
  addbang(lists_m(symroute_bang));
  addint(lists_m(symroute_int));
  addfloat(lists_m(symroute_float));
  addmess(lists_m(symroute_list), "list", A_GIMME, 0);
  addmess(lists_m(symroute_anything), "anything", A_GIMME, 0);
  addmess(lists_m(symroute_assist), "assist", A_CANT, 0);
}

}  // namespace

void *symroute_new(t_symbol *s, long argc, t_atom *argv) {
  if (argc < 0 || !argv) argc = 0;
  route_class_ensure();
  t_symroute *x = (t_symroute *)box_obj_new(&s_symroute_class, lists_m(symroute_setup));
  if (!x) return nullptr;
  // Arguments after the tenth are dropped: twelve names make ten match outlets and the reject
  // outlet.
  x->count = argc < MESSFILT_MAX ? (t_qor_int)argc : MESSFILT_MAX;
  // An argument that is no symbol still takes up an outlet, so the positions of the others hold.
  // For foo 3 bar, outs[1] exists but its null name equals no selector.
  for (t_qor_int i = 0; i < x->count; i++) x->names[i] = argv[i].a_type == A_SYM ? argv[i].a_w.w_sym : nullptr;
  // Made first to stand rightmost; the loop then goes down to index 0, the leftmost.
  x->reject = outlet_new(x, nullptr);
  for (t_qor_int i = x->count - 1; i >= 0; i--) x->outs[i] = outlet_new(x, nullptr);
  return x;
}
