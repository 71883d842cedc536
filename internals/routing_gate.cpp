// gate: messages of the right inlet passed to the one open outlet. Opening
// re-points the right inlet; no data passes through a handler of the class.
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

#define GATE_MAX 100

struct t_gate {
  t_object ob;
  t_qor_int count;
  void **outs;
  t_qor_int open;  // 0 closed, else 1..count
  void *data;        // the right inlet
};

t_messlist *s_gate_class = nullptr;

// With four outlets, 7 opens outlet 4, -3 opens outlet 1 and 0 closes the gate.
void gate_open(t_gate *x, t_qor_int n) {
  if (n < 0) n = 1;
  if (n > x->count) n = x->count;
  x->open = n;
  // Outlets are counted from 1 but stored from 0. A closed gate points the inlet at lists_nowhere,
  // so its messages reach no outlet.
  inlet_to(x->data, n ? x->outs[n - 1] : lists_nowhere());
}

void gate_int(t_gate *x, t_qor_int n) { gate_open(x, n); }
void gate_float(t_gate *x, double f) { gate_open(x, (t_qor_int)f); }
// Reports through the leftmost outlet, whichever one is open, and sends 0 when the gate is closed.
void gate_bang(t_gate *x) { outlet_int(x->outs[0], x->open); }

void gate_inletinfo(t_gate *x, void *b, t_qor_int a, char *t) {
  // Marks the left inlet as cold, since a number there sets the gate without causing output.
  if (t && a == 0) *t = 1;
}

void gate_assist(t_gate *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  if (m == LISTS_ASSIST_OUTLET)
    builtin_assist(s, "Gate Output %d (Currently %s)", (int)(a + 1), a + 1 == x->open ? "Open" : "Closed");
  else if (a == 0)
    builtin_assist(s, " 0 Closes gate, Non-zero Opens Gate Outlet");
  else
    builtin_assist(s, " Incoming Gated Messages");
}

// Frees the array alone; the outlets in it belong to the object.
void gate_free(t_gate *x) { sysmem_freeptr(x->outs); }

void gate_setup() {
  c_new(gensym("gate"), lists_m(gate_free), sizeof(t_gate), 0, 0);
  addbang(lists_m(gate_bang));
  addint(lists_m(gate_int));
  addfloat(lists_m(gate_float));
  addmess(lists_m(gate_assist), "assist", A_CANT, 0);
  addmess(lists_m(gate_inletinfo), "inletinfo", A_CANT, 0);
}

}  // namespace

void *gate_new(t_qor_int count, t_qor_int open) {
  t_gate *x = (t_gate *)box_obj_new(&s_gate_class, lists_m(gate_setup));
  if (!x) return nullptr;
  // Kept within 1 to 100, so 0 gives one outlet and 250 gives 100. gate_bang relies on there being
  // at least one.
  x->count = count <= 1 ? 1 : count > GATE_MAX ? GATE_MAX : count;
  x->outs = (void **)sysmem_newptrclear(sizeof(void *) * x->count);
  if (!x->outs) {
    freeobject(&x->ob);
    return nullptr;
  }
  // Made from right to left, so that outs[0] is the leftmost outlet.
  for (t_qor_int i = x->count - 1; i >= 0; i--) x->outs[i] = outlet_new(x, nullptr);
  x->data = inlet_new(x, nullptr);
  // Needs the outlets and the inlet made above. A negative argument leaves the gate closed here,
  // whereas a negative number arriving later opens outlet 1.
  gate_open(x, open < 0 ? 0 : open);
  return x;
}
