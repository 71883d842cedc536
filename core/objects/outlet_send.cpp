// The sends: the members of the family, each the common frame around its
// own delivery to one connection.
#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/outlet_frame.h"

using namespace qor_outlet;

// Delivers messages from an outlet to its connections. A send pairs a small struct, which shows
// the message to the debugger and monitors, with a lambda that reaches one link's target, and
// send_frame walks the list with both. For bang, int, float and fixfix, a matching outlet type
// lets the method cached in the link be called; otherwise it is looked up in the target at send
// time. substmess lends an object the connections of other outlets while a message runs, then puts
// its own back.
void *qor_outlet::trace_begin(t_outlet *x, t_outlet_threadrecord *r, const message &m, bool *stop) {
  void *stack = msg_stack_current();
  const bool abort = load_flag(&g_msg_debug_wantabort);
  if (abort || load_flag(&g_msg_debug_intraceloop)) {
    *stop = true;
    // send_body has already raised the depth and returns at once on stop, so the level is given
    // back here.
    leave(r);
    if (abort) {
      // The flag stays set while outer sends are still running, so that their loops can break off
      // too: a send started at depth 2 leaves it set, one started at depth 0 clears it.
      if (r->depth == 0) __atomic_store_n(&g_msg_debug_wantabort, 0, __ATOMIC_RELAXED);
      if (stack) message_debug_abort_pop_check(stack, x);
    }
    return nullptr;
  }
  if (stack) message_debug_push_outlet(stack, x, m.s, m.ac, m.av);
  return stack;
}

namespace {

inline bool typed(const t_outlet *x, const t_symbol *s) { return x && x->type == s; }

// ---- Message descriptions --------------------------------------------------

struct bang_msg {
  message trace(t_atom *) const { return {ps_bang, 0, nullptr}; }
  message monitor(t_atom *buf) const {
    atom_setsym(buf, ps_bang);
    return {ps_bang, 1, buf};
  }
};

struct float_msg {
  double f;
  message trace(t_atom *buf) const {
    atom_setfloat(buf, f);
    return {ps_float, 1, buf};
  }
  message monitor(t_atom *buf) const { return trace(buf); }
};

struct fixfix_msg {
  t_qor_int a;
  message trace(t_atom *buf) const {
    static t_symbol *const ps_fixfix = gensym("fixfix");
    atom_setlong(buf, a);
    return {ps_fixfix, 1, buf};
  }
  // Not called, as fixfix goes out with monitoring::none, but send_body names notify_monitor in a
  // plain if, so a message struct needs this member to compile.
  message monitor(t_atom *buf) const { return trace(buf); }
};

// The two selectors can differ only for outlet_list, where the debugger sees the caller's selector
// and the monitors see list. The atoms stay the caller's own.
struct atoms_msg {
  t_symbol *s;          // as traced
  t_symbol *monitor_s;  // as monitored
  t_qor_int ac;
  t_atom *av;
  message trace(t_atom *) const { return {s, ac, av}; }
  message monitor(t_atom *) const { return {monitor_s, ac, av}; }
};

// ---- Untyped deliveries ----------------------------------------------------

// The target's method for the selector by a walk of its message list;
// reported when it has none.
inline method untyped(void *target, t_symbol *s) {
  t_messlist *m = getml((t_object *)target, s);
  if (m && m->m_fun) return m->m_fun;
  nomess((t_object *)target, s);
  return nullptr;
}

void deliver_anything(t_dll *l, t_symbol *s, t_qor_int ac, t_atom *av, t_qor_int exact) {
  t_object *target = (t_object *)l->target;
  t_messlist *m = typedmess_lookup(target, s, exact);
  if (!m || !m->m_fun) return;
  if (rarely(l->flags & DLL_FLAG_MONITOR)) dll_notify(l, ps_monitor, s, ac, av);
  typedmess_fun(target, m, s, ac, av);
}

void *send_anything(void *o, t_symbol *s, t_qor_int ac, t_atom *av, t_qor_int exact) {
  t_outlet *x = (t_outlet *)o;
  // With ReadNextFirst true the link is not read again once the target's method has run. The other
  // sends here fetch l->next after the call, so for them the link must outlive its own delivery.
  return send_frame<true, monitoring::in_delivery>(x, atoms_msg{s, s, ac, av},
                                                   [=](t_dll *l) { deliver_anything(l, s, ac, av, exact); });
}

}  // namespace

