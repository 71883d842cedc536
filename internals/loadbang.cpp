// The load-bang queue, and the loadbang object.
#include "internals/loadbang.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/inputstate.h"
#include "core/runtime/loadbang_option.h"
#include "core/objects/symbol.h"
#include "core/objects/traversal.h"
#include "internals/builtin_bus.h"
#include "internals/bus_util.h"
#include "internals/operators_support.h"
#include "internals/internals_init.h"
#include "patcher/jpatcher.h"

using qor_bus::as_method;


namespace {

// ---- The queue (main thread) -------------------------------------------------

t_object *s_head = nullptr;

// The patchers a running pass has yet to reach, and the one it is serving;
// passes nest when a load-bang loads another patcher.
struct pass {
  t_object *next;
  t_object *current;
};
std::vector<pass *> s_passes;

bool debugging() { return g_qor_debug != 0; }

t_object *next_of(t_object *p) {
  static t_symbol *const ps_getnextloadbang = gensym("getnextloadbang");
  t_object *next = nullptr;
  object_method(p, ps_getnextloadbang, &next);
  return next;
}

void set_next(t_object *p, t_object *next) {
  static t_symbol *const ps_setnextloadbang = gensym("setnextloadbang");
  object_method(p, ps_setnextloadbang, next);
}

// Takes p out of the chain starting at *head.
void unlink_from(t_object **head, t_object *p) {
  if (!*head) return;
  if (*head == p) {
    *head = next_of(p);
    set_next(p, nullptr);
    return;
  }
  for (t_object *q = *head; q;) {
    t_object *n = next_of(q);
    if (n == p) {
      set_next(q, next_of(p));
      set_next(p, nullptr);
      return;
    }
    q = n;
  }
}

t_symbol *ps_loadbang_sym() {
  static t_symbol *const s = gensym("loadbang");
  return s;
}

t_symbol *ps_clean_sym() {
  static t_symbol *const s = gensym("clean");
  return s;
}

t_qor_int collect_held(void *box, void *arg) {
  if (t_object *o = qor_bus::box_object(static_cast<t_object *>(box)))
    static_cast<std::vector<t_object *> *>(arg)->push_back(o);
  return 0;
}

// Subpatchers first, then the patcher.
void walk_children_first(t_object *p, std::vector<t_object *> &order) {
  if (ispatcher(p)) {
    t_linklist *boxes = reinterpret_cast<t_jpatcher *>(p)->p_boxes;
    std::vector<t_object *> objects;
    if (boxes) linklist_funall(boxes, collect_held, &objects);
    for (t_object *o : objects) {
      // A subpatcher box holds the patcher itself; other holders name theirs.
      if (ispatcher(o)) {
        if (o != p) walk_children_first(o, order);
        continue;
      }
      // Box classes answer "subpatcher" in either calling form.
      for (t_qor_int k = 0;;) {
        t_object *sub = static_cast<t_object *>(object_subpatcher(o, &k, nullptr));
        if (!sub || sub == p) break;
        walk_children_first(sub, order);
      }
    }
  }
  order.push_back(p);
}

// ---- The loadbang object ------------------------------------------------------

typedef struct _loadbang {
  t_object l_ob;
  void *l_out;
} t_loadbang;

t_class *s_loadbang_class = nullptr;

bool loadbang_suppressed() {
  return CmdKeyDown() && ShiftKeyDown() && !noloadbangdisable_get();
}

void loadbang_loadbang(t_loadbang *x) {
  if (!loadbang_suppressed()) outlet_bang(x->l_out);
}

void loadbang_bang(t_loadbang *x) { outlet_bang(x->l_out); }

void loadbang_assist(t_loadbang *, void *, long m, long, char *s) {
  if (m == BUS_ASSIST_OUTLET) builtin_assist(s, " Outputs bang When Patcher Window is Loaded");
}

void make_class() {
  t_class *c = class_new("loadbang", as_method(loadbang_new), nullptr, sizeof(t_loadbang), nullptr, 0);
  class_addmethod(c, as_method(loadbang_loadbang), "loadbang", A_CANT, 0);
  class_addmethod(c, as_method(loadbang_bang), "bang", 0);
  class_addmethod(c, as_method(loadbang_bang), "dblclick", A_CANT, 0);
  class_addmethod(c, as_method(loadbang_assist), "assist", A_CANT, 0);
  class_register(gensym("box"), c);
  s_loadbang_class = c;
}

}  // namespace

void loadbang_queueobject(t_object *patcher) {
  if (!patcher) return;
  // Queued twice, a patcher would link to itself and no walk would end.
  for (t_object *q = s_head; q; q = next_of(q))
    if (q == patcher) return;
  set_next(patcher, s_head);
  s_head = patcher;
}

void loadbang_deleteobject(t_object *patcher) {
  if (!patcher) return;
  unlink_from(&s_head, patcher);
  // A running pass must neither reach a freed patcher nor go on from it.
  for (pass *r : s_passes) {
    if (r->current == patcher) r->current = nullptr;
    unlink_from(&r->next, patcher);
  }
}

void loadbang_clearqueue(void) {
  if (debugging()) post("loadbang_clearqueue");
  if (!s_passes.empty()) return;
  s_head = nullptr;
}

void loadbang_dequeue(void) {
  // Take the chain and reverse it: the patcher queued first comes first.
  t_object *chain = s_head;
  s_head = nullptr;
  t_object *reversed = nullptr;
  while (chain) {
    t_object *next = next_of(chain);
    set_next(chain, reversed);
    reversed = chain;
    chain = next;
  }
  pass run{reversed, nullptr};
  s_passes.push_back(&run);
  if (debugging()) post("loadbang_dequeue...");
  while (run.next) {
    run.current = run.next;
    run.next = next_of(run.current);
    set_next(run.current, nullptr);
    object_method(run.current, ps_loadbang_sym());
    // A patcher freed by its own load-bang gets nothing more.
    if (run.current) object_method(run.current, ps_clean_sym());
  }
  s_passes.pop_back();
}

void loadbang_patcher(t_object *patcher) {
  if (!patcher) return;
  std::vector<t_object *> order;
  walk_children_first(patcher, order);
  for (t_object *p : order) {
    object_method(p, ps_loadbang_sym());
    object_method(p, ps_clean_sym());
  }
}

void loadbang_initclass(void) {
  static std::once_flag once;
  std::call_once(once, make_class);
}

void *loadbang_new(void) {
  loadbang_initclass();
  t_loadbang *x = static_cast<t_loadbang *>(object_alloc(s_loadbang_class));
  if (!x) return nullptr;
  x->l_out = bangout(x);
  return x;
}
