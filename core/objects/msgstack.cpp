// The per-thread message stacks: their classes, nodes, pushing and popping,
// the hooks of every send and the queries about the calling thread's stack.
#include "core/objects/method_cast_private.h"
#include "core/objects/msgstack.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/hashtab.h"
#include "core/objects/inlet.h"
#include "core/objects/msgstack_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/objects/outlet.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/objects_hooks.h"

// Keeps a stack of message nodes for each thread, so that sends in progress can be watched, paused
// and inspected. msg_stack_current finds or makes the calling thread's stack; a send through an
// outlet then pushes a node, records the target of a link in it and pops it at the end. The links
// between nodes change only under the stack's mutex, while nodes are allocated, freed and
// announced outside it. The debug flags are shared by all threads, and some are reset when a stack
// runs empty.
char g_qor_trace = 0;
char g_msg_debug_stepping = 0;
char g_msg_debug_wantabort = 0;
char g_msg_debug_intraceloop = 0;
char g_msg_debug_ignorebreaks = 0;
char g_msg_debug_autostep = 0;
t_qor_int g_msg_debug_autostepinterval = 2000;
t_qor_uint g_msg_debug_nextsteptime = 0;
// Holds the same table as s_stacks, as a plain pointer for use outside; the code here reads
// s_stacks, whose acquire load pairs with the store in msg_stack_init.
t_hashtab *g_msg_debug_stack_hash = nullptr;
t_qor_int g_msg_debug_stat_count = 0;

using namespace qor_msgstack;

