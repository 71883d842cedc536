// select (also made as sel): a bang out of the first outlet whose value
// matches the input; what matches nothing leaves the rightmost outlet.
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

// Tests each input against a table of matches and bangs the outlet of the first one that accepts
// it; input that none accepts leaves the reject outlet. The handlers differ in the test they give
// to bang_first, which does the search and the output. Input at a right inlet replaces a match,
// and a number arriving there also turns on loose for the whole object. Nothing here turns loose
// off again.
struct t_select {
  t_object ob;
  t_routing_matches t;
  char loose;      // a float match also takes numbers of its truncation
};

t_messlist *s_select_class = nullptr;

void *reject(t_select *x) { return routing_matches_reject(&x->t); }

// Null for the left inlet and for a number beyond the table, so callers test the result before
// they write.
t_atom *match_of_inlet(t_select *x) {
  const t_qor_int k = proxy_getinlet(&x->ob);
  return k >= 1 && k <= x->t.count ? x->t.matches + k - 1 : nullptr;
}

// The first match that the test accepts bangs its outlet.
template <typename Test>
bool bang_first(t_select *x, Test test) {
  // The search ends at the first hit, so of two equal matches the left one alone bangs.
  for (t_qor_int i = 0; i < x->t.count; i++) {
    if (test(x->t.matches[i])) {
      outlet_bang(x->t.outs[i]);
      return true;
    }
  }
  return false;
}

void select_int(t_select *x, t_qor_int n) {
  if (proxy_getinlet(&x->ob)) {
    if (t_atom *m = match_of_inlet(x)) atom_setlong(m, n);
    x->loose = 1;
    return;
  }
  const bool loose = x->loose;
  if (!bang_first(x, [=](const t_atom &m) {
        // With loose on, the match 2.5 truncates to 2 and accepts the int 2; with it off, that int
        // is rejected.
        return (m.a_type == A_INT && m.a_w.w_long == n) ||
               (loose && m.a_type == A_FLOAT && (t_qor_int)m.a_w.w_float == n);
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
  const t_qor_float single = (t_qor_float)f;
  // Int matches see the truncated input whether loose is on or not: 5.7 hits the int match 5.
  // Float matches compare in single precision, and by truncation as well when loose is on.
  const t_qor_int whole = (t_qor_int)f;
  if (!bang_first(x, [=](const t_atom &m) {
        return (m.a_type == A_INT && m.a_w.w_long == whole) || (m.a_type == A_FLOAT && m.a_w.w_float == single) ||
               (loose && m.a_type == A_FLOAT && (t_qor_int)m.a_w.w_float == whole);
      }))
    outlet_float(reject(x), f);
}

bool bang_symbol(t_select *x, t_symbol *s) {
  return bang_first(x, [=](const t_atom &m) { return m.a_type == A_SYM && m.a_w.w_sym == s; });
}

void select_symbol(t_select *x, t_symbol *s) {
  if (proxy_getinlet(&x->ob)) {
    if (t_atom *m = match_of_inlet(x)) atom_setsym(m, s);
    // Unlike a number, a symbol stored as a match leaves loose as it was.
    return;
  }
  if (!bang_symbol(x, s)) {
    t_atom a;
    atom_setsym(&a, s);
    outlet_anything(reject(x), ps_symbol, 1, &a);
  }
}

// A bang is tested as the symbol bang, so a match with that name accepts it.
void select_bang(t_select *x) { select_symbol(x, ps_bang); }

void select_anything(t_select *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (proxy_getinlet(&x->ob)) {
    if (t_atom *m = match_of_inlet(x)) atom_setsym(m, s);
    return;
  }
  // The selector decides alone; the arguments play no part in the test and go out only with a
  // rejected message.
  if (!bang_symbol(x, s)) outlet_anything(reject(x), s, av ? ac : 0, av);
}

// Writes the first match without asking for the inlet and without touching loose. The table has at
// least one entry, so the write stays in range.
void select_in1(t_select *x, t_qor_int n) { atom_setlong(x->t.matches, n); }

void select_assist(t_select *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  static const t_routing_assist texts = {
      "Value to be Tested", "bang if Input Matches %s", "Set Value (%s) to Match", "Input if Input Doesn't Match"};
  routing_matches_assist(&x->t, &texts, m, a, s);
}

void select_free(t_select *x) { routing_matches_free(&x->t); }

void select_setup() {
  c_new(gensym("select"), lists_m(select_free), sizeof(t_select), 0, 0);
  addbang(lists_m(select_bang));
  addint(lists_m(select_int));
  addfloat(lists_m(select_float));
  addmess(lists_m(select_symbol), "symbol", A_DEFSYM, 0);
  addmess(lists_m(select_anything), "anything", A_GIMME, 0);
  addmess(lists_m(select_in1), "in1", A_INT, 0);
  addmess(lists_m(select_assist), "assist", A_CANT, 0);
  addmess(lists_m(lists_inletinfo_cold), "inletinfo", A_CANT, 0);
}

}  // namespace

void *select_new(t_symbol *s, long argc, t_atom *argv) {
  if (argc < 0 || (argc > 0 && !argv)) argc = 0;
  t_select *x = (t_select *)box_obj_new(&s_select_class, lists_m(select_setup));
  if (!x) return nullptr;
  // Without arguments the single match is 0 and the comparison is loose from the start.
  x->loose = argc ? 0 : 1;
  if (!routing_matches_init(&x->t, argc, argv)) {
    freeobject(&x->ob);
    return nullptr;
  }
  // The reject outlet comes first to stand rightmost. It is a general outlet because it repeats
  // the input, while the match outlets send nothing but bangs.
  x->t.outs[x->t.count] = outlet_new(x, nullptr);
  for (t_qor_int i = x->t.count - 1; i >= 0; i--) x->t.outs[i] = bangout(x);
  routing_matches_proxies(&x->t, x);
  return x;
}
