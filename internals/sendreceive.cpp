// send and receive: senders and receivers of a named bus.
#include "internals/sendreceive.h"

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/sched.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "internals/builtin_bus.h"
#include "internals/bus_util.h"
#include "internals/operators_support.h"

using qor_bus::as_method;

namespace {

// Connects senders and receivers through a shared through bus found by name. A send holds its bus
// for life and forwards each message to it along with its scheduler and handler; a receive adds
// its outlet to the bus and has no message code of its own. Each through_new is paired with one
// through_detach, and a receive also removes its outlet before it detaches. The classes are built
// on first use, by the init functions that both constructors call.
t_class *s_send_class = nullptr;
t_class *s_receive_class = nullptr;

// ---- send -------------------------------------------------------------------

void send_bang(t_send *x) { through_scheduler_bang(x->s_bus, x->s_sched, x->s_handler, 0); }
void send_int(t_send *x, t_qor_int n) { through_scheduler_int(x->s_bus, x->s_sched, x->s_handler, 0, n); }
void send_float(t_send *x, double f) { through_scheduler_float(x->s_bus, x->s_sched, x->s_handler, 0, f); }
void send_list(t_send *x, t_symbol *s, long argc, t_atom *argv) {
  through_scheduler_list(x->s_bus, x->s_sched, x->s_handler, 0, s, argc, argv);
}
void send_anything(t_send *x, t_symbol *s, long argc, t_atom *argv) {
  through_scheduler_anything(x->s_bus, x->s_sched, x->s_handler, 0, s, argc, argv);
}

// Appends the messages of src to dst, each with its object and class name
// replaced by this send, so that a recall reaches the bus through it.
void preset_copy_as_send(t_send *x, t_binbuf *src, t_binbuf *dst) {
  static t_symbol *const ps_send = gensym("send");
  std::vector<t_atom> message;
  t_qor_int typepos = 0, valuepos = 0;
  t_atom a;
  auto flush = [&]() {
    // Two separators in a row leave no atoms, and such an empty message is skipped.
    if (message.empty()) return;
    atom_setobj(&message[0], x);
    // A message of one atom has no class name to replace.
    if (message.size() > 1) atom_setsym(&message[1], ps_send);
    binbuf_insert(dst, nullptr, (t_qor_int)message.size(), message.data());
    message.clear();
  };
  while (binbuf_getatom(src, &typepos, &valuepos, &a) == 0) {
    if (a.a_type == A_SEMI)
      flush();
    else
      message.push_back(a);
  }
  // The last message may end without a separator, so what was collected is written here.
  flush();
}

void send_preset(t_send *x) {
  static t_symbol *const ps_preset_buffer = gensym("_preset");
  static t_symbol *const ps_preset = gensym("preset");
  t_object *previous = ps_preset_buffer->s_thing;
  t_binbuf *fresh = binbuf_new();
  if (!fresh) return;
  // While the symbol points at fresh, whatever the receivers store through it lands there instead
  // of in the caller's buffer.
  ps_preset_buffer->s_thing = reinterpret_cast<t_object *>(fresh);
  // The receivers must be done when this returns, since the next steps read the buffer and free
  // it.
  through_scheduler_sendit(x->s_bus, x->s_sched, x->s_handler, THROUGH_SENDIT_IMMEDIATE_ONLY, ps_preset, 0,
                           nullptr);
  // Without an outer buffer the receivers still get the message, but what they stored is
  // discarded.
  if (previous) preset_copy_as_send(x, fresh, reinterpret_cast<t_binbuf *>(previous));
  // Put back before fresh is freed, so that the symbol never points at a freed buffer.
  ps_preset_buffer->s_thing = previous;
  object_free(fresh);
}

// Shared by both classes; a double click does nothing.
void bus_dblclick(t_object *) {}

t_qor_int send_checkin(t_send *) { return 0; }

void send_assist(t_send *x, void *, long m, long, char *s) {
  if (m == BUS_ASSIST_INLET) builtin_assist(s, "Message to Send to receive %s", x->s_bus->t_name->s_name);
}

// Gives back the hold on the bus taken in send_new. The bus is never null here, because send_new
// makes no object without one.
void send_free(t_send *x) { through_detach(x->s_bus); }

// ---- receive ----------------------------------------------------------------

void receive_leave(t_receive *x) {
  // A receive without a name, or one that has already left, has nothing to undo.
  if (!x->r_bus) return;
  // The outlet comes off while this object still holds the bus; after the detach the pointer must
  // not be used again.
  through_rm(x->r_bus, x->r_sched, x->r_ob.o_outlet);
  through_detach(x->r_bus);
  // Marks the receive as unconnected, so that a second leave, such as the one in receive_free,
  // does nothing.
  x->r_bus = nullptr;
}

// For a new object with no bus yet. On failure r_bus stays null, and the free that follows has no
// bus to leave.
bool receive_join(t_receive *x, t_symbol *name) {
  t_through *bus = through_new(name);
  if (!bus) return false;
  x->r_bus = bus;
  through_add(bus, x->r_sched, x->r_ob.o_outlet);
  return true;
}

void receive_doset(t_receive *x, t_symbol *, long argc, t_atom *argv) {
  t_symbol *name = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : ps_;
  // The same name again keeps the connection, with no removal and no second hold on the bus.
  if (x->r_bus && x->r_bus->t_name == name) return;
  if (name == ps_) {
    // An empty name disconnects the receive, which then stays silent until another set.
    receive_leave(x);
    return;
  }
  // The new bus is had first, so that a refused name keeps the current one.
  t_through *bus = through_new(name);
  if (!bus) return;
  receive_leave(x);
  x->r_bus = bus;
  through_add(bus, x->r_sched, x->r_ob.o_outlet);
}

void receive_set(t_receive *x, t_symbol *name) {
  t_atom a;
  atom_setsym(&a, name ? name : ps_);
  // The change of bus is deferred instead of being made inside the message that asked for it. A
  // null name is sent on as the empty symbol, which disconnects.
  defer(x, as_method(receive_doset), ps_set, 1, &a);
}

void receive_assist(t_receive *x, void *, long m, long, char *s) {
  const char *name = x->r_bus ? x->r_bus->t_name->s_name : nullptr;
  if (m == BUS_ASSIST_INLET)
    builtin_assist(s, "set Changes Receive Source (currently %s)", name ? name : "not assigned");
  else
    builtin_assist(s, "Message Received from send %s", name ? name : "");
}

void receive_free(t_receive *x) { receive_leave(x); }

void make_send_class() {
  t_class *c = class_new("send", as_method(send_new), as_method(send_free), sizeof(t_send), nullptr, A_SYM, 0);
  // Tells the class where in the struct the obex pointer lies, so the offset must follow the field
  // if the struct changes.
  class_obexoffset_set(c, offsetof(t_send, s_obex));
  class_addmethod(c, as_method(send_bang), "bang", 0);
  class_addmethod(c, as_method(send_int), "int", A_INT, 0);
  class_addmethod(c, as_method(send_float), "float", A_FLOAT, 0);
  class_addmethod(c, as_method(send_list), "list", A_GIMME, 0);
  class_addmethod(c, as_method(send_anything), "anything", A_GIMME, 0);
  class_addmethod(c, as_method(send_preset), "preset", 0);
  class_addmethod(c, as_method(bus_dblclick), "dblclick", A_CANT, 0);
  class_addmethod(c, as_method(send_checkin), "checkin", A_CANT, 0);
  class_addmethod(c, as_method(send_assist), "assist", A_CANT, 0);
  class_register(gensym("box"), c);
  s_send_class = c;
}

void make_receive_class() {
  t_class *c = class_new("receive", as_method(receive_new), as_method(receive_free), sizeof(t_receive), nullptr,
                         A_DEFSYM, 0);
  class_obexoffset_set(c, offsetof(t_receive, r_obex));
  class_addmethod(c, as_method(receive_set), "set", A_DEFSYM, 0);
  class_addmethod(c, as_method(bus_dblclick), "dblclick", A_CANT, 0);
  class_addmethod(c, as_method(receive_assist), "assist", A_CANT, 0);
  class_register(gensym("box"), c);
  s_receive_class = c;
}

}  // namespace

