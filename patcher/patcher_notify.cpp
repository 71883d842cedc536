// Notices from the patcher to its views ("boxnotify", "linenotify",
// "patchernotify"), the side effects on the way, the batched box redraw, the
// bulk update and the patcher's own "notify" handler.
#include <deque>
#include <mutex>

#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/runtime/defer.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/qelem.h"
#include "core/objects/symbol.h"
#include "core/runtime/systhread.h"
#include "patcher/jpatcher_private.h"
#include "core/objects/class.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_boxcommands.h"

namespace {

// Turns changes to boxes, cords and the patcher into messages to the patcher's views, and settles
// what hangs on a box as it changes. On the main thread a notice goes straight to its worker; from
// another thread it is queued, and one deferred call per record runs the same worker later. A box
// freed off the main thread cannot wait, so its ties are cut at once and the views get its id, not
// a pointer. A bulk update marks moved boxes with a bit and updates their cords when it ends. The
// last part answers notices sent to the patcher itself.
enum e_kind { k_box, k_line, k_patcher, k_clients };

// A notice raised off the main thread, waiting for the main thread.
struct t_pending {
  e_kind kind;
  t_symbol *msg;
  t_object *obj;   // null once the object was freed
  t_symbol *id;    // box id, for a "free" whose box is gone
  bool dead;       // dropped: its object was freed first
};

// The lock guards the queue alone. It is held to push, pop or mark a record and let go before a
// notice is delivered, because a view may raise a new notice while it handles one and std::mutex
// cannot be taken twice by the same thread.
struct t_notices {
  std::mutex lock;
  std::deque<t_pending> queue;
};

// May be null; enqueue, drain_one and drop_waiting then have nothing to do.
t_notices *notices_of(t_jpatcher *x) { return (t_notices *)x->p_notices; }

t_atom sym_atom(t_symbol *s) {
  t_atom a;
  a.a_type = A_SYM;
  a.a_w.w_sym = s;
  return a;
}

t_atom obj_atom(t_object *o) {
  t_atom a;
  a.a_type = A_OBJ;
  a.a_w.w_obj = o;
  return a;
}

bool has_name(t_symbol *s) { return s && s->s_name && s->s_name[0]; }

void send_views(t_jpatcher *x, t_symbol *selector, long argc, t_atom *argv) {
  for (t_object *v : jpatcher_snapshot(x->p_views)) typedmess(v, selector, argc, argv);
}

// Runs, on the main thread, the pvar connection of the box that now has the
// id in the atom (it may be gone by then).
void connect_worker(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return;
  if (t_object *box = jpatcher_boxindex_lookup(x, argv[0].a_w.w_sym)) jpatcher_connectpvars(x, box);
}

// Steps on the patcher's side of a box notice, before the views hear of it.
void box_effects(t_jpatcher *x, t_object *box, t_symbol *msg) {
  t_jbox *b = jpatcher_asbox(box);
  // The log and p_lastnewobject hold bare pointers to the box, which would dangle once it is
  // freed.
  if (msg == ps_free && x->p_newobjectlog) linklist_chuckobject(x->p_newobjectlog, box);
  if (msg == ps_free && x->p_lastnewobject == box) x->p_lastnewobject = nullptr;
  if (msg == ps_free) jpatcher_obtrusive_forgetbox(x, box);
  // Freeing a named box counts as losing its name. Listeners are told first, while the table entry
  // and the pvar connections still stand.
  if (msg == ps_varname_unset || msg == ps_free) {
    if (has_name(b->b_varname)) {
      object_notify(x, ps_varname_unset, b->b_varname);
      // The entry goes only if it still leads to this box. If another box has since been stored
      // under the same name, the entry is that box's and must stay.
      t_object *held = nullptr;
      if (x->p_namedboxes && !hashtab_lookup(x->p_namedboxes, b->b_varname, &held) && held == box)
        hashtab_chuckkey(x->p_namedboxes, b->b_varname);
      // At once, while the box is still there.
      jpatcher_disconnectpvars(x, box);
    }
  } else if (msg == ps_varname_set && has_name(b->b_varname)) {
    // Stored before the notice below, so a listener that looks the name up finds the box.
    if (x->p_namedboxes) hashtab_store(x->p_namedboxes, b->b_varname, box);
    // The connection is made in a later turn and carries the id, not the box, since the box may be
    // freed before then. A box without an id is not connected here.
    if (has_name(b->b_id)) {
      t_atom a = sym_atom(b->b_id);
      defer_low(x, QOR_METHOD(connect_worker), ps_varname_set, 1, &a);
    }
    object_notify(x, ps_varname_set, b->b_varname);
  }
}

// Comes after the views have been told, so on "free" they hear of the box before its cords are
// freed.
void box_cords(t_jpatcher *x, t_object *box, t_symbol *msg) {
  if (msg == ps_free) {
    jpatcher_freelinesofbox(x, box);
  } else if (msg == ps_patching_rect) {
    // Within a bulk update the box is only marked, with the bit of the innermost update. A cord
    // between two moved boxes is then updated once at the end, not once for each box.
    if (x->p_inbulkupdate) {
      jpatcher_asbox(box)->b_temp |= x->p_tempmarkbit;
      return;
    }
    for (t_object *line : jpatcher_cordsofbox(x, box)) jpatcher_updateline(x, line);
  }
}

// Shared by the direct path and the queue. The order matters: the patcher's own tables are settled
// first, then the views hear, then the cords follow. A notice whose box is already gone never gets
// past the null test; drain_one sends that one to the views itself.
void box_worker(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 2 || argv[0].a_type != A_SYM || argv[1].a_type != A_OBJ) return;
  t_symbol *msg = argv[0].a_w.w_sym;
  t_object *box = argv[1].a_w.w_obj;
  if (!box) return;
  box_effects(x, box, msg);
  send_views(x, ps_boxnotify, argc, argv);
  box_cords(x, box, msg);
}

