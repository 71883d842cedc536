// select (also made as sel): a bang out of the first outlet whose value
// matches the input; what matches nothing leaves the rightmost outlet.
#include "core/atom.h"
#include "core/atom_text.h"
#include "core/legacy_install.h"
#include "core/object.h"
#include "core/outlet.h"
#include "core/proxy.h"
#include "core/symbol.h"
#include "core/sysmem.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"

namespace {

struct t_select {
  t_object ob;
  t_atom_long count;
  t_atom *matches;
  void **outs;     // count bang outlets, then the reject outlet
  void **proxies;  // proxies[k] for inlet k, 1 <= k <= count
  char loose;      // a float match also takes numbers of its truncation
};

t_messlist *s_select_class = nullptr;

void *reject(t_select *x) { return x->outs[x->count]; }

t_atom *match_of_inlet(t_select *x) {
  const t_atom_long k = proxy_getinlet(&x->ob);
  return k >= 1 && k <= x->count ? x->matches + k - 1 : nullptr;
}

// The first match that the test accepts bangs its outlet.
template <typename Test>
bool bang_first(t_select *x, Test test) {
  for (t_atom_long i = 0; i < x->count; i++) {
    if (test(x->matches[i])) {
      outlet_bang(x->outs[i]);
      return true;
    }
  }
  return false;
}

void select_int(t_select *x, t_atom_long n) {
  if (proxy_getinlet(&x->ob)) {
    if (t_atom *m = match_of_inlet(x)) atom_setlong(m, n);
    x->loose = 1;
    return;
  }
  const bool loose = x->loose;
  if (!bang_first(x, [=](const t_atom &m) {
        return (m.a_type == A_LONG && m.a_w.w_long == n) ||
               (loose && m.a_type == A_FLOAT && (t_atom_long)m.a_w.w_float == n);
      }))
    outlet_int(reject(x), n);
}

void select_float(t_select *x, double f) {
  if (proxy_getinlet(&x->ob)) {
    if (t_atom *m = match_of_inlet(x)) atom_setfloat(m, f);
    x->loose = 1;
    return;
  }
  const bool loose = x->loose;
  const t_atom_float single = (t_atom_float)f;
  const t_atom_long whole = (t_atom_long)f;
  if (!bang_first(x, [=](const t_atom &m) {
        return (m.a_type == A_LONG && m.a_w.w_long == whole) || (m.a_type == A_FLOAT && m.a_w.w_float == single) ||
               (loose && m.a_type == A_FLOAT && (t_atom_long)m.a_w.w_float == whole);
      }))
    outlet_float(reject(x), f);
}

bool bang_symbol(t_select *x, t_symbol *s) {
  return bang_first(x, [=](const t_atom &m) { return m.a_type == A_SYM && m.a_w.w_sym == s; });
}

void select_symbol(t_select *x, t_symbol *s) {
  if (proxy_getinlet(&x->ob)) {
    if (t_atom *m = match_of_inlet(x)) atom_setsym(m, s);
    return;
  }
  if (!bang_symbol(x, s)) {
    t_atom a;
    atom_setsym(&a, s);
    outlet_anything(reject(x), ps_symbol, 1, &a);
  }
}

void select_bang(t_select *x) { select_symbol(x, ps_bang); }

void select_anything(t_select *x, t_symbol *s, t_atom_long ac, t_atom *av) {
  if (proxy_getinlet(&x->ob)) {
    if (t_atom *m = match_of_inlet(x)) atom_setsym(m, s);
    return;
  }
  if (!bang_symbol(x, s)) outlet_anything(reject(x), s, av ? ac : 0, av);
}

void select_in1(t_select *x, t_atom_long n) { atom_setlong(x->matches, n); }

void select_assist(t_select *x, void *b, t_atom_long m, t_atom_long a, char *s) {
  if (a < 0 || a > x->count) return;
  if (m == LISTS_ASSIST_OUTLET) {
    if (a == x->count)
      lists_assist(s, "Input if Input Doesn't Match");
    else
      lists_assist(s, "bang if Input Matches %s", atom_string(x->matches + a));
  } else if (a == 0) {
    lists_assist(s, "Value to be Tested");
  } else {
    lists_assist(s, "Set Value (%s) to Match", atom_string(x->matches + a - 1));
  }
}

void select_free(t_select *x) {
  if (x->proxies)
    for (t_atom_long k = 1; k <= x->count; k++)
      if (x->proxies[k]) proxy_delete(x->proxies[k]);
  sysmem_freeptr(x->proxies);
  sysmem_freeptr(x->outs);
  sysmem_freeptr(x->matches);
}

void select_setup() {
  c_new(gensym("select"), lists_m(select_free), sizeof(t_select), 0, 0);
  addbang(lists_m(select_bang));
  addint(lists_m(select_int));
  addfloat(lists_m(select_float));
  addmess(lists_m(select_symbol), "symbol", A_DEFSYM, 0);
  addmess(lists_m(select_anything), "anything", A_GIMME, 0);
  addmess(lists_m(select_in1), "in1", A_LONG, 0);
  addmess(lists_m(select_assist), "assist", A_CANT, 0);
  addmess(lists_m(lists_inletinfo_cold), "inletinfo", A_CANT, 0);
}

}  // namespace

void *select_new(t_symbol *s, long argc, t_atom *argv) {
  if (argc < 0 || (argc > 0 && !argv)) argc = 0;
  t_select *x = (t_select *)box_obj_new(&s_select_class, lists_m(select_setup));
  if (!x) return nullptr;
  x->count = argc ? (t_atom_long)argc : 1;
  x->loose = argc ? 0 : 1;
  x->matches = (t_atom *)sysmem_newptrclear(sizeof(t_atom) * x->count);
  x->outs = (void **)sysmem_newptrclear(sizeof(void *) * (x->count + 1));
  x->proxies = (void **)sysmem_newptrclear(sizeof(void *) * (x->count + 1));
  if (!x->matches || !x->outs || !x->proxies) {
    freeobject(&x->ob);
    return nullptr;
  }
  for (t_atom_long i = 0; i < x->count; i++) {
    const t_atom *a = argc ? argv + i : nullptr;
    if (a && (a->a_type == A_LONG || a->a_type == A_FLOAT || a->a_type == A_SYM))
      x->matches[i] = *a;
    else
      atom_setlong(x->matches + i, 0);
  }
  x->outs[x->count] = outlet_new(x, nullptr);
  for (t_atom_long i = x->count - 1; i >= 0; i--) x->outs[i] = bangout(x);
  for (t_atom_long k = x->count; k >= 1; k--) x->proxies[k] = proxy_new(x, k, nullptr);
  return x;
}
