// Inlet records: making and removing them, the owner's extension kept in the
// first inlet, queries, and what an inlet does with the messages reaching it.
#include "core/objects/inlet.h"

#include <stdarg.h>

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dispatch.h"
#include "core/objects/hashtab.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet_private.h"
#include "core/objects/symbol.h"

using namespace qor_outlet;

// An owner's o_inlet list can begin with a t_obex_container instead of an inlet, and the code
// below walks the list through t_inlet pointers either way. These checks stop the build if to,
// next or obex move apart in the two structs.
static_assert(offsetof(t_inlet, to) == offsetof(t_obex_container, to), "inlet and container layouts");
static_assert(offsetof(t_inlet, next) == offsetof(t_obex_container, next), "inlet and container layouts");
static_assert(offsetof(t_inlet, obex) == offsetof(t_obex_container, obex), "inlet and container layouts");

namespace {

using qor_method::as_method;

// Stands in as fn when an inlet is made without a method name, so a message of the accepted type
// is absorbed and the call has something to land on.
void *inlet_nothing(void *) { return nullptr; }

bool is_container(const void *x) { return is_class(x, obex_container_class()); }

const char *type_name(const t_inlet *x) { return x->type ? x->type->s_name : "(null)"; }

// Objects with a small header have no inlet list.
bool has_lists(const t_object *x) {
  // valid comes first because object_class is only asked about a live object; a null or dead owner
  // counts as having no list.
  const t_class *c = valid(x) ? object_class((void *)x) : nullptr;
  return c && !c->c_tiny;
}

// Fills in a new inlet but does not link it: the caller puts it in the owner's list and settles
// which record holds the extension.
t_inlet *make_inlet(t_object *owner, t_object *to, t_symbol *accepted, t_symbol *methodname) {
  if (!has_lists(owner)) {
    error("inlet: %s: object has no inlets", owner ? object_classname(owner)->s_name : "(null)");
    return nullptr;
  }
  t_inlet *x = (t_inlet *)object_alloc(inlet_class());
  if (!x) return nullptr;
  x->to = to;
  x->owner = owner;
  x->type = accepted;
  // Looked up once, on the target given here. Typed inlets call this fn for each message, while
  // untyped ones look up the method when the message arrives.
  x->fn = methodname ? getfn(to, methodname) : as_method(inlet_nothing);
  return x;
}

// Takes a leading extension container out of the owner's list and frees it;
// answers the extension it held.
t_hashtab *take_container(t_object *owner) {
  t_obex_container *c = (t_obex_container *)owner->o_inlet;
  t_hashtab *ext = c->obex;
  // The container is emptied before object_free, so freeing it cannot reach the extension or the
  // rest of the list, which live on.
  c->obex = nullptr;
  owner->o_inlet = (struct inlet *)c->next;
  c->next = nullptr;
  c->owner = nullptr;
  object_free(c);
  return ext;
}

}  // namespace

// ---- The class -------------------------------------------------------------