// ---- The members -----------------------------------------------------------

namespace {

// Untyped outlets, and messages of another type than the outlet's: each
// target's method is found by a walk of its message list.
__attribute__((noinline)) void *bang_untyped(t_outlet *x) {
  return send_frame<false, monitoring::before>(x, bang_msg{}, [](t_dll *l) {
    if (method m = untyped(l->target, ps_bang)) call_bang(m, l->target);
  });
}

__attribute__((noinline)) void *int_untyped(t_outlet *x, t_qor_int n) {
  return send_frame<false, monitoring::before>(x, int_msg{n}, [n](t_dll *l) {
    if (method m = untyped(l->target, ps_int)) call_long(m, l->target, n);
  });
}

__attribute__((noinline)) void *float_untyped(t_outlet *x, double f) {
  return send_frame<false, monitoring::before>(x, float_msg{f}, [f](t_dll *l) {
    if (method m = untyped(l->target, ps_float)) call_double(m, l->target, f);
  });
}

}  // namespace

// Typed outlets call the method cached in each link.
void *outlet_bang(void *o) {
  t_outlet *x = (t_outlet *)o;
  if (rarely(!typed(x, ps_bang))) return bang_untyped(x);
  // fn is called without a null test, so an outlet's type and the methods cached in its links must
  // agree.
  return send_frame<false, monitoring::before>(x, bang_msg{}, [](t_dll *l) { call_bang(l->fn, l->target); });
}

void *outlet_int(void *o, t_qor_int n) {
  t_outlet *x = (t_outlet *)o;
  if (rarely(!typed(x, ps_int))) return int_untyped(x, n);
  return send_frame<false, monitoring::before>(x, int_msg{n},
                                               [n](t_dll *l) { call_long(l->fn, l->target, n); });
}

void *outlet_float(void *o, double f) {
  t_outlet *x = (t_outlet *)o;
  if (rarely(!typed(x, ps_float))) return float_untyped(x, f);
  return send_frame<false, monitoring::before>(x, float_msg{f},
                                               [f](t_dll *l) { call_double(l->fn, l->target, f); });
}

void *outlet_list(void *o, t_symbol *s, t_qor_int ac, t_atom *av) {
  t_outlet *x = (t_outlet *)o;
  return send_frame<false, monitoring::before>(
      x, atoms_msg{s, ps_list, ac, av}, [=](t_dll *l) { stdlist((t_object *)l->target, ps_list, ac, av); });
}

void *outlet_anything(void *o, t_symbol *s, t_qor_int ac, t_atom *av) {
  return send_anything(o, s, ac, av, 0);
}

void *outlet_anything_exact(void *o, t_symbol *s, t_qor_int ac, t_atom *av) {
  return send_anything(o, s, ac, av, 1);
}

void *outlet_disint(void *o, t_qor_int n) {
  t_outlet *x = (t_outlet *)o;
  const bool typed_int = typed(x, ps_int);
  return send_frame<false, monitoring::none>(x, int_msg{n}, [=](t_dll *l) {
    // The flag tested is the target outlet's, not x's, and the return skips this one connection
    // only.
    if (is_outlet(l->target) && (((t_outlet *)l->target)->flags & OUTLET_FLAG_DISABLED)) return;
    if (typed_int)
      call_long(l->fn, l->target, n);
    else if (method m = untyped(l->target, ps_int))
      call_long(m, l->target, n);
  });
}

void *outlet_fixfix(void *o, t_qor_int a, t_qor_int b) {
  static t_symbol *const ps_fixfix = gensym("fixfix");
  t_outlet *x = (t_outlet *)o;
  const bool typed_fixfix = typed(x, ps_fixfix);
  return send_frame<false, monitoring::none>(x, fixfix_msg{a}, [=](t_dll *l) {
    call_longlong(typed_fixfix ? l->fn : getfn((t_object *)l->target, ps_fixfix), l->target, a, b);
  });
}