// A cord notice has no effect on the patcher's side. For a cord freed off the main thread the
// second atom holds a null object.
void line_worker(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (argc >= 2) send_views(x, ps_linenotify, argc, argv);
}

void patcher_worker(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (argc >= 2) send_views(x, ps_patchernotify, argc, argv);
}

// Delivers the oldest waiting notice; one call is deferred per notice.
void drain_one(t_jpatcher *x, t_symbol *, long, t_atom *) {
  t_notices *n = notices_of(x);
  if (!n) return;
  // The record is copied out and removed under the lock, then delivered with the lock released.
  t_pending p;
  {
    std::lock_guard<std::mutex> hold(n->lock);
    if (n->queue.empty()) return;
    p = n->queue.front();
    n->queue.pop_front();
  }
  // A dropped record still uses up its deferred call. With a dead record A ahead of a live B, the
  // first call takes A and does nothing and the second delivers B, so calls and records stay
  // paired.
  if (p.dead) return;
  t_atom av[3] = {sym_atom(p.msg), obj_atom(p.obj), sym_atom(p.id)};
  switch (p.kind) {
    case k_box:
      // box_freed_elsewhere has already done the patcher's side, so just the views are told:
      // "free", a null object and, if the box had one, its id as a third atom.
      if (!p.obj) {
        send_views(x, ps_boxnotify, p.id ? 3 : 2, av);  // the box is gone
        return;
      }
      box_worker(x, ps_boxnotify, 2, av);
      return;
    case k_line:
      line_worker(x, ps_linenotify, 2, av);
      return;
    case k_patcher:
      patcher_worker(x, ps_patchernotify, 2, av);
      return;
    // For the patcher's listeners, not its views: the lost name travels in the id field and is
    // passed on as the notice's data.
    case k_clients:
      object_notify(x, p.msg, p.id);
      return;
  }
}

// Called from threads other than the main one. The record is pushed before the call is deferred,
// so the call cannot run ahead of its record; records leave in the order they came.
void enqueue(t_jpatcher *x, const t_pending &p) {
  t_notices *n = notices_of(x);
  if (!n) return;
  {
    std::lock_guard<std::mutex> hold(n->lock);
    n->queue.push_back(p);
  }
  defer_low(x, QOR_METHOD(drain_one), nullptr, 0, nullptr);
}

