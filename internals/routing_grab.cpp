// grab: a message sent into other objects while their outlets are replaced
// by grab's own, so that their answer leaves grab.
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"
#include "internals/through.h"

namespace {

// Sends whatever message arrives to other objects and has their answers come out of grab's own
// outlets. The bang, int, float, list and anything handlers all reduce their input to a selector
// with atoms and pass it to grab_send, which picks the target: the objects wired to connect, the
// through bus of a name, or the single object bound to a name. Each path hands over first, the
// outlet from which the result outlets start. The choice between connect and name is made once, in
// grab_new.
struct t_grab {
  t_object ob;
  t_qor_int count;  // result outlets
  t_symbol *name;     // null when none
  void *first;        // the leftmost result outlet
  void *connect;      // rightmost outlet of a box made without a name, else null
  t_scheduler *sched;
};

t_messlist *s_grab_class = nullptr;

void grab_send(t_grab *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (!av) ac = 0;
  if (x->connect) {
    outlet_substmess(x->connect, x->first, s, ac, av);
    return;
  }
  if (!x->name) return;
  static t_symbol *const ps_through = gensym("through");
  t_object *thing = x->name->s_thing;
  // A name bound to nothing, or to something without the object magic, drops the message without a
  // report.
  if (!thing || thing->o_magic != QOR_OBJECT_MAGIC) return;
  if (object_classname(thing) == ps_through) {
    // Peers come and go with their receivers: looked up at each send.
    t_through *bus = (t_through *)thing;
    // With no peer for this box's scheduler, the outlet of the bus itself is used.
    t_through *peer = through_findpeer(bus, x->sched);
    outlet_fanmess((peer ? peer : bus)->t_ob.o_outlet, x->first, s, ac, av);
  } else {
    substmess(thing, nullptr, x->first, s, ac, av);
  }
}

void grab_bang(t_grab *x) { grab_send(x, ps_bang, 0, nullptr); }

void grab_int(t_grab *x, t_qor_int n) {
  t_atom a;
  a.a_type = A_INT;
  a.a_w.w_long = n;
  grab_send(x, ps_int, 1, &a);
}

void grab_float(t_grab *x, double f) {
  t_atom a;
  a.a_type = A_FLOAT;
  a.a_w.w_float = (t_qor_float)f;
  grab_send(x, ps_float, 1, &a);
}

void grab_list(t_grab *x, t_symbol *s, t_qor_int ac, t_atom *av) { grab_send(x, ps_list, ac, av); }
void grab_anything(t_grab *x, t_symbol *s, t_qor_int ac, t_atom *av) { grab_send(x, s, ac, av); }

// A null or empty name clears the target. On a box that has connect the name has no effect, since
// grab_send tests connect first.
void grab_set(t_grab *x, t_symbol *name) { x->name = name && name != ps_ ? name : nullptr; }

void grab_assist(t_grab *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  if (m != LISTS_ASSIST_OUTLET)
    builtin_assist(s, "Message to Send to Object");
  else if (x->connect && a == x->count)
    builtin_assist(s, "Connect to Object That Will Receive Message");
  else
    builtin_assist(s, "Result of Remote Message");
}

void grab_setup() {
  c_new(gensym("grab"), nullptr, sizeof(t_grab), 0, 0);
  addbang(lists_m(grab_bang));
  addint(lists_m(grab_int));
  addfloat(lists_m(grab_float));
  addmess(lists_m(grab_list), "list", A_GIMME, 0);
  addmess(lists_m(grab_anything), "anything", A_GIMME, 0);
  addmess(lists_m(grab_set), "set", A_SYM, 0);
  addmess(lists_m(grab_assist), "assist", A_CANT, 0);
}

}  // namespace

void *grab_new(t_qor_int count, t_symbol *name) {
  t_grab *x = (t_grab *)box_obj_new(&s_grab_class, lists_m(grab_setup));
  if (!x) return nullptr;
  x->count = count > 0 ? count : 1;
  x->name = name && name != ps_ ? name : nullptr;
  x->sched = scheduler_fromobject(&x->ob);
  // Made before the result outlets, which puts it rightmost. A named box never assigns connect and
  // so counts on box_obj_new to deliver it as null.
  if (!x->name) x->connect = outlet_new(x, nullptr);
  // Outlets are made from right to left, so the last one assigned to first is the leftmost.
  for (t_qor_int i = 0; i < x->count; i++) x->first = outlet_new(x, nullptr);
  return x;
}
