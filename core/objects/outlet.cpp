// Outlet records: making and removing them, queries, connecting and
// disconnecting with the connection check, monitors and debug printing.
#include "core/objects/method_cast_private.h"
#include "core/objects/dispatch.h"
#include "core/objects/outlet.h"

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet_private.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"

using namespace qor_outlet;

namespace {

using qor_method::as_method;

// Keeps the outlets of an object and the links that lead out of them. Outlets hang from the
// owner's o_outlet through next, and each has a list of links in connections, with the destination
// in target. A link to an inlet is also recorded in the inlet's incoming list, so outlet_add and
// outlet_rm change both sides, within a run_region. outlet_delete first has the patcher drop its
// lines and then frees the outlet; outlet_free, the free method of the class, removes the links
// still left and takes the outlet off its owner's list.
const char *name_of(const t_symbol *s) { return s ? s->s_name : "(null)"; }

// Tells whether o_outlet of x may be used. Outlets are themselves of a tiny class, so an outlet
// cannot own outlets.
bool has_lists(const t_object *x) {
  const t_class *c = valid(x) ? object_class((void *)x) : nullptr;
  return c && !c->c_tiny;
}

// A null owner is allowed and gives an outlet that is in no list. Putting the outlet into the
// owner's list is left to the caller, which chooses the end.
t_outlet *make_outlet(t_object *owner, t_symbol *type) {
  if (owner && !has_lists(owner)) {
    error("outlet: %s: object has no outlets", object_classname(owner)->s_name);
    return nullptr;
  }
  t_outlet *x = (t_outlet *)object_alloc(outlet_class());
  if (!x) return nullptr;
  x->owner = owner;
  x->type = type;
  return x;
}

// Searches from the head, where outlet_add puts new links, so of two links to one destination the
// newer is found.
t_dll *find_link(const t_outlet *x, const void *dest) {
  for (t_dll *l = x->connections; l; l = l->next)
    if (l->target == dest) return l;
  return nullptr;
}

// Connecting and disconnecting hold the run region of the owner's scheduler.
struct run_region {
  // Kept from the constructor, so that the region left is the very one that was entered.
  t_critical region;
  explicit run_region(const t_outlet *x) : region(scheduler_fromobject(x->owner)->s_runcrit) {
    critical_enter(region);
  }
  ~run_region() { critical_exit(region); }
};

// The class name a refusal reports for a destination: an inlet's owner's.
const char *dest_class_name(void *dest) {
  t_object *o = is_inlet(dest) ? ((t_inlet *)dest)->owner : (t_object *)dest;
  return valid(o) ? object_classname(o)->s_name : "(null)";
}

// The connection check. With report off (outlet_canadd) an existing link
// refuses; with it on (outlet_add) it is warned about and the check goes on,
// so that a second link to the same destination can be made.
bool connection_check(t_outlet *x, void *dest, bool report) {
  static t_symbol *const ps_checkin = gensym("checkin");
  if (!valid(dest)) return false;
  if (find_link(x, dest)) {
    if (!report) return false;
    object_warn(dest, "outlet_add: already in table");
  }
  // An outlet without a type takes any valid destination, and checkin is not asked.
  if (!x->type) return true;
  t_object *d = (t_object *)dest;
  if (method checkin = zgetfn(d, ps_checkin)) {
    // Zero from checkin means accepted. Its answer is final: the test of the destination's methods
    // below is not reached.
    if (!(t_qor_int)(intptr_t)dispatch_call(checkin, (void *)d, x->type)) return true;
    if (report) {
      object_error(x->owner, "can't connect (%s) to (%s)",
                   x->owner ? object_classname(x->owner)->s_name : "(null)", dest_class_name(dest));
      object_error(x->owner, "(doesn't match \"%s\")", name_of(x->type));
    }
    return false;
  }
  if (zgetfn(d, x->type) || zgetfn(d, ps_anything)) return true;
  // Numbers and lists may be converted: a float outlet may go to an object that has only an int
  // method, while a bang outlet to that object is refused.
  return (x->type == ps_list || x->type == ps_float || x->type == ps_int) &&
         (zgetfn(d, ps_int) || zgetfn(d, ps_float));
}

// True when the inlet already records a link from the outlet.
bool inlet_records(const t_inlet *in, const t_outlet *x) {
  // Two links from one outlet leave two records with the same fn, so this shows only that there is
  // at least one.
  for (t_dll *r = in->incoming; r; r = r->next)
    if (r->fn == (method)(void *)x) return true;  // the outlet, not a function
  return false;
}

// Removes a link from the list whose head is *head and frees it.
void unlink_free(t_dll **head, t_dll *l) {
  // The head moves on before the free, since l->next cannot be read afterwards. For a link further
  // down, its neighbours are left to object_free.
  if (*head == l) *head = l->next;
  object_free(l);
}

}  // namespace

