// route (also made as routepass): messages dispatched by their first element
// or selector; what matches nothing leaves the rightmost outlet.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/proxy.h"
#include "core/objects/symbol.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"
#include "internals/routing_private.h"

namespace {

// Tests each input against a table of matches and sends it out of the outlet of every match that
// accepts it, left to right, or out of the reject outlet when none does. Input at a right inlet is
// not routed but replaces the match of that inlet, which is why the handlers ask proxy_getinlet
// first. Without pass, a matched element or selector is removed from what goes out; with pass the
// message stays whole. The same class serves both behaviours, and the name used to make the object
// sets pass.
struct t_route {
  t_object ob;
  t_routing_matches t;
  char pass;
};

t_messlist *s_route_class = nullptr;

void *reject(t_route *x) { return routing_matches_reject(&x->t); }

// A match of a list's first element; numbers compare across int and float
// in single precision.
bool matchatom(const t_atom *m, const t_atom *a) {
  static t_symbol *const ps_list_ = gensym("list");
  switch (m->a_type) {
    case A_INT:
      // Two ints compare exactly, but a mixed pair is rounded first: the match 16777217 accepts
      // the float 16777216.0, because it becomes that value in single precision.
      return (a->a_type == A_INT && a->a_w.w_long == m->a_w.w_long) ||
             (a->a_type == A_FLOAT && a->a_w.w_float == (t_qor_float)m->a_w.w_long);
    case A_FLOAT:
      return (a->a_type == A_FLOAT && a->a_w.w_float == m->a_w.w_float) ||
             (a->a_type == A_INT && (t_qor_float)a->a_w.w_long == m->a_w.w_float);
    case A_SYM:
      if (a->a_type == A_SYM) return a->a_w.w_sym == m->a_w.w_sym;
      // The symbol list as a match takes every list that starts with a number, whatever the number
      // is.
      return m->a_w.w_sym == ps_list_ && (a->a_type == A_INT || a->a_type == A_FLOAT);
    default:
      return false;
  }
}

void route_int(t_route *x, t_qor_int n) {
  if (proxy_getinlet(&x->ob)) {
    // Inlet numbers start at 1 and matches at 0, so inlet 2 changes matches[1].
    atom_setlong(x->t.matches + proxy_getinlet(&x->ob) - 1, n);
    return;
  }
  bool matched = false;
  for (t_qor_int i = 0; i < x->t.count; i++) {
    const t_atom *m = x->t.matches + i;
    // A plain int is not compared with float matches, unlike the first element of a list. The int
    // 3 misses a match of 3.0, while the list 3 4 hits it.
    if (m->a_type == A_INT && m->a_w.w_long == n) {
      matched = true;
      if (x->pass)
        outlet_int(x->t.outs[i], n);
      else
        outlet_bang(x->t.outs[i]);
    } else if (m->a_type == A_SYM && m->a_w.w_sym == ps_int) {
      // The type name as a match passes the number itself, even when pass is off.
      matched = true;
      outlet_int(x->t.outs[i], n);
    }
  }
  if (!matched) outlet_int(reject(x), n);
}

void route_float(t_route *x, double f) {
  if (proxy_getinlet(&x->ob)) {
    atom_setfloat(x->t.matches + proxy_getinlet(&x->ob) - 1, f);
    return;
  }
  // Matches hold single precision, so the input is rounded for the comparison; the outlets still
  // get f as it came.
  const t_qor_float single = (t_qor_float)f;
  bool matched = false;
  for (t_qor_int i = 0; i < x->t.count; i++) {
    const t_atom *m = x->t.matches + i;
    if (m->a_type == A_FLOAT && m->a_w.w_float == single) {
      matched = true;
      if (x->pass)
        outlet_float(x->t.outs[i], f);
      else
        outlet_bang(x->t.outs[i]);
    } else if (m->a_type == A_SYM && m->a_w.w_sym == ps_float) {
      matched = true;
      outlet_float(x->t.outs[i], f);
    }
  }
  if (!matched) outlet_float(reject(x), f);
}

void route_list(t_route *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  static t_symbol *const ps_list_ = gensym("list");
  // An empty list neither reaches an outlet nor changes a match.
  if (ac <= 0 || !av) return;
  if (const t_qor_int k = proxy_getinlet(&x->ob)) {
    // Only the first atom becomes the new match. An atom of another type leaves the old match in
    // place.
    if (av[0].a_type == A_INT || av[0].a_type == A_FLOAT || av[0].a_type == A_SYM) x->t.matches[k - 1] = av[0];
    return;
  }
  bool matched = false;
  for (t_qor_int i = 0; i < x->t.count; i++) {
    const t_atom *m = x->t.matches + i;
    if (!matchatom(m, av)) continue;
    matched = true;
    // A match on the word list did not pick out one element, so nothing is cut from the front.
    if (x->pass || (m->a_type == A_SYM && m->a_w.w_sym == ps_list_))
      outlet_list(x->t.outs[i], ps_list, ac, av);
    else if (ac == 1)
      outlet_bang(x->t.outs[i]);
    else
      lists_outlet_atoms(x->t.outs[i], ac - 1, av + 1);
  }
  if (!matched) outlet_list(reject(x), ps_list, ac, av);
}

void route_anything(t_route *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (s == ps_list) {
    route_list(x, s, ac, av);
    return;
  }
  if (!av) ac = 0;
  if (const t_qor_int k = proxy_getinlet(&x->ob)) {
    // The selector alone becomes the match and its arguments are ignored. A bang at a right inlet
    // comes here too and sets the match to the symbol bang.
    atom_setsym(x->t.matches + k - 1, s);
    return;
  }
  bool matched = false;
  for (t_qor_int i = 0; i < x->t.count; i++) {
    const t_atom *m = x->t.matches + i;
    if (m->a_type != A_SYM || m->a_w.w_sym != s) continue;
    matched = true;
    if (x->pass)
      outlet_anything(x->t.outs[i], s, ac, av);
    else
      lists_outlet_atoms(x->t.outs[i], ac, av);
  }
  if (!matched) outlet_anything(reject(x), s, ac, av);
}

void route_bang(t_route *x) { route_anything(x, ps_bang, 0, nullptr); }

void route_helpname(t_route *x, char *dst) {
  if (dst) strcpy(dst, x->pass ? "routepass" : "route");
}

void route_assist(t_route *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  static const t_routing_assist texts = {
      "Number or list to be Routed", "Outputs if Input Matches %s", "Change Selector for Match %s",
      "Input if Input Doesn't Match"};
  routing_matches_assist(&x->t, &texts, m, a, s);
}

void route_free(t_route *x) { routing_matches_free(&x->t); }

void route_setup() {
  c_new(gensym("route"), lists_m(route_free), sizeof(t_route), 0, 0);
  addbang(lists_m(route_bang));
  addint(lists_m(route_int));
  addfloat(lists_m(route_float));
  addmess(lists_m(route_list), "list", A_GIMME, 0);
  addmess(lists_m(route_anything), "anything", A_GIMME, 0);
  addmess(lists_m(route_helpname), "helpname", A_CANT, 0);
  addmess(lists_m(route_assist), "assist", A_CANT, 0);
}

}  // namespace

void *route_new(t_symbol *s, long argc, t_atom *argv) {
  if (argc < 0 || (argc > 0 && !argv)) argc = 0;
  t_route *x = (t_route *)box_obj_new(&s_route_class, lists_m(route_setup));
  if (!x) return nullptr;
  x->pass = s == gensym("routepass");
  if (!routing_matches_init(&x->t, argc, argv)) {
    // Freeing the object runs route_free, which releases whichever tables were allocated.
    freeobject(&x->ob);
    return nullptr;
  }
  // Starts at index count, the reject outlet, so that it stands rightmost and outs[0] leftmost.
  for (t_qor_int i = x->t.count; i >= 0; i--) x->t.outs[i] = outlet_new(x, nullptr);
  routing_matches_proxies(&x->t, x);
  return x;
}

void route_class_ensure(void) {
  if (s_route_class) return;
  // The object is made just for its side effect of building the class. Its tables were never set
  // up, so route_free depends on box_obj_new having left their pointers null.
  if (t_object *x = (t_object *)box_obj_new(&s_route_class, lists_m(route_setup))) freeobject(x);
}