void *outlet_substmess(void *o, void *firstsubst, t_symbol *s, t_qor_int ac, t_atom *av) {
  t_outlet *x = (t_outlet *)o;
  return send_frame<false, monitoring::none>(x, atoms_msg{s, s, ac, av}, [=](t_dll *l) {
    t_object *target = (t_object *)l->target;
    // substmess swaps the outlets of an object, so a link to an inlet is followed to the object
    // that owns it.
    if (is_inlet(target)) {
      target = ((t_inlet *)target)->owner;
      if (!valid(target)) {
        error("grab: can only connect to leftmost inlet");
        return;
      }
    }
    // x is the stop: with s1, s2 and x chained in that order and firstsubst at s1, the substitutes
    // are s1 and s2.
    substmess(target, x, firstsubst, s, ac, av);
  });
}

void *outlet_fanmess(void *o, void *firstsubst, t_symbol *s, t_qor_int ac, t_atom *av) {
  t_outlet *x = (t_outlet *)o;
  // Each target is taken to be an outlet itself, so the message goes to the objects connected one
  // step further on, within a nested send.
  return send_frame<false, monitoring::none>(
      x, atoms_msg{s, s, ac, av}, [=](t_dll *l) { outlet_substmess(l->target, firstsubst, s, ac, av); });
}

void *outlet_atoms(void *o, t_qor_int ac, t_atom *av) {
  if (ac <= 0 || !av) return nullptr;
  if (ac == 1) {
    switch (av[0].a_type) {
      case A_INT:
        return outlet_int(o, av[0].a_w.w_long);
      case A_FLOAT:
        return outlet_float(o, av[0].a_w.w_float);
      case A_SYM:
        return outlet_anything(o, av[0].a_w.w_sym, 0, nullptr);
      default:
        return nullptr;
    }
  }
  // The first atom alone decides: 5 6 goes out as a list, while foo 1 2 goes out as selector foo
  // with ac 2.
  if (av[0].a_type == A_INT || av[0].a_type == A_FLOAT) return outlet_list(o, ps_list, ac, av);
  if (av[0].a_type == A_SYM) return outlet_anything(o, av[0].a_w.w_sym, ac - 1, av + 1);
  return nullptr;
}

void outlet_msg(void *o, t_symbol *classname, t_symbol *s, void *a, void *b) {
  t_outlet *x = (t_outlet *)o;
  if (!is_outlet(x)) return;
  // Walks the list without send_frame, so no depth count, stack guard, tracing or monitor applies.
  for (t_dll *l = x->connections; l; l = l->next) {
    if (!is_inlet(l->target)) continue;
    t_object *owner = ((t_inlet *)l->target)->owner;
    if (valid(owner) && object_classname_compare(owner, classname)) object_method(owner, s, a, b);
  }
}

void *substmess(t_object *x, void *stop, void *firstsubst, t_symbol *s, t_qor_int ac, t_atom *av) {
  struct saved {
    t_outlet *o;
    t_dll *connections;
    t_symbol *type;
    t_qor_uint reserved[2];
  } save[SUBSTMESS_MAX];
  if (!valid(x) || object_class(x)->c_tiny) return nullptr;
  int n = 0;
  t_outlet *sub = (t_outlet *)firstsubst;
  // Outlets and substitutes are paired in list order; with three outlets and two substitutes the
  // third outlet keeps its own connections.
  for (t_outlet *o = (t_outlet *)x->o_outlet; o && sub && n < SUBSTMESS_MAX; o = o->next) {
    save[n++] = {o, o->connections, o->type, {o->reserved[0], o->reserved[1]}};
    o->connections = sub->connections;
    // The type moves with the connections because fn in the borrowed links was cached for the
    // substitute's type.
    o->type = sub->type;
    o->reserved[0] = o->reserved[1] = 0;
    if (!sub->next || sub->next == stop) break;
    sub = sub->next;
  }
  void *result = typedmess(x, s, ac, av);
  // The saved heads are written back as they were, so these outlets must not be reconnected or
  // freed while the message runs. With n at 2, entries 1 and 0 are restored.
  while (n-- > 0) {
    save[n].o->connections = save[n].connections;
    save[n].o->type = save[n].type;
    save[n].o->reserved[0] = save[n].reserved[0];
    save[n].o->reserved[1] = save[n].reserved[1];
  }
  return result;
}
