// Proxies: the class, making and deleting them, and the frame around every
// forwarded message that makes the proxy and its number the thread's active
// ones (and writes the number into the owner's variable) for its duration.
#include "core/objects/method_cast_private.h"
#include "core/objects/proxy.h"

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/outlet_private.h"
#include "core/objects/symbol.h"

using namespace qor_outlet;

namespace {

using qor_method::as_method;

// The proxy whose message this thread is handling, and its number.
__thread t_proxy *s_proxy_active = nullptr;
// Copied from the proxy when its message starts; read by proxy_getinlet only while s_proxy_active
// is set.
__thread t_qor_int s_proxy_number = 0;

template <typename F>
void handle(t_proxy *x, F forward) {
  // Taken into a local so that nothing after forward() reads x, which the owner's method may have
  // deleted; the variable it points to must still exist then.
  t_qor_int *stuffloc = x->stuffloc;
  t_qor_int stuffed = 0;
  if (stuffloc) {
    stuffed = *stuffloc;
    *stuffloc = x->number;
  }
  // Messages nest: if a message through proxy 1 leads to one through proxy 2, the inner call
  // restores 1 and the outer call restores what was there before.
  t_proxy *previous = s_proxy_active;
  t_qor_int previous_number = s_proxy_number;
  s_proxy_active = x;
  s_proxy_number = x->number;
  forward();
  s_proxy_active = previous;
  s_proxy_number = previous_number;
  if (stuffloc) *stuffloc = stuffed;
}

void not_understood(t_proxy *x, t_symbol *s) {
  error("%s doesn't understand \"%s\"", object_classname(x->owner)->s_name, s->s_name);
}

void proxy_bang(t_proxy *x) {
  handle(x, [x] {
    if (x->bangfn)
      call_bang(x->bangfn, x->owner);
    else
      not_understood(x, ps_bang);
  });
}

void proxy_int(t_proxy *x, t_qor_int n) {
  handle(x, [x, n] {
    if (x->intfn)
      call_long(x->intfn, x->owner, n);
    else
      not_understood(x, ps_int);
  });
}

void proxy_float(t_proxy *x, double f) {
  handle(x, [x, f] {
    if (x->floatfn)
      call_double(x->floatfn, x->owner, f);
    else
      not_understood(x, ps_float);
  });
}

void proxy_list(t_proxy *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  handle(x, [=] {
    // The incoming selector is dropped in favour of list. Without a cached method the message is
    // passed to typedmess, where bang, int and float report an error instead.
    if (x->listfn)
      call_gimme(x->listfn, x->owner, ps_list, ac, av);
    else
      typedmess(x->owner, ps_list, ac, av);
  });
}

void proxy_anything(t_proxy *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  handle(x, [=] {
    // With anythingmap set to foo, the message bar 1 2 calls the owner's foo with bar, 2 and the
    // atoms.
    if (x->anythingmap)
      object_method(x->owner, x->anythingmap, s, (void *)(intptr_t)ac, av);
    else
      typedmess(x->owner, s, ac, av);
  });
}

void proxy_anythingmap(t_proxy *x, t_symbol *s) { x->anythingmap = s; }

t_class *proxy_class() {
  // Built on the first call; the language makes other threads wait for a static's initialisation.
  static t_class *const c = [] {
    t_class *k = class_new("proxy", nullptr, nullptr, sizeof(t_proxy), nullptr, 0);
    if (!k) return k;
    k->c_flags |= QOR_CLASS_NOATTRS;
    class_addmethod(k, as_method(proxy_bang), "bang", 0);
    class_addmethod(k, as_method(proxy_int), "int", A_INT, 0);
    class_addmethod(k, as_method(proxy_float), "float", A_FLOAT, 0);
    class_addmethod(k, as_method(proxy_list), "list", A_GIMME, 0);
    class_addmethod(k, as_method(proxy_anything), "anything", A_GIMME, 0);
    class_addmethod(k, as_method(proxy_anythingmap), "anythingmap", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

t_proxy *make_proxy(void *ownerv, t_qor_int number, t_qor_int *stuffloc) {
  t_object *owner = (t_object *)ownerv;
  if (!valid(owner)) return nullptr;
  t_proxy *x = (t_proxy *)object_alloc(proxy_class());
  if (!x) return nullptr;
  x->owner = owner;
  x->number = number;
  x->stuffloc = stuffloc;
  if (stuffloc) *stuffloc = 0;
  x->intfn = zgetfn(owner, ps_int);
  x->bangfn = zgetfn(owner, ps_bang);
  x->floatfn = zgetfn(owner, ps_float);
  x->listfn = zgetfn(owner, ps_list);
  return x;
}

// A proxy whose inlet could not be made is no use to anyone.
void *with_inlet(t_proxy *x, void *inlet) {
  if (!inlet) {
    object_free(x);
    return nullptr;
  }
  x->inlet = (t_inlet *)inlet;
  return x;
}

}  // namespace

// The thing stored here is a function pointer cast to an object pointer, so whoever reads it must
// cast it back and not use it as an object.
void proxy_init(void) { gensym("__proxy_getinlet__")->s_thing = (t_object *)(void *)proxy_getinlet; }

void *proxy_new(void *owner, t_qor_int number, t_qor_int *stuffloc) {
  t_proxy *x = make_proxy(owner, number, stuffloc);
  return x ? with_inlet(x, c_inlet_new(x->owner, &x->p_ob, nullptr, nullptr)) : nullptr;
}

void *proxy_append(void *owner, t_qor_int number, t_qor_int *stuffloc) {
  t_proxy *x = make_proxy(owner, number, stuffloc);
  return x ? with_inlet(x, inlet_append(x->owner, &x->p_ob, nullptr, nullptr)) : nullptr;
}

void *proxy_new_forinlet(void *owner, t_qor_int number, t_qor_int *stuffloc, void *inlet) {
  t_proxy *x = make_proxy(owner, number, stuffloc);
  // A null inlet is accepted here and leaves the proxy without one until proxy_setinletptr
  // supplies it.
  if (x) proxy_setinletptr(x, inlet);
  return x;
}

void proxy_setinletptr(void *proxy, void *inlet) {
  t_proxy *x = (t_proxy *)proxy;
  if (!x) return;
  // The old inlet goes back to the owner first; if the same inlet is passed again, the lines below
  // point it at the proxy once more.
  if (x->inlet) inlet_to(x->inlet, x->owner);
  x->inlet = (t_inlet *)inlet;
  if (x->inlet) inlet_to(x->inlet, x);
}

void *proxy_getinletptr(void *proxy) { return proxy ? ((t_proxy *)proxy)->inlet : nullptr; }

void proxy_delete(void *proxy) {
  t_proxy *x = (t_proxy *)proxy;
  if (!valid(x)) return;
  // The inlet's target is this proxy, so the inlet goes before the proxy is freed.
  if (x->inlet) inlet_delete(x->inlet);
  x->inlet = nullptr;
  object_free(x);
}

t_qor_int proxy_getinlet(t_object *owner) {
  t_proxy *active = s_proxy_active;
  if (!active || !valid(owner) || object_class(owner)->c_tiny) return 0;
  // The active proxy may belong to another object: if proxy 2 of A is active and A's method sends
  // to B, B gets 0 while A gets 2.
  for (t_inlet *i = (t_inlet *)owner->o_inlet; i; i = i->next)
    if (i->to == &active->p_ob) return s_proxy_number;
  return 0;
}