// Waiting notices of an object that is being freed are dropped.
void drop_waiting(t_jpatcher *x, t_object *o) {
  t_notices *n = notices_of(x);
  if (!n) return;
  std::lock_guard<std::mutex> hold(n->lock);
  // Marked, not erased, because a deferred call is already under way for each record. Several
  // records may name the same object, so the whole queue is walked.
  for (t_pending &p : n->queue)
    if (p.obj == o) p.dead = true;
}

// A box freed off the main thread: what refers to the box is settled now;
// the views hear of it later by id.
void box_freed_elsewhere(t_jpatcher *x, t_object *box) {
  t_jbox *b = jpatcher_asbox(box);
  // First of all, so that no waiting record hands the main thread a pointer to the freed box.
  drop_waiting(x, box);
  if (x->p_newobjectlog) linklist_chuckobject(x->p_newobjectlog, box);
  if (x->p_lastnewobject == box) x->p_lastnewobject = nullptr;
  if (has_name(b->b_varname)) {
    t_object *held = nullptr;
    if (x->p_namedboxes && !hashtab_lookup(x->p_namedboxes, b->b_varname, &held) && held == box)
      hashtab_chuckkey(x->p_namedboxes, b->b_varname);
    jpatcher_disconnectpvars(x, box);
    // Queued ahead of the "free" below, which keeps the main thread's order: the name is given up
    // before the box is announced gone.
    enqueue(x, {k_clients, ps_varname_unset, nullptr, b->b_varname, false});
  }
  // The cords refer to the box as their end, so they must go now, before the views have heard.
  jpatcher_freelinesofbox(x, box);
  enqueue(x, {k_box, ps_free, nullptr, has_name(b->b_id) ? b->b_id : nullptr, false});
}

}  // namespace

// The queue type is local to this code, so it is handed out as a plain pointer, to be given back
// to jpatcher_notices_free.
void *jpatcher_notices_new() { return new t_notices; }
// The cast back is needed for the destructors of the lock and the queue to run. Null does nothing.
void jpatcher_notices_free(void *notices) { delete (t_notices *)notices; }

// The single entry for box notices. The main thread delivers before returning; elsewhere "free" is
// settled in place, while the box can still be read, and other messages wait in the queue with the
// pointer.
void jpatcher_boxnotify(t_jpatcher *x, t_object *box, t_symbol *msg) {
  if (!x || !box || !msg) return;
  // A box is announced gone once, while it is still linked.
  if (msg == ps_free && !x->p_freeing && !jpatcher_firstfreenotice(x, box)) return;
  if (systhread_ismainthread()) {
    t_atom av[2] = {sym_atom(msg), obj_atom(box)};
    box_worker(x, ps_boxnotify, 2, av);
    return;
  }
  if (msg == ps_free) {
    box_freed_elsewhere(x, box);
    return;
  }
  enqueue(x, {k_box, msg, box, nullptr, false});
}

void jpatcher_linenotify(t_jpatcher *x, t_object *line, t_symbol *msg) {
  if (!x || !line || !msg) return;
  if (systhread_ismainthread()) {
    t_atom av[2] = {sym_atom(msg), obj_atom(line)};
    line_worker(x, ps_linenotify, 2, av);
    return;
  }
  // Views learn that a cord was freed but not which one, as the pointer would be stale by the time
  // they hear.
  if (msg == ps_free) {
    drop_waiting(x, line);
    enqueue(x, {k_line, msg, nullptr, nullptr, false});
    return;
  }
  enqueue(x, {k_line, msg, line, nullptr, false});
}

void jpatcher_patchernotify(t_jpatcher *x, t_symbol *msg) {
  if (!x || !msg) return;
  if (systhread_ismainthread()) {
    t_atom av[2] = {sym_atom(msg), obj_atom(&x->p_ob)};
    patcher_worker(x, ps_patchernotify, 2, av);
  } else {
    enqueue(x, {k_patcher, msg, &x->p_ob, nullptr, false});
  }
  if (msg == ps_title && x->p_owntab) object_method(x->p_owntab, gensym("titlechanged"));
}