namespace {

using qor_method::as_method;

// Both classes stay null until make_classes has run, and push refuses to work before that.
t_class *s_stack_class = nullptr;
t_class *s_node_class = nullptr;
std::once_flag s_init_once;
std::atomic<t_hashtab *> s_stacks{nullptr};
// Spares the table lookup after the first call on a thread. Only msg_stack_current sets it.
thread_local t_msg_stack *t_current = nullptr;

t_symbol *sym_stack() {
  static t_symbol *const s = gensym("stack");
  return s;
}

t_symbol *sym_none() {
  static t_symbol *const s = gensym("<none>");
  return s;
}

// Keeps its own copy of the mutex handle, so the unlock does not read the stack again.
struct lock_guard {
  t_systhread_mutex m;
  explicit lock_guard(t_msg_stack *x) : m(x->mutex) { systhread_mutex_lock(m); }
  ~lock_guard() { systhread_mutex_unlock(m); }
};

using qor_object::is_object;

// An inlet stands for its owner.
t_object *owner_of(t_object *o) {
  if (is_object(o) && object_class(o) == inlet_getclass()) return ((t_inlet *)o)->owner;
  return o;
}

// ---- Stacks ----------------------------------------------------------------

void *stack_getbase(t_msg_stack *x) {
  lock_guard g(x);
  return x->bottom;
}

void *stack_gettop(t_msg_stack *x) {
  lock_guard g(x);
  return x->top;
}

void *stack_addclient(t_msg_stack *x) {
  // Relaxed order is enough: the count must not lose updates, but no other data is published
  // through it.
  __atomic_add_fetch(&x->clients, 1, __ATOMIC_RELAXED);
  return nullptr;
}

void *stack_removeclient(t_msg_stack *x) {
  __atomic_sub_fetch(&x->clients, 1, __ATOMIC_RELAXED);
  return nullptr;
}

void stack_free(t_msg_stack *x) {
  // Popping the nodes takes the mutex, so this comes first and the mutex is freed last.
  msg_stack_obliterate(x);
  if (x->stats_finished) object_free(x->stats_finished);
  if (x->mutex) systhread_mutex_free(x->mutex);
  x->mutex = nullptr;
}

t_msg_stack *stack_new() {
  t_msg_stack *x = (t_msg_stack *)object_alloc(s_stack_class);
  if (!x) return nullptr;
  x->thread = systhread_self();
  x->clients = 0;
  x->bottom = x->top = nullptr;
  x->stats_root = x->stats_current = nullptr;
  x->stats_finished = nullptr;
  x->mutex = nullptr;
  systhread_mutex_new(&x->mutex, 0);
  return x;
}

// ---- Nodes -----------------------------------------------------------------

void node_free(t_msg_stack_node *x) {
  // The array is the node's own copy, made in push.
  if (x->argv) sysmem_freeptr(x->argv);
  x->argv = nullptr;
}

// Counts this node and those above it, so the bottom node gives the full depth and the top node
// gives 1. The number travels in the pointer-sized result.
void *node_getsize(t_msg_stack_node *x) {
  t_qor_int n = 0;
  for (t_msg_stack_node *p = x; p; p = p->above) n++;
  return (void *)(intptr_t)n;
}

// The node n steps above this one (fewer when the top comes first); the
// steps made go to *made.
void *node_getindex(t_msg_stack_node *x, t_qor_int n, t_qor_int *made) {
  t_qor_int steps = 0;
  t_msg_stack_node *p = x;
  // From the bottom of three nodes, n = 5 stops at the top with *made = 2; n = 0 or less answers x
  // itself with 0 steps.
  while (p && steps < n && p->above) {
    p = p->above;
    steps++;
  }
  if (made) *made = steps;
  return p;
}

void *node_getsrc(t_msg_stack_node *x) { return x->src; }
void *node_getdst(t_msg_stack_node *x) { return x->dst; }

// One atom into the caller's array, or into a new one.
t_qor_err one_atom(t_qor_int *ac, t_atom **av, const t_atom &a) {
  t_qor_err err = atom_alloc(ac, av, nullptr);
  if (err) return err;
  **av = a;
  *ac = 1;
  return QOR_ERR_NONE;
}

t_qor_err one_sym(t_qor_int *ac, t_atom **av, t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  return one_atom(ac, av, a);
}

t_qor_err get_classsym(t_msg_stack_node *x, void *, t_qor_int *ac, t_atom **av) {
  return one_sym(ac, av, is_object(x->dst) ? object_classname(x->dst) : sym_none());
}

t_qor_err get_messagesym(t_msg_stack_node *x, void *, t_qor_int *ac, t_atom **av) {
  return one_sym(ac, av, x->messagesym ? x->messagesym : gensym(""));
}

t_qor_err get_arguments(t_msg_stack_node *x, void *, t_qor_int *ac, t_atom **av) {
  if (!ac || !av) return QOR_ERR_INVALID_PTR;
  t_qor_int n = x->argc;
  // A caller's array is filled only as far as it reaches: with room for 4 atoms and 10 kept, 4 are
  // copied and *ac becomes 4.
  if (*ac && *av) {
    if (n > *ac) n = *ac;
  } else {
    *av = n ? (t_atom *)sysmem_newptr((t_qor_size)n * sizeof(t_atom)) : nullptr;
    // A message without arguments is no error: it gives a null array and a count of 0.
    if (n && !*av) return QOR_ERR_OUT_OF_MEM;
  }
  if (n) memcpy(*av, x->argv, (size_t)n * sizeof(t_atom));
  *ac = n;
  return QOR_ERR_NONE;
}

t_qor_err get_patchersym(t_msg_stack_node *x, void *, t_qor_int *ac, t_atom **av) {
  t_object *patcher = is_object(x->dst) ? patcher_of(x->dst) : nullptr;
  t_symbol *name = nullptr;
  if (patcher && object_attr_get(patcher, gensym("name"))) name = object_attr_getsym(patcher, gensym("name"));
  return one_sym(ac, av, name && name->s_name[0] ? name : sym_none());
}

t_qor_err get_breakpoint(t_msg_stack_node *x, void *, t_qor_int *ac, t_atom **av) {
  t_atom a;
  if (x->breakpoint)
    atom_setlong(&a, x->breakpoint);
  else
    atom_setsym(&a, gensym("?"));
  return one_atom(ac, av, a);
}

t_qor_err get_senderclasssym(t_msg_stack_node *x, void *, t_qor_int *ac, t_atom **av) {
  return one_sym(ac, av, is_object(x->src) ? object_classname(x->src) : sym_none());
}

// The flags refuse setting by code and by the user, and no setter is given, so the attribute is
// computed by get at each read.
void add_readonly(t_class *c, const char *name, const char *type, method get, const char *label) {
  t_object *attr = attribute_new(name, gensym(type), QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET, get, nullptr);
  if (!attr) return;
  class_addattr(c, attr);
  char text[128];
  // The quotes keep a label such as Target Class together as one symbol when the text is parsed.
  snprintf(text, sizeof(text), "\"%s\"", label);
  class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, text);
}