t_class *qor_outlet::inlet_class() {
  // Built on the first call and kept for the process; C++ runs this initialiser once even when
  // threads race. A null from a failed class_new is kept too.
  static t_class *const c = [] {
    t_class *k = class_new("inlet", nullptr, as_method(inlet_free), sizeof(t_inlet), nullptr, 0);
    if (!k) return k;
    // Marks inlets as small-header objects, so has_lists refuses them as owners of further inlets.
    k->c_tiny = 1;
    k->c_flags |= QOR_CLASS_NOATTRS;
    class_addmethod(k, as_method(inlet_bang), "bang", 0);
    class_addmethod(k, as_method(inlet_int), "int", A_INT, 0);
    class_addmethod(k, as_method(inlet_float), "float", A_FLOAT, 0);
    class_addmethod(k, as_method(inlet_list), "list", A_GIMME, 0);
    class_addmethod(k, as_method(inlet_anything), "anything", A_GIMME, 0);
    class_addmethod(k, as_method(inlet_fixfix), "fixfix", A_INT, A_INT, 0);
    class_addmethod(k, as_method(inlet_checkin), "checkin", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

t_class *inlet_getclass(void) { return inlet_class(); }

// ---- Making inlets ---------------------------------------------------------

void *c_inlet_new(t_object *owner, t_object *to, t_symbol *accepted, t_symbol *methodname) {
  t_inlet *x = make_inlet(owner, to, accepted, methodname);
  if (!x) return nullptr;
  t_inlet *first = (t_inlet *)owner->o_inlet;
  // The new inlet goes to the front, and the extension must sit in the front record, so it is
  // taken over from the container or from the inlet that was first.
  if (first && is_container(first)) {
    x->obex = take_container(owner);
  } else if (first && first->obex) {
    x->obex = first->obex;  // the extension stays with the first inlet
    first->obex = nullptr;
  }
  // o_inlet is read again rather than using first, because take_container may have freed that
  // record and moved the head on. Making A and then B gives the list B, A.
  x->next = (t_inlet *)owner->o_inlet;
  owner->o_inlet = (struct inlet *)x;
  return x;
}

void *inlet_append(t_object *owner, t_object *to, t_symbol *accepted, t_symbol *methodname) {
  t_inlet *x = make_inlet(owner, to, accepted, methodname);
  if (!x) return nullptr;
  t_hashtab *ext = nullptr;
  if (owner->o_inlet && is_container(owner->o_inlet)) {
    if (((t_obex_container *)owner->o_inlet)->next)
      error("%s: inlet obex_container should be only inlet, but is not", object_classname(owner)->s_name);
    ext = take_container(owner);  // inlets behind it stay in the list
  }
  // Walking the links instead of the records lets an empty list and a filled one be handled alike.
  t_inlet **tail = (t_inlet **)&owner->o_inlet;
  while (*tail) tail = &(*tail)->next;
  *tail = x;
  // Done after linking, so the list has a head: the new inlet itself if the container stood alone,
  // else the inlet that was behind it.
  if (ext) ((t_inlet *)owner->o_inlet)->obex = ext;
  return x;
}

// s serves as both the accepted type and the method name. A null s makes an untyped inlet that
// passes messages to x under their own selectors.
void *inlet_new(void *x, const char *s) {
  t_symbol *sel = s ? gensym(s) : nullptr;
  return c_inlet_new((t_object *)x, (t_object *)x, sel, sel);
}

void *inlet4(void *x, void *to, const char *accepted, const char *methodname) {
  return c_inlet_new((t_object *)x, (t_object *)to, accepted ? gensym(accepted) : nullptr,
                     methodname ? gensym(methodname) : nullptr);
}

namespace {

// n is limited to 1 to 9 because the name has room for one digit: intin with n 3 binds the inlet
// to method "in3", floatin to "ft3".
void *numbered_inlet(void *x, short n, t_symbol *type, char prefix0, char prefix1) {
  if (n < 1 || n > 9) {
    error("%c external object error:", 0xC2A5);
    error("inlet %ld out of range", (long)n);
    return nullptr;
  }
  char name[4] = {prefix0, prefix1, (char)('0' + n), 0};
  return c_inlet_new((t_object *)x, (t_object *)x, type, gensym(name));
}

}  // namespace

void *intin(void *x, short n) { return numbered_inlet(x, n, ps_int, 'i', 'n'); }
void *floatin(void *x, short n) { return numbered_inlet(x, n, ps_float, 'f', 't'); }

// Only the target changes; fn stays as found when the inlet was made, so a typed inlet calls that
// same method with the new target.
void inlet_to(void *inlet, void *to) {
  if (inlet) ((t_inlet *)inlet)->to = (t_object *)to;
}

void inlet_chain(void *inlet) {
  t_inlet *x = (t_inlet *)inlet;
  if (x && is_outlet(x->to)) ((t_outlet *)x->to)->chain_inlet = x;
}

void inlet_exclusive(void *inlet) {
  if (inlet) ((t_inlet *)inlet)->flags |= INLET_FLAG_EXCLUSIVE;
}

// ---- Removing --------------------------------------------------------------

void inlet_free(t_inlet *x) {
  // Connections still recorded here would leave their outlets pointing at
  // freed memory: take them away first.
  while (x->incoming) {
    // The record's fn field holds the outlet at the other end of the connection.
    t_dll *head = x->incoming;
    outlet_rm((void *)head->fn, x);
    // Also what makes the loop end: each pass removes the head, either through outlet_rm or here
    // by hand.
    if (x->incoming == head) {  // not on the outlet's list: drop the record alone
      x->incoming = head->next;
      object_free(head);
    }
  }
  // An extension still held here dies with the inlet. inlet_delete moves it elsewhere first when
  // it can.
  if (x->obex) {
    t_hashtab *ext = x->obex;
    x->obex = nullptr;
    obex_free(ext);
  }
  // An owner that is already gone has no list left to unlink from.
  t_object *owner = x->owner;
  if (!valid(owner)) return;
  for (t_inlet **p = (t_inlet **)&owner->o_inlet; *p; p = &(*p)->next) {
    if (*p == x) {
      *p = x->next;
      return;
    }
  }
  bug("inlet: %s: didn't find it", object_classname(owner)->s_name);
}

// Unlike a plain object_free, this keeps the owner's extension alive by handing it to the next
// record before the inlet goes.
void inlet_delete(void *inlet) {
  static t_symbol *const ps_freelines = gensym("freelinesconnectedto");
  t_inlet *x = (t_inlet *)inlet;
  if (!is_inlet(x)) return;
  t_object *owner = x->owner, *patcher = nullptr, *box = nullptr;
  if (valid(owner)) {
    object_obex_lookup(owner, gensym("#P"), &patcher);
    object_obex_lookup(owner, gensym("#B"), &box);
  }
  // Sent while the inlet is still whole, since it is passed as an argument. Without both a patcher
  // and a box the message is skipped.
  if (patcher && box) object_method(patcher, ps_freelines, box, (void *)0, x);
  if (x->obex) {
    if (x->next) {
      x->next->obex = x->obex;
    } else {
      // The last inlet is leaving, so a container takes over the extension. Linked behind x, it
      // becomes the list head when inlet_free unlinks x.
      t_obex_container *c = (t_obex_container *)object_alloc(obex_container_class());
      if (c) {
        c->owner = owner;
        c->obex = x->obex;
        x->next = (t_inlet *)c;
      }
    }
    if (x->next) x->obex = nullptr;  // else it goes with the inlet
  }
  object_free(x);
}

// ---- Queries ---------------------------------------------------------------

t_qor_int inlet_count(void *xv) {
  t_object *x = (t_object *)xv;
  if (!valid(x)) return 0;
  t_class *c = object_class(x);
  // The object itself counts as its leftmost inlet unless its class says otherwise: with two
  // inlets in the list the answer is 3.
  t_qor_int n = c->c_noinlet ? 0 : 1;
  // Small-header objects have no o_inlet field to read.
  if (c->c_tiny) return n;
  if (is_container(x->o_inlet)) return 0;
  for (t_inlet *i = (t_inlet *)x->o_inlet; i; i = i->next) n++;
  return n;
}

void *inlet_nth(void *xv, t_qor_int n) {
  t_object *x = (t_object *)xv;
  if (!has_lists(x) || n < 0 || is_container(x->o_inlet)) return nullptr;
  if (n == 0) return x;
  // Position 0 is the object, so the list starts at 1. For n = 2 the loop steps once and stops on
  // the second record; past the end it gives null.
  t_inlet *i = (t_inlet *)x->o_inlet;
  while (i && --n > 0) i = i->next;
  return i;
}

// Counts from 1, matching inlet_nth. 0 means that the argument is no inlet, its owner has no list,
// or the list does not contain it.
t_qor_int inlet_ordinal(void *inlet) {
  t_inlet *x = (t_inlet *)inlet;
  if (!is_inlet(x) || !has_lists(x->owner)) return 0;
  t_qor_int n = 1;
  for (t_inlet *i = (t_inlet *)x->owner->o_inlet; i; i = i->next, n++)
    if (i == x) return n;
  return 0;
}

void inlet_print(void *inlet) {
  t_inlet *x = (t_inlet *)inlet;
  post("inlet:");
  printobject(x);
  if (!is_inlet(x)) return;
  for (t_dll *l = x->incoming; l; l = l->next) printobject((void *)l->fn);
}

// ---- Messages arriving at an inlet -----------------------------------------

void inlet_bang(t_inlet *x) {
  if (x->type == ps_bang)
    call_bang(x->fn, x->to);
  else if (!x->type)
    call_bang(getfn(x->to, ps_bang), x->to);
  else
    object_error(x->owner, "inlet: bang: wrong message %s", type_name(x));
}

// Int and float inlets accept each other's numbers: on a float inlet, 3 arrives as 3.0. An untyped
// inlet uses the target's own int method, and other types report an error on the owner.
void inlet_int(t_inlet *x, t_qor_int n) {
  if (x->type == ps_int)
    call_long(x->fn, x->to, n);
  else if (x->type == ps_float)
    call_double(x->fn, x->to, (double)n);
  else if (!x->type)
    call_long(getfn(x->to, ps_int), x->to, n);
  else
    object_error(x->owner, "inlet: int: wrong message or type %s", type_name(x));
}

// The mirror of inlet_int: on an int inlet, 2.7 arrives as 2 and -2.7 as -2.
void inlet_float(t_inlet *x, double f) {
  if (x->type == ps_float)
    call_double(x->fn, x->to, f);
  else if (x->type == ps_int)
    call_long(x->fn, x->to, (t_qor_int)f);  // toward zero
  else if (!x->type)
    call_double(getfn(x->to, ps_float), x->to, f);
  else
    object_error(x->owner, "inlet: float: wrong message or type %s", type_name(x));
}

void inlet_list(t_inlet *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (x->type == ps_list) {
    // The method is given ps_list as its selector whatever s was.
    call_gimme(x->fn, x->to, ps_list, ac, av);
  } else if (!x->type) {
    typedmess(x->to, ps_list, ac, av);
  } else {
    object_error(x->owner, "inlet: list: wrong message or type");
  }
}

// Symbols are compared by pointer. Testing type first keeps a null s from matching an untyped
// inlet, which must go through typedmess instead.
void inlet_anything(t_inlet *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (x->type && x->type == s)
    call_gimme(x->fn, x->to, s, ac, av);
  else if (!x->type)
    typedmess(x->to, s, ac, av);
  else
    object_error(x->owner, "inlet: wrong message or type");
}

void inlet_fixfix(t_inlet *x, t_qor_int a, t_qor_int b) {
  static t_symbol *const ps_fixfix = gensym("fixfix");
  if (x->type == ps_fixfix)
    call_longlong(x->fn, x->to, a, b);
  else if (!x->type)
    call_longlong(getfn(x->to, ps_fixfix), x->to, a, b);
  else
    object_error(x->owner, "inlet: fixfix: wrong message or type %s", type_name(x));
}

// Answers 0 when a message of type t may come in and 1 when it is refused; an untyped inlet
// refuses nothing.
t_qor_int inlet_checkin(t_inlet *x, t_symbol *t) {
  t_symbol *i = x->type;
  if (!i || t == i) return 0;
  // Agrees with inlet_int and inlet_float, which convert between the two.
  if ((t == ps_int && i == ps_float) || (t == ps_float && i == ps_int)) return 0;
  if (t == ps_list && (i == ps_int || i == ps_float)) return 0;
  return 1;
}

// ---- Delivery helpers ------------------------------------------------------

void nomess(t_object *x, t_symbol *s) {
  if (!valid(x))
    error("bad receiver");
  else if (!s)
    error("bad message");
  else
    object_error(x, "doesn't understand \"%s\"", s->s_name);
}

// Spreads a list over an object's inlets when it has no list method of its own. With two inlets,
// the list 1 2.5 7 sends 2.5 to the first, 7 to the second, and finally 1 to the object.
void stdlist(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (ac <= 0 || !av || !valid(x)) return;
  t_class *c = object_class(x);
  // With no inlets to spread over, the whole list goes to the object's list method.
  if (c->c_tiny) {
    call_gimme(getfn(x, ps_list), x, ps_list, ac, av);
    return;
  }
  t_messlist *m = getml(x, ps_list);
  if (m && m->m_fun) {
    typedmess_fun(x, m, ps_list, ac, av);
    return;
  }
  t_inlet *i = (t_inlet *)x->o_inlet;
  // A leading container is no inlet and must not use up a list item.
  if (is_container(i)) i = i->next;
  // Stops at the shorter of list and inlets, so surplus items are dropped and surplus inlets left
  // alone. An item that is neither int nor float still uses up its inlet.
  for (t_qor_int k = 1; k < ac && i; k++, i = i->next) {
    if (av[k].a_type == A_FLOAT)
      inlet_float(i, av[k].a_w.w_float);
    else if (av[k].a_type == A_INT)
      inlet_int(i, av[k].a_w.w_long);
  }
  // The first item goes last, so the object's own method runs after the other inlets have received
  // their values.
  if (av[0].a_type == A_FLOAT)
    call_double(getfn(x, ps_float), x, av[0].a_w.w_float);
  else if (av[0].a_type == A_INT)
    call_long(getfn(x, ps_int), x, av[0].a_w.w_long);
}

// Handles a float through the object's int method, dropping the fraction: -2.7 is delivered as -2.
void stdfloat(t_object *x, double f) { call_long(getfn(x, ps_int), x, (t_qor_int)f); }

// type is the number of arguments that follow, 0 to 3. Each is read as an intptr_t, so callers
// must pass word-sized integers or pointers, not doubles.
void varmess(t_object *x, t_symbol *s, t_qor_int type, ...) {
  if (type < 0 || type > 3) {
    bug("varmess");
    return;
  }
  va_list ap;
  va_start(ap, type);
  // Word 0 is the receiver and the arguments follow: with type 2, w holds x, the two arguments,
  // then zeros.
  intptr_t w[1 + DISPATCH_DIRECT_WORDS] = {(intptr_t)x};
  for (t_qor_int k = 1; k <= type; k++) w[k] = va_arg(ap, intptr_t);
  va_end(ap);
  dispatch_direct(getfn(x, s), w);
}