// Given a view, notifies the listeners of that view alone; given null, those of each view of x.
// These go out on the calling thread and do not pass through the queue.
static void notify_transaction(t_jpatcher *x, t_object *view, t_symbol *msg) {
  if (!x) return;
  if (view) {
    object_notify(view, msg, nullptr);
    return;
  }
  for (t_object *v : jpatcher_snapshot(x->p_views)) object_notify(v, msg, nullptr);
}

void jpatcher_notifybegintransaction(t_jpatcher *x, t_object *view) {
  static t_symbol *const ps_begintransaction = gensym("begintransaction");
  notify_transaction(x, view, ps_begintransaction);
}

void jpatcher_notifyendtransaction(t_jpatcher *x, t_object *view) {
  static t_symbol *const ps_endtransaction = gensym("endtransaction");
  notify_transaction(x, view, ps_endtransaction);
}

void jpatcher_redraw(t_jpatcher *x) { jpatcher_patchernotify(x, ps_redraw); }

void jpatcher_viewnotify(t_jpatcher *) {}

// ---- Batched box redraw -------------------------------------------------------

void jpatcher_redrawboxes_set(t_jpatcher *x) {
  if (x && x->p_redrawqelem) sysqelem_set((t_sysqelem *)x->p_redrawqelem);
}

// Turns the redraw noted in each box's b_spooled into a notice. 0 means none, an odd value
// "redrawcontents", any other value "redraw": 1 and 3 give the first, 2 the second.
void jpatcher_redrawboxes(t_jpatcher *x) {
  if (!jpatcher_valid(x)) return;
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) {
    t_jbox *b = jpatcher_asbox(box);
    char kind = b->b_spooled;
    if (!kind) continue;
    // Cleared before the notice goes out, so a redraw asked for while it is handled is kept for
    // the next pass.
    b->b_spooled = 0;
    jpatcher_boxnotify(x, box, (kind & 1) ? ps_redrawcontents : ps_redraw);
  }
}

// ---- Bulk update ------------------------------------------------------------------

void jpatcher_beginbulkupdate(t_jpatcher *x) {
  if (!x) return;
  // One bit per nesting level: the first update uses 1, one begun inside it 2, the next 4. Each
  // begin needs its own finish.
  x->p_tempmarkbit = x->p_tempmarkbit ? x->p_tempmarkbit << 1 : 1;
  // Finishing leaves the marks on the boxes, so those of an earlier update at this level are wiped
  // here.
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) jpatcher_asbox(box)->b_temp &= ~x->p_tempmarkbit;
  x->p_inbulkupdate = 1;
}

// An outer update still running keeps deferring cord updates.
void jpatcher_finishbulkupdate(t_jpatcher *x) {
  // A finish without a begin finds no bit and does nothing.
  if (!x || !x->p_tempmarkbit) return;
  const t_qor_int bit = x->p_tempmarkbit;
  auto marked = [bit](t_object *box) { return box && (jpatcher_asbox(box)->b_temp & bit); };
  for (t_object *line : jpatcher_snapshot(x->p_lines))
    if (marked(jpatcher_line_box1(line)) || marked(jpatcher_line_box2(line))) jpatcher_updateline(x, line);
  // Back to the enclosing level: 2 becomes 1 and cords stay deferred; 1 becomes 0 and the bulk
  // update is over.
  x->p_tempmarkbit >>= 1;
  x->p_inbulkupdate = x->p_tempmarkbit != 0;
}

// Inlet and outlet positions and the order of the outlet's cords are the
// cord code's; here the cord is straightened, its drawn path dropped (its
// ends moved) and the change announced.
void jpatcher_updateline(t_jpatcher *, t_object *line) {
  static t_symbol *const ps_straighten = gensym("straighten");
  if (jpatcher_understands(line, ps_straighten)) {
    t_atom rv;
    object_method_typed(line, ps_straighten, 0, nullptr, &rv);
  }
  jpatchline_notifychanged((t_jpatchline *)line);
}

void jpatcher_freelinesofbox(t_jpatcher *x, t_object *box) {
  for (t_object *line : jpatcher_cordsofbox(x, box)) {
    // Taken off the list before it is freed, so p_lines never holds a dead cord.
    linklist_chuckobject(x->p_lines, line);
    object_free(line);
  }
}