void make_classes() {
  t_class *c = class_new("msg_stack", nullptr, as_method(stack_free), sizeof(t_msg_stack), nullptr, 0);
  class_addmethod(c, as_method(stack_getbase), "getstackbase", A_CANT, 0);
  class_addmethod(c, as_method(stack_gettop), "getstacktop", A_CANT, 0);
  class_addmethod(c, as_method(stack_addclient), "addclient", A_CANT, 0);
  class_addmethod(c, as_method(stack_removeclient), "removeclient", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_stack_class = c;

  c = class_new("msg_stack_node", nullptr, as_method(node_free), sizeof(t_msg_stack_node), nullptr, 0);
  class_addmethod(c, as_method(node_getsize), "getsize", A_CANT, 0);
  class_addmethod(c, as_method(node_getindex), "getindex", A_CANT, 0);
  class_addmethod(c, as_method(node_getsrc), "getsrc", A_CANT, 0);
  class_addmethod(c, as_method(node_getdst), "getdst", A_CANT, 0);
  add_readonly(c, "classsym", "symbol", as_method(get_classsym), "Target Class");
  add_readonly(c, "messagesym", "symbol", as_method(get_messagesym), "Message Name");
  add_readonly(c, "arguments", "atom", as_method(get_arguments), "Message Arguments");
  add_readonly(c, "patchersym", "symbol", as_method(get_patchersym), "Patcher Name");
  add_readonly(c, "breakpoint", "atom", as_method(get_breakpoint), "Watchpoint Number");
  add_readonly(c, "senderclasssym", "symbol", as_method(get_senderclasssym), "Sender Class");
  class_register(gensym("nobox"), c);
  s_node_class = c;

  class_register(gensym("nobox"), stats_class());
}

// Pushes a node and answers it.
t_msg_stack_node *push(t_msg_stack *x, t_object *sender, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (!x || !s_node_class) return nullptr;
  t_msg_stack_node *n = (t_msg_stack_node *)object_alloc(s_node_class);
  if (!n) return nullptr;
  // An inlet as sender is replaced by its owner, so that later comparisons with src are between
  // the owning objects.
  n->src = owner_of(sender);
  n->messagesym = s;
  // A negative count or a null av keeps nothing, and a long list is cut to its first
  // MSG_STACK_MAXATOMS atoms.
  t_qor_int kept = ac < 0 || !av ? 0 : ac > MSG_STACK_MAXATOMS ? MSG_STACK_MAXATOMS : ac;
  if (kept) {
    n->argv = (t_atom *)sysmem_newptr((t_qor_size)kept * sizeof(t_atom));
    // Without memory for the arguments the node is still pushed, with none, so that the pop at the
    // end of the send finds its node.
    if (n->argv)
      memcpy(n->argv, av, (size_t)kept * sizeof(t_atom));
    else
      kept = 0;
  }
  n->argc = kept;
  {
    lock_guard g(x);
    // Sender, message and arguments are set by now, so a reader holding the mutex does not meet a
    // node without them. On an empty stack n becomes both top and bottom.
    n->below = x->top;
    if (x->top)
      x->top->above = n;
    else
      x->bottom = n;
    x->top = n;
  }
  // Nodes are registered only while a client watches, which spares unwatched sends the cost. It
  // happens after the mutex is released.
  if (clients(x)) object_register(sym_stack(), symbol_unique(), n);
  return n;
}

t_object *outlet_owner(void *outlet) {
  return is_object(outlet) ? ((t_outlet *)outlet)->owner : nullptr;
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------

t_msg_stack *qor_msgstack::find_current() {
  // Looks a stack up without making one, so a null answer means that this thread has none yet. The
  // thread handle stands in for a symbol as the key, just as msg_stack_current stores it.
  if (t_current) return t_current;
  t_hashtab *table = s_stacks.load(std::memory_order_acquire);
  if (!table) return nullptr;
  t_object *found = nullptr;
  hashtab_lookup(table, (t_symbol *)systhread_self(), &found);
  return (t_msg_stack *)found;
}

t_qor_int qor_msgstack::clients(t_msg_stack *x) {
  return __atomic_load_n(&x->clients, __ATOMIC_RELAXED);
}

void qor_msgstack::notify_modified(t_msg_stack *x) {
  static t_symbol *const ps_modified = gensym("modified");
  // Callers here release the mutex first, since a client may respond by asking for the top or
  // base, which takes it.
  if (clients(x) > 0) object_notify(x, ps_modified, nullptr);
}

top_view qor_msgstack::read_top(t_msg_stack *x) {
  // The fields are copied under one lock, so they belong together even if the stack changes right
  // after.
  lock_guard g(x);
  t_msg_stack_node *n = x->top;
  if (!n) return {};
  return {n, n->src, n->dst, n->outlet, n->inlet};
}

t_object *qor_msgstack::patcher_of(t_object *o) {
  static t_symbol *const ps_poundp = gensym("#P");
  static t_symbol *const ps_patcher = gensym("patcher");
  t_object *p = nullptr;
  // The obex entry wins; the patcher attribute is read only when that entry is missing or null.
  if (object_obex_lookup(o, ps_poundp, &p) == QOR_ERR_NONE && p) return p;
  if (object_attr_get(o, ps_patcher)) return (t_object *)object_attr_getobj(o, ps_patcher);
  return nullptr;
}

bool qor_msgstack::tracing_here() {
  if (!get(g_qor_trace)) return false;
  // With qor_preempt at zero any thread may trace; otherwise only the main thread does.
  return !__atomic_load_n(&qor_preempt, __ATOMIC_RELAXED) || systhread_ismainthread();
}

// ---- Stacks ----------------------------------------------------------------

void msg_stack_init(void) {
  std::call_once(s_init_once, [] {
    make_classes();
    t_hashtab *table = hashtab_new(0);
    if (table) hashtab_flags(table, QOR_HOLD_REF);
    g_msg_debug_stack_hash = table;
    // Stored after the classes are made, so a thread that sees the table through an acquire load
    // sees them too.
    s_stacks.store(table, std::memory_order_release);
    // Publishes the function's address under a known name. s_thing holds a function here, not an
    // object, and must be cast back before use.
    gensym("__MSG_STACK_CURRENT__")->s_thing = (t_object *)(void *)msg_stack_current;
  });
}

void *msg_stack_current(void) {
  if (t_current) return t_current;
  msg_stack_init();
  t_msg_stack *x = find_current();
  // No lock is needed between this lookup and the store below, because the key is the calling
  // thread's own handle and no other thread adds it here.
  if (!x) {
    x = stack_new();
    if (!x) return nullptr;
    t_hashtab *table = s_stacks.load(std::memory_order_acquire);
    if (table) hashtab_storeflags(table, (t_symbol *)x->thread, (t_object *)x, QOR_HOLD_REF);
    object_register(sym_stack(), symbol_unique(), x);
  }
  // Set last, so that after a failed allocation the next call tries again.
  t_current = x;
  return x;
}

void msg_stack_push(t_msg_stack *x, t_object *sender, t_symbol *s, t_qor_int ac, t_atom *av) {
  push(x, sender, s, ac, av);
}

void msg_stack_pop(t_msg_stack *x) {
  if (!x) return;
  t_msg_stack_node *n;
  {
    // The node is unlinked under the mutex and freed after it, which keeps the freeing code out of
    // the locked section. Popping the last node clears bottom as well as top.
    lock_guard g(x);
    n = x->top;
    if (!n) return;
    x->top = n->below;
    if (x->top)
      x->top->above = nullptr;
    else
      x->bottom = nullptr;
    n->below = n->above = nullptr;
  }
  freeobject(&n->ob);
}

// Each round takes and releases the mutex, so it must not be held by the caller.
void msg_stack_obliterate(void *xv) {
  t_msg_stack *x = (t_msg_stack *)xv;
  while (x && msg_stack_top(x)) msg_stack_pop(x);
}

t_msg_stack_node *msg_stack_top(t_msg_stack *x) {
  if (!x) return nullptr;
  lock_guard g(x);
  return x->top;
}

// ---- Hooks of the sends ----------------------------------------------------

void message_debug_push_outlet(void *xv, void *outlet, t_symbol *s, t_qor_int ac, t_atom *av) {
  t_msg_stack_node *n = push((t_msg_stack *)xv, outlet_owner(outlet), s, ac, av);
  // Set after the push, because only sends through an outlet have an ordinal to record.
  if (n) n->outlet = outlet_ordinal(outlet);
}

void message_debug_outlet_target(void *xv, void *outlet, t_dll *link) {
  t_msg_stack *x = (t_msg_stack *)xv;
  if (!x || !link) return;
  t_object *target = (t_object *)link->target;
  t_object *dst = owner_of(target);
  // When the link ends at an inlet, dst is the inlet's owner and the ordinal tells which inlet;
  // when it ends at the object itself, the inlet is 0.
  t_qor_int inlet = dst != target ? inlet_ordinal(target) : 0;
  {
    lock_guard g(x);
    if (x->top) {
      x->top->dst = dst;
      x->top->inlet = inlet;
    }
  }
  // Clients hear of the new target before msg_stack_traceloop is entered, and again after it in
  // case the state has changed.
  notify_modified(x);
  // g_msg_debug_ignorebreaks silences the break flag of a link, but stepping still enters the
  // trace loop.
  bool brk = (link->flags & DLL_FLAG_BREAK) && !get(g_msg_debug_ignorebreaks);
  if (brk || get(g_msg_debug_stepping)) msg_stack_traceloop(x);
  notify_modified(x);
}


void message_debug_pop_outlet(void *xv, void *outlet) {
  static t_symbol *const ps_unlockoverdrive = gensym("unlockoverdrive");
  t_msg_stack *x = (t_msg_stack *)xv;
  if (!x) return;
  // Only this send's own node: an abort may have taken it already.
  top_view top = read_top(x);
  if (!top.node || top.src != outlet_owner(outlet)) return;
  msg_stack_pop(x);
  notify_modified(x);
  // Only the outermost send goes on: with two nodes, the first pop returns here and the second
  // resets the flags.
  if (msg_stack_top(x)) return;
  set(g_msg_debug_stepping, 0);
  set(g_msg_debug_wantabort, 0);
  // A request to ignore breaks takes effect in full once the stack is empty: tracing is switched
  // off and the request itself is cleared.
  if (get(g_msg_debug_ignorebreaks) && get(g_qor_trace)) {
    set(g_qor_trace, 0);
    set(g_msg_debug_ignorebreaks, 0);
    objhook_wiretap_redraw();
    t_object *qor = gensym("qor")->s_thing;
    if (is_object(qor)) object_method(qor, ps_unlockoverdrive, (void *)0);
  }
}

void message_debug_abort_pop_check(void *xv, void *outlet) {
  t_msg_stack *x = (t_msg_stack *)xv;
  if (!x) return;
  top_view top = read_top(x);
  // Pops under the same owner test as message_debug_pop_outlet, but sends no notice and leaves the
  // flags alone.
  if (top.node && top.src == outlet_owner(outlet)) msg_stack_pop(x);
}

// ---- Queries ---------------------------------------------------------------

t_qor_int msg_debug_canpause(void) {
  // Uses find_current rather than msg_stack_current, so that asking does not create a stack.
  t_msg_stack *x = find_current();
  return get(g_qor_trace) && x && msg_stack_top(x) ? 1 : 0;
}

t_qor_int msg_stack_objectcount(void) {
  t_msg_stack *x = find_current();
  if (!x) return 0;
  lock_guard g(x);
  t_qor_int n = 0;
  for (t_msg_stack_node *p = x->bottom; p; p = p->above) n++;
  return n;
}

t_qor_int msg_stack_contains_object(t_object *o) {
  t_msg_stack *x = find_current();
  if (!x || !o) return 0;
  lock_guard g(x);
  // Only the bottom node's sender needs a test of its own. When A sends to B and B to C, the nodes
  // are A to B and B to C: A is found here, B and C as targets in the loop.
  if (x->bottom && x->bottom->src == o) return 1;
  for (t_msg_stack_node *p = x->bottom; p; p = p->above)
    if (p->dst == o) return 1;
  return 0;
}
