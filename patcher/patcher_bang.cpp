// Load-bang in three phases, close-bang, free-bang, and the "setrock" and
// "notifypreview" broadcasts to the objects of a patcher.
#include "core/objects/object.h"
#include "core/objects/obex.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher_private.h"

namespace {

// Sends the messages that mark a patcher's loading, closing and freeing to the objects in its
// boxes, and passes two settings down through subpatchers. Every walk goes over a snapshot of the
// box list, so an object may add or remove boxes while it handles a message. Load-bang sorts boxes
// by class into phases, with notices to observers between them, and runs once per event serial.
// Free-bang runs once per patcher and reaches subpatchers before the patcher's own objects.
// Load-bang and close-bang stay within the one patcher.
struct t_bangsyms {
  t_symbol *loadbang = gensym("loadbang"), *closebang = gensym("closebang"), *freebang = gensym("freebang"),
           *bang = gensym("bang"), *preset = gensym("preset"), *loadmess = gensym("loadmess"),
           *patcherargs = gensym("patcherargs"), *enable = gensym("enable"),
           *notifypreview = gensym("notifypreview"), *loadbang_start = gensym("loadbang_start"),
           *loadbang_parameter = gensym("loadbang_parameter"), *loadbang_pattr = gensym("loadbang_pattr"),
           *loadbang_internal = gensym("loadbang_internal"), *loadbang_loadbang = gensym("loadbang_loadbang"),
           *loadbang_end = gensym("loadbang_end");
};

// Built on first use and deliberately not freed, so it stays usable until the process ends.
const t_bangsyms &bs() {
  static const t_bangsyms *s = new t_bangsyms;
  return *s;
}

bool understands(t_object *o, t_symbol *m) { return o && jpatcher_understands((t_object *)o, m); }

// The object an object box holds; null for interface objects (which hold
// themselves) and empty boxes.
t_object *held_object(t_object *box) {
  t_object *o = jpatcher_boxobject(box);
  return o && o != box ? o : nullptr;
}

// Subpatchers of an object, asked one index at a time until none.
template <class F>
void each_subpatcher(t_object *obj, F fn) {
  // The index travels as a pointer-sized argument. The first null or invalid answer ends the walk:
  // an object with two subpatchers is asked for 0, 1 and 2.
  if (!understands(obj, ps_subpatcher)) return;
  for (intptr_t i = 0;; i++) {
    t_object *sub = (t_object *)object_method(obj, ps_subpatcher, (void *)i, nullptr);
    if (!sub || !jpatcher_valid((t_jpatcher *)sub)) break;
    fn((t_jpatcher *)sub);
  }
}

// A box gets at most one load-bang: if the box itself understands the message, the object it holds
// is not asked.
void give_loadbang(t_object *box) {
  const t_bangsyms &s = bs();
  if (understands(box, s.loadbang)) {
    object_method(box, s.loadbang);
    return;
  }
  t_object *o = jpatcher_boxobject(box);
  if (o && o != box && understands(o, s.loadbang)) object_method(o, s.loadbang);
}

enum e_phase { k_preset, k_internal, k_last };

// Interface objects are judged by their own class, since they hold themselves. An empty box has no
// class and falls into the middle phase, where give_loadbang finds nothing to call unless the box
// itself answers.
e_phase phase_of(t_object *box) {
  const t_bangsyms &s = bs();
  t_object *o = jpatcher_boxobject(box);
  t_symbol *cls = o ? object_classname(o) : nullptr;
  if (cls == s.preset) return k_preset;
  if (cls == s.loadbang || cls == s.loadmess || cls == s.patcherargs) return k_last;
  return k_internal;
}

void run_phase(t_jpatcher *x, e_phase phase) {
  // An earlier load-bang may have freed a box still in the snapshot, so the live test must come
  // before phase_of touches it. Each phase takes a new snapshot, so a box made in one phase can
  // still be served in a later one.
  for (t_object *box : jpatcher_snapshot(x->p_boxes))
    if (jpatcher_live(box) && phase_of(box) == phase) give_loadbang(box);
}

void setrock_in(t_jpatcher *x, t_qor_int value, t_qor_int recursive) {
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) {
    t_object *o = held_object(box);
    if (!o) continue;
    // The object is told before its subpatchers are entered, and interface objects are passed
    // over.
    if (understands(o, bs().enable)) object_method(o, bs().enable, (void *)(intptr_t)value);
    if (recursive) each_subpatcher(o, [&](t_jpatcher *sub) { setrock_in(sub, value, recursive); });
  }
}

void notifypreview_in(t_jpatcher *x, void *data) {
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) {
    t_object *o = held_object(box);
    if (!o) continue;
    if (understands(o, bs().notifypreview)) object_method(o, bs().notifypreview, data);
    each_subpatcher(o, [&](t_jpatcher *sub) { notifypreview_in(sub, data); });
  }
}

}  // namespace

void jpatcher_loadbang(t_jpatcher *x) {
  if (!x) return;
  const t_bangsyms &s = bs();
  t_qor_int serial = __atomic_load_n(&g_qor_serialno, __ATOMIC_ACQUIRE);
  // The serial is stored before anything is sent, so a call made from within a load-bang returns
  // here. With 41 stored and the global at 42 the phases run; a second call during 42 does
  // nothing.
  if (x->p_loadbangserial == serial) return;
  x->p_loadbangserial = serial;
  qor_tick_wake();  // the event ends with the next tick, even in a sleeping application
  object_notify(x, s.loadbang_start, nullptr);
  object_notify(x, s.loadbang_parameter, nullptr);
  object_notify(x, s.loadbang_pattr, nullptr);
  run_phase(x, k_preset);
  object_notify(x, s.loadbang_internal, nullptr);
  run_phase(x, k_internal);
  object_notify(x, s.loadbang_loadbang, nullptr);
  run_phase(x, k_last);
  object_notify(x, s.loadbang_end, nullptr);
}

void jpatcher_closebang(t_jpatcher *x) {
  if (!x) return;
  // Each object gets the symbol "bang" as argument.
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) {
    t_object *o = held_object(box);
    if (o && understands(o, bs().closebang)) object_method(o, bs().closebang, bs().bang);
  }
}

void jpatcher_freebang(t_jpatcher *x) {
  if (!x || x->p_freebangdone) return;
  std::vector<t_object *> boxes = jpatcher_snapshot(x->p_boxes);
  // Depth first: with A holding B and B holding C, the objects of C are told first, then those of
  // B, then those of A.
  for (t_object *box : boxes)
    if (t_object *o = held_object(box)) each_subpatcher(o, [](t_jpatcher *sub) { jpatcher_freebang(sub); });
  for (t_object *box : boxes) {
    t_object *o = held_object(box);
    if (o && understands(o, bs().freebang)) object_method(o, bs().freebang);
  }
  x->p_freebangdone = 1;
}

void jpatcher_getnextloadbang(t_jpatcher *x, t_object **next) {
  // A null patcher yields null, so the caller's variable is set either way.
  if (next) *next = x ? x->p_nextloadbang : nullptr;
}

void jpatcher_setnextloadbang(t_jpatcher *x, t_object *next) {
  if (x) x->p_nextloadbang = next;
}

void jpatcher_setrock(t_jpatcher *x, t_qor_int value, t_qor_int recursive) {
  if (x) setrock_in(x, value, recursive);
}

void jpatcher_notifypreview(t_jpatcher *x, void *data) {
  if (x) notifypreview_in(x, data);
}