void send_initclass(void) {
  static std::once_flag once;
  // Each send_new passes through here; call_once keeps threads that arrive together from building
  // the class twice.
  std::call_once(once, make_send_class);
}

void receive_initclass(void) {
  static std::once_flag once;
  std::call_once(once, make_receive_class);
}

void *send_new(t_symbol *name) {
  send_initclass();
  // A send has no way to change its bus later, so it is refused without a name.
  if (!name || name == ps_) {
    object_error(qor_bus::box_being_made(), "send: missing name");
    return nullptr;
  }
  t_through *bus = through_new(name);
  if (!bus) return nullptr;
  t_send *x = static_cast<t_send *>(object_alloc(s_send_class));
  if (!x) {
    // No object exists yet whose free method would give the bus back.
    through_detach(bus);
    return nullptr;
  }
  x->s_bus = bus;
  x->s_sched = scheduler_fromobject(&x->s_ob);
  x->s_handler = nullptr;
  // The handler stays null unless the patcher has an entry under this key; it then goes along with
  // each message this send puts on the bus.
  if (t_object *patcher = qor_bus::patcher_of(&x->s_ob)) {
    t_object *device = nullptr;
    if (object_obex_lookup(patcher, gensym("##plugdevice##"), &device) == QOR_ERR_NONE) x->s_handler = device;
  }
  return x;
}

void *receive_new(t_symbol *name) {
  receive_initclass();
  const bool named = name && name != ps_;
  // The box counts its inlets after construction: a named receive has none.
  s_receive_class->c_noinlet = named ? 1 : 0;
  t_receive *x = static_cast<t_receive *>(object_alloc(s_receive_class));
  if (!x) return nullptr;
  sched_purge_set(&x->r_ob);  // a deferred "set" goes with the object
  // Set before anything can fail, because receive_free reads it.
  x->r_bus = nullptr;
  x->r_noname = named ? 0 : 1;
  // The outlet and the scheduler must both be in place before receive_join, which registers them
  // with the bus.
  outlet_new(x, nullptr);
  x->r_sched = scheduler_fromobject(&x->r_ob);
  if (named && !receive_join(x, name)) {
    object_free(x);
    return nullptr;
  }
  return x;
}
