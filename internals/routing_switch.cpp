// switch: messages of the one open data inlet passed to the outlet. Opening
// re-points the data inlets; no data passes through a handler of the class.
#include <stdlib.h>

#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"

namespace {

// Connects one of several data inlets to the outlet and points the others at a sink. Numbers at
// the control inlet go through switch_open, which redirects at most two inlets and records the
// open one, so the messages themselves need no handler here. The inlets and the outlet must exist
// before switch_open first runs.
#define SWITCH_MAX 100

struct t_switch {
  t_object ob;
  t_qor_int count;
  void **inlets;     // the data inlets, left to right
  t_qor_int open;  // 0 none, else 1..count
  void *out;
};

t_messlist *s_switch_class = nullptr;

void switch_open(t_switch *x, int64_t n) {
  // The sign is ignored and the size is limited: with 3 inlets, -2 opens inlet 2 and 7 opens inlet
  // 3.
  if (n < 0) n = -n;
  if (n > x->count) n = x->count;
  if (n == x->open) return;
  // The old inlet is closed before the new one opens, so two are never connected at once. Inlets
  // are numbered from 1, hence the index one lower.
  if (x->open) inlet_to(x->inlets[x->open - 1], lists_nowhere());
  x->open = (t_qor_int)n;
  if (n) inlet_to(x->inlets[n - 1], x->out);
}

void switch_int(t_switch *x, t_qor_int n) { switch_open(x, n); }
void switch_float(t_switch *x, double f) { switch_open(x, (t_qor_int)f); }
// The number of the open inlet, or 0, leaves by the same outlet as the data.
void switch_bang(t_switch *x) { outlet_int(x->out, x->open); }

void switch_inletinfo(t_switch *x, void *b, t_qor_int a, char *t) {
  // Inlet 0, the control inlet, is the one that gets marked; the data inlets keep what the caller
  // had set.
  if (t && a == 0) *t = 1;
}

void switch_assist(t_switch *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  if (m == LISTS_ASSIST_OUTLET)
    builtin_assist(s, "Output if Open Input Receives Anything");
  else if (a == 0)
    builtin_assist(s, "0 Turns switch Off, Non-zero Selects Input");
  else
    builtin_assist(s, "Switch Input %d (Currently %s)", (int)a, a == x->open ? "Open" : "Closed");
}

void switch_free(t_switch *x) { sysmem_freeptr(x->inlets); }

void switch_setup() {
  c_new(gensym("switch"), lists_m(switch_free), sizeof(t_switch), 0, 0);
  addbang(lists_m(switch_bang));
  addint(lists_m(switch_int));
  addfloat(lists_m(switch_float));
  addmess(lists_m(switch_assist), "assist", A_CANT, 0);
  addmess(lists_m(switch_inletinfo), "inletinfo", A_CANT, 0);
}

}  // namespace

void *switch_new(t_qor_int count, t_qor_int open) {
  t_switch *x = (t_switch *)box_obj_new(&s_switch_class, lists_m(switch_setup));
  if (!x) return nullptr;
  // Kept between 2 and 100: a count of 0 makes two inlets and 500 makes a hundred.
  x->count = count <= 2 ? 2 : count > SWITCH_MAX ? SWITCH_MAX : count;
  x->inlets = (void **)sysmem_newptrclear(sizeof(void *) * x->count);
  if (!x->inlets) {
    freeobject(&x->ob);
    return nullptr;
  }
  x->out = outlet_new(x, nullptr);
  for (t_qor_int i = x->count - 1; i >= 0; i--) {
    x->inlets[i] = inlet_new(x, nullptr);
    // Each inlet starts closed, which agrees with open being 0.
    inlet_to(x->inlets[i], lists_nowhere());
  }
  // A negative start value opens nothing, whereas a negative number sent later counts by its size.
  // This call relies on open being 0 in the new object.
  switch_open(x, open < 0 ? 0 : open);
  return x;
}