// Frees the cord if either end is the object in argv[0]. Unlike jpatcher_freelinesofbox it leaves
// p_lines alone.
void jpatcher_freelineifattached(t_object *line, t_symbol *, long argc, t_atom *argv) {
  if (!line || argc < 1 || argv[0].a_type != A_OBJ || !argv[0].a_w.w_obj) return;
  t_object *o = argv[0].a_w.w_obj;
  if (jpatcher_line_box1(line) == o || jpatcher_line_box2(line) == o) object_free(line);
}

// ---- The patcher's own notify handler -------------------------------------------

namespace {

// Notices from one of several views: selection tinges in the other views.
void view_notice(t_jpatcher *x, t_object *view, t_qor_int index, t_symbol *msg, void *data) {
  static t_symbol *const ps_attr_modified = gensym("attr_modified");
  static t_symbol *const ps_selectedboxes = gensym("selectedboxes");
  static t_symbol *const ps_startdrag = gensym("startdrag");
  static t_symbol *const ps_enddrag = gensym("enddrag");
  static t_symbol *const ps_startmoveboxes = gensym("startmoveboxes");
  static t_symbol *const ps_endmoveboxes = gensym("endmoveboxes");
  const t_qor_int nviews = jpatcher_getnumviews(x);
  if (msg == ps_attr_modified) {
    // During a drag the selection may change many times, so the check is put off until "enddrag"
    // makes it once.
    if (data && attr_getname((t_object *)data) == ps_selectedboxes && !x->p_draginview)
      jpatcher_checktinge(x, view, nviews, index, 0);
  } else if (msg == ps_startdrag) {
    x->p_draginview = 1;
  } else if (msg == ps_enddrag) {
    x->p_draginview = 0;
    jpatcher_checktinge(x, view, nviews, index, 0);
  } else if (msg == ps_startmoveboxes) {
    jpatcher_fadetinges(x->p_movetinge);  // a move that never ended
    // The result is kept, since these tinges stay until "endmoveboxes" fades them; the checks
    // above drop theirs.
    x->p_movetinge = jpatcher_checktinge(x, view, nviews, index, 1);
  } else if (msg == ps_endmoveboxes) {
    jpatcher_fadetinges(x->p_movetinge);
    x->p_movetinge = nullptr;
  }
}

}  // namespace

t_qor_err jpatcher_notify(t_jpatcher *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  static t_symbol *const ps_attr_modified = gensym("attr_modified");
  static t_symbol *const ps_paint = gensym("paint");
  static t_symbol *const ps_inspectorchange = gensym("inspectorchange");
  static t_symbol *const ps_defaultvaluechanged = gensym("defaultvaluechanged");
  if (!x) return QOR_ERR_NONE;
  if (msg == ps_defaultvaluechanged) {
    jpatcher_defaultvaluechanged(x, (t_object *)sender, (const struct _defaults_change *)data);
    return QOR_ERR_NONE;
  }
  // The patcher hears its own attribute changes and redraws for those whose "paint" attribute is
  // nonzero.
  if (sender == &x->p_ob) {
    if (msg == ps_attr_modified && data) {
      t_symbol *name = attr_getname((t_object *)data);
      if (name && object_attr_attr_getlong(&x->p_ob, name, ps_paint)) jpatcher_redraw(x);
    }
    return QOR_ERR_NONE;
  }
  // The pointer must be cleared here, or later uses of p_project would reach a freed object.
  if (sender && sender == x->p_project && msg == ps_free) {
    object_detach_byptr(x, x->p_project);
    x->p_project = nullptr;
    return QOR_ERR_NONE;
  }
  // What follows serves other views, so with a single view there is nothing to do.
  if (!sender || !x->p_views || msg == ps_inspectorchange || jpatcher_getnumviews(x) <= 1) return QOR_ERR_NONE;
  const t_qor_int index = linklist_objptr2index(x->p_views, sender);
  if (index >= 0) view_notice(x, (t_object *)sender, index, msg, data);
  return QOR_ERR_NONE;
}
