// Shared between the routing objects.
#pragma once

#include "core/objects/qor_types.h"

// Builds the route class when it is not built yet, so that the class
// registered under "route" is route's even when a messfilt (whose class
// carries the same name) is made first.
void route_class_ensure(void);

// The matches of route and select: one atom per argument, an outlet for each
// with the reject outlet after them, and a proxy inlet for each to change it.
struct t_routing_matches {
  t_qor_int count;
  t_atom *matches;
  void **outs;     // count outlets, then the reject outlet
  void **proxies;  // proxies[k] for inlet k, 1 <= k <= count
};

// Allocates the tables and fills the matches from the arguments (an int,
// float or symbol argument is kept, anything else becomes 0; no arguments
// make one match of 0). False when out of memory; routing_matches_free
// releases what was allocated.
bool routing_matches_init(t_routing_matches *t, long argc, const t_atom *argv);

// Makes the proxies of inlets count down to 1 of the owner.
void routing_matches_proxies(t_routing_matches *t, void *owner);

void routing_matches_free(t_routing_matches *t);

// The outlet that takes what matches nothing.
inline void *routing_matches_reject(const t_routing_matches *t) { return t->outs[t->count]; }

// Assistance texts: the left inlet's, a match's outlet and inlet (each with
// one %s for the match), and the reject outlet's.
struct t_routing_assist {
  const char *input;
  const char *match_outlet;
  const char *match_inlet;
  const char *reject;
};
void routing_matches_assist(const t_routing_matches *t, const t_routing_assist *texts, t_qor_int m, t_qor_int a,
                            char *s);
