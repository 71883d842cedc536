// The match tables of route and select.
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/proxy.h"
#include "core/runtime/sysmem.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"
#include "internals/routing_private.h"

// Builds, frees and describes the tables that route and select share: match atoms, outlets and
// proxy inlets, all indexed from the same count. The init step only allocates the outlet and proxy
// tables; the owner then fills outs itself and calls routing_matches_proxies, and its free method
// ends with routing_matches_free.
bool routing_matches_init(t_routing_matches *t, long argc, const t_atom *argv) {
  t->count = argc ? (t_qor_int)argc : 1;
  t->matches = (t_atom *)sysmem_newptrclear(sizeof(t_atom) * t->count);
  t->outs = (void **)sysmem_newptrclear(sizeof(void *) * (t->count + 1));
  t->proxies = (void **)sysmem_newptrclear(sizeof(void *) * (t->count + 1));
  if (!t->matches || !t->outs || !t->proxies) return false;
  for (t_qor_int i = 0; i < t->count; i++) {
    const t_atom *a = argc ? argv + i : nullptr;
    if (a && (a->a_type == A_INT || a->a_type == A_FLOAT || a->a_type == A_SYM))
      t->matches[i] = *a;
    else
      atom_setlong(t->matches + i, 0);
  }
  return true;
}

void routing_matches_proxies(t_routing_matches *t, void *owner) {
  // Inlet k changes matches[k - 1]; proxies[0] stays null because inlet 0 is the owner's own.
  for (t_qor_int k = t->count; k >= 1; k--) t->proxies[k] = proxy_new(owner, k, nullptr);
}

void routing_matches_free(t_routing_matches *t) {
  // The table may be missing after a failed init, and single entries are null when the owner is
  // freed before its proxies were made.
  if (t->proxies)
    for (t_qor_int k = 1; k <= t->count; k++)
      if (t->proxies[k]) proxy_delete(t->proxies[k]);
  sysmem_freeptr(t->proxies);
  sysmem_freeptr(t->outs);
  sysmem_freeptr(t->matches);
}

void routing_matches_assist(const t_routing_matches *t, const t_routing_assist *texts, t_qor_int m, t_qor_int a,
                            char *s) {
  // Both ends are valid: with 3 matches, outlet 3 is the reject outlet and inlet 3 belongs to
  // matches[2].
  if (a < 0 || a > t->count) return;
  if (m == LISTS_ASSIST_OUTLET) {
    if (a == t->count)
      builtin_assist(s, "%s", texts->reject);
    else
      builtin_assist(s, texts->match_outlet, atom_string(t->matches + a));
  } else if (a == 0) {
    builtin_assist(s, "%s", texts->input);
  } else {
    builtin_assist(s, texts->match_inlet, atom_string(t->matches + a - 1));
  }
}