// ---- The class -------------------------------------------------------------

t_class *qor_outlet::outlet_class() {
  // Made once, on the first call, which also covers calls from several threads at the same time.
  static t_class *const c = [] {
    t_class *k = class_new("outlet", nullptr, as_method(outlet_free), sizeof(t_outlet), nullptr, 0);
    if (!k) return k;
    // This is what makes has_lists refuse an outlet.
    k->c_tiny = 1;
    k->c_flags |= QOR_CLASS_NOATTRS;
    // What reaches an outlet is sent out of it.
    class_addmethod(k, as_method(outlet_bang), "bang", 0);
    class_addmethod(k, as_method(outlet_int), "int", A_INT, 0);
    class_addmethod(k, as_method(outlet_float), "float", A_FLOAT, 0);
    class_addmethod(k, as_method(outlet_list), "list", A_GIMME, 0);
    class_addmethod(k, as_method(outlet_anything), "anything", A_GIMME, 0);
    // Registered apart from the "box" classes, so the name cannot be mistaken for that of a box.
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

t_class *outlet_getclass(void) { return outlet_class(); }

// ---- Making and removing ---------------------------------------------------

void *outlet_new(void *xv, const char *s) {
  t_object *x = (t_object *)xv;
  t_outlet *o = make_outlet(x, s ? gensym(s) : nullptr);
  if (!o) return nullptr;
  if (x) {
    // New outlets go to the front, so they are made from last to first: after intout and then
    // bangout, outlet_nth(x, 0) is the bang outlet.
    o->next = (t_outlet *)x->o_outlet;
    x->o_outlet = (struct outlet *)o;
  }
  return o;
}

void *bangout(void *x) { return outlet_new(x, "bang"); }
void *intout(void *x) { return outlet_new(x, "int"); }
void *floatout(void *x) { return outlet_new(x, "float"); }
void *listout(void *x) { return outlet_new(x, "list"); }

void *outlet_append(void *xv, t_symbol *, t_symbol *type) {
  t_object *x = (t_object *)xv;
  t_outlet *o = make_outlet(x, type);
  if (!o || !x) return o;
  // Walks the pointers rather than the outlets, so an empty list needs no case of its own. Added
  // at the end, the outlet leaves the ordinals of the others as they were.
  t_outlet **tail = (t_outlet **)&x->o_outlet;
  while (*tail) tail = &(*tail)->next;
  *tail = o;
  return o;
}

// Only the flag changes; the links stay and need not be made again.
void outlet_enable(void *o, t_qor_int enable) {
  t_outlet *x = (t_outlet *)o;
  if (!is_outlet(x)) return;
  if (enable)
    x->flags &= ~OUTLET_FLAG_DISABLED;
  else
    x->flags |= OUTLET_FLAG_DISABLED;
}

void outlet_free(t_outlet *x) {
  // The head is read afresh each time because outlet_rm frees it. As find_link searches from the
  // head, the link it removes is l itself.
  while (t_dll *l = x->connections) {
    outlet_rm(x, l->target);
    if (x->connections == l) unlink_free(&x->connections, l);  // inconsistent: drop it alone
  }
  t_object *owner = x->owner;
  // An outlet without an owner, or whose owner is no longer valid, has no list to be taken from.
  if (!valid(owner)) return;
  for (t_outlet **p = (t_outlet **)&owner->o_outlet; *p; p = &(*p)->next) {
    if (*p == x) {
      *p = x->next;
      return;
    }
  }
  bug("outlet: %s: didn't find it", object_classname(owner)->s_name);
}

void outlet_delete(void *o) {
  static t_symbol *const ps_freelines = gensym("freelinesconnectedto");
  t_outlet *x = (t_outlet *)o;
  if (!is_outlet(x)) return;
  t_object *patcher = nullptr, *box = nullptr;
  if (valid(x->owner)) {
    object_obex_lookup(x->owner, gensym("#P"), &patcher);
    object_obex_lookup(x->owner, gensym("#B"), &box);
  }
  // This comes before the free because the patcher is handed x itself. Without a patcher or a box
  // it is skipped, and outlet_free still removes the links.
  if (patcher && box) object_method(patcher, ps_freelines, box, (void *)0, x);
  object_free(x);
}

// ---- Queries ---------------------------------------------------------------

t_qor_int outlet_count(void *xv) {
  t_object *x = (t_object *)xv;
  if (!has_lists(x)) return 0;
  t_qor_int n = 0;
  for (t_outlet *o = (t_outlet *)x->o_outlet; o; o = o->next) n++;
  return n;
}

void *outlet_nth(void *xv, t_qor_int n) {
  t_object *x = (t_object *)xv;
  if (!has_lists(x) || n < 0) return nullptr;
  // Index 2 takes two steps from the head; an index past the end runs into null.
  t_outlet *o = (t_outlet *)x->o_outlet;
  while (o && n-- > 0) o = o->next;
  return o;
}

// Counts from 0 at the head, as outlet_nth does. The result is also 0 for what is no outlet or has
// no owner with lists, so 0 alone does not prove a first outlet.
t_qor_int outlet_ordinal(void *ov) {
  t_outlet *x = (t_outlet *)ov;
  if (!is_outlet(x) || !has_lists(x->owner)) return 0;
  t_qor_int n = 0;
  for (t_outlet *o = (t_outlet *)x->owner->o_outlet; o; o = o->next, n++)
    if (o == x) return n;
  return 0;
}

// The destination may be named by an inlet or by the object that owns it; either matches a link to
// that inlet.
t_qor_int outlet_connected(void *ov, void *dest) {
  t_outlet *x = (t_outlet *)ov;
  if (!is_outlet(x) || !dest) return 0;
  for (t_dll *l = x->connections; l; l = l->next)
    if (l->target == dest || (is_inlet(l->target) && ((t_inlet *)l->target)->owner == dest)) return 1;
  return 0;
}

void *outlet_get(void *ov) {
  t_outlet *x = (t_outlet *)ov;
  return is_outlet(x) && x->connections ? x->connections->target : nullptr;
}

void outlet_call(void *ov, method fn, void *arg) {
  t_outlet *x = (t_outlet *)ov;
  if (!is_outlet(x) || !fn) return;
  for (t_dll *l = x->connections, *next; l; l = next) {
    // Read before the call, since fn may remove the link it is called for. The function gets arg
    // first and the destination second.
    next = l->next;
    dispatch_call(fn, arg, l->target);
  }
}

void printobject(void *xv) {
  t_object *x = (t_object *)xv;
  if (!x) {
    post("(nil)");
  } else if (!valid(x)) {
    // Validity is tested before any look at the class, which cannot be read from a bad header.
    post("corrupt object -- bad magic number");
  } else if (is_outlet(x)) {
    t_object *owner = ((t_outlet *)x)->owner;
    post("outlet %s", valid(owner) ? object_classname(owner)->s_name : "(nil)");
  } else if (is_inlet(x)) {
    t_object *owner = ((t_inlet *)x)->owner;
    post("inlet %s", valid(owner) ? object_classname(owner)->s_name : "(nil)");
  } else {
    post("%s", object_classname(x)->s_name);
  }
}

void outlet_printout(void *ov) {
  t_outlet *x = (t_outlet *)ov;
  post("outlet:");
  printobject(x);
  if (!is_outlet(x)) return;
  for (t_dll *l = x->connections; l; l = l->next) printobject(l->target);
}

// ---- Connecting ------------------------------------------------------------

t_qor_int outlet_add(void *ov, void *dest) {
  t_outlet *x = (t_outlet *)ov;
  if (!is_outlet(x)) {
    if (is_inlet(dest)) object_error(((t_inlet *)dest)->owner, "inlet: can only be connected to outlets");
    return 1;
  }
  // Held over the check and the linking, so the links cannot change between the two under another
  // holder of the region.
  run_region region(x);
  if (!connection_check(x, dest, true)) return 1;
  t_dll *l = dll_new(x->connections);
  if (!l) return 1;
  l->target = dest;
  // The method is looked up once here and kept in the link. Without a type there is nothing to
  // look up, and fn stays null.
  l->fn = x->type ? egetfn((t_object *)dest, x->type) : nullptr;
  x->connections = l;
  // Cleared whenever links change, here and in outlet_rm.
  x->reserved[0] = x->reserved[1] = 0;
  if (is_inlet(dest)) {
    t_inlet *in = (t_inlet *)dest;
    if (inlet_records(in, x)) bug("inlet_notify: already in table");
    t_dll *r = dll_new(in->incoming);
    if (r) {
      // The record points at the link, not only at the outlet, so outlet_rm can tell apart two
      // links from the same outlet.
      r->target = l;
      r->fn = (method)(void *)x;  // the outlet, not a function
      in->incoming = r;
    }
  }
  return 0;
}

t_qor_int outlet_canadd(void *ov, void *dest) {
  t_outlet *x = (t_outlet *)ov;
  if (!is_outlet(x)) return 0;
  run_region region(x);
  return connection_check(x, dest, false) ? 1 : 0;
}

void outlet_rm(void *ov, void *dest) {
  t_outlet *x = (t_outlet *)ov;
  if (!is_outlet(x)) return;
  run_region region(x);
  x->reserved[0] = x->reserved[1] = 0;
  // One call removes one link: a second link to the same destination stays until the next call.
  t_dll *l = find_link(x, dest);
  if (!l) {
    bug("outlet_rm: wasn't in table");
    return;
  }
  if (is_inlet(dest)) {
    t_inlet *in = (t_inlet *)dest;
    t_dll *r = in->incoming;
    while (r && r->target != l) r = r->next;
    if (r) {
      // The inlet's record goes first, as it points at l, which is freed below.
      unlink_free(&in->incoming, r);
    } else {
      bug("disconnect: not in inlet");
      inlet_print(in);
    }
  }
  unlink_free(&x->connections, l);
}

namespace {

// Follows chain_inlet back through every outlet that feeds it, until it reaches outlets without
// one; the owner of each of those is sent userconnect with its own outlet. Depths 0 to 64 are
// handled and 65 returns, so a loop of chains ends too.
void notify_owner(t_outlet *x, int depth) {
  static t_symbol *const ps_userconnect = gensym("userconnect");
  if (!is_outlet(x) || depth > 64) return;  // chains of boxes never nest this deep
  t_inlet *chain = x->chain_inlet;
  if (!chain) {
    if (valid(x->owner)) object_method(x->owner, ps_userconnect, x);
    return;
  }
  for (t_dll *r = chain->incoming; r; r = r->next) notify_owner((t_outlet *)(void *)r->fn, depth + 1);
}

}  // namespace

void outlet_notify(void *ov) { notify_owner((t_outlet *)ov, 0); }

t_qor_err outlet_addmonitor(void *ov, t_object *monitor, void *dest, t_symbol *key, t_qor_int flags) {
  t_outlet *x = (t_outlet *)ov;
  if (!is_outlet(x)) return QOR_ERR_INVALID_PTR;
  // The monitor belongs to a single link, the newest to dest, and not to the outlet as a whole.
  t_dll *l = find_link(x, dest);
  return l ? dll_addentry(l, flags, key, monitor) : QOR_ERR_GENERIC;
}

t_qor_err outlet_removemonitor(void *ov, void *dest, t_symbol *key, t_qor_int flags) {
  t_outlet *x = (t_outlet *)ov;
  if (!is_outlet(x)) return QOR_ERR_INVALID_PTR;
  // Finds the link the same way as outlet_addmonitor, so it meets the same one as long as no other
  // link to dest was made or removed in between.
  t_dll *l = find_link(x, dest);
  return l ? dll_removeentry(l, flags, key) : QOR_ERR_GENERIC;
}
