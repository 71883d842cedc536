// Deferred call records: an atom copy and a queue element (or a system
// queue element) that runs the call once on the main thread and frees the
// record.
#include "core/runtime/defer.h"
#include "core/objects/dispatch.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "core/objects/class.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"

namespace {

// Packs a call into a record object with its owner, selector, function and a copy of its atoms.
// The queueing functions give the record a queue element that later runs defer_exec, which makes
// the call and frees the record; defer_free then releases the atoms and the element. The record
// owns its element, so freeing the record drops both. Until the call runs, defer_forgetowner can
// cancel it through d_ownergone.
typedef struct _defer_record {
  t_object d_ob;
  void *d_owner;
  t_symbol *d_sel;
  method d_fn;
  t_qor_int d_argc;
  t_atom *d_argv;             // copy, or null
  void *d_elem;               // t_qelem, or t_sysqelem when d_sys
  short d_idle;               // selector "idlepriority": not purged with the owner
  char d_sys;
  std::atomic<char> d_ownergone;
} t_defer_record;

t_class *s_defer_class = nullptr;
std::once_flag s_defer_once;
t_symbol *ps_idlepriority = nullptr;

// Concurrent first callers wait in call_once, so the class and the symbol are both set when this
// returns.
void defer_initclass() {
  std::call_once(s_defer_once, [] {
    ps_idlepriority = gensym("idlepriority");
    s_defer_class = class_new("", nullptr, QOR_METHOD(defer_free), sizeof(t_defer_record), nullptr, 0);
  });
}

using qor_object::is_object;

t_defer_record *record_new(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  defer_initclass();
  t_defer_record *r = (t_defer_record *)object_alloc(s_defer_class);
  if (!r) return nullptr;
  r->d_owner = owner;
  r->d_sel = sel;
  r->d_fn = fn;
  r->d_argc = 0;
  r->d_argv = nullptr;
  r->d_elem = nullptr;
  // Symbols are compared by pointer. The class set-up above must come first: until then
  // ps_idlepriority is null and a null selector would match it.
  r->d_idle = sel == ps_idlepriority;
  r->d_sys = 0;
  r->d_ownergone.store(0);
  if (argc > 0 && argv) {
    r->d_argv = (t_atom *)sysmem_newptr((t_qor_size)argc * sizeof(t_atom));
    if (!r->d_argv) {
      object_free(r);
      return nullptr;
    }
    // A flat copy: the caller's array may go away, but symbols and objects that the atoms point to
    // are not duplicated.
    memcpy(r->d_argv, argv, (size_t)argc * sizeof(t_atom));
    // Set only once the copy exists, so a null d_argv goes with a count of 0.
    r->d_argc = argc;
  }
  return r;
}

t_defer_record *queued(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv, bool front) {
  t_defer_record *r = record_new(owner, fn, sel, argc, argv);
  if (!r) return nullptr;
  t_qelem *q = qelem_new(r, QOR_METHOD(defer_exec));
  if (!q) {
    object_free(r);
    return nullptr;
  }
  r->d_elem = q;
  // Set before queueing, so the element carries its purge owner from the moment it is in the
  // queue. An idle-priority call leaves it unset.
  if (!r->d_idle) q->q_purgeowner = (t_object *)owner;
  // From here the main thread may run and free the record at any moment, so all fields are filled
  // in above and r is not read again.
  if (front)
    qelem_front(q);
  else
    qelem_set(q);
  return r;
}

}  // namespace

// Lets queue code recognise an element whose argument is a defer record, the type that
// defer_forgetowner expects.
bool defer_isrunner(method fn) { return fn == QOR_METHOD(defer_exec); }

void defer_forgetowner(void *record, t_object *x) {
  t_defer_record *r = (t_defer_record *)record;
  if (r && r->d_owner == x) r->d_ownergone.store(1);
}

// The direct call passes argv itself, uncopied. Off the main thread null means that nothing could
// be queued, so null alone does not tell whether the call ran.
void *defer(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  if (systhread_ismainthread()) {
    if (fn) dispatch_call(fn, owner, sel, (intptr_t)argc, argv);
    return nullptr;
  }
  return defer_low(owner, fn, sel, argc, argv);
}

void *defer_medium(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  return defer(owner, fn, sel, argc, argv);
}

void *defer_low(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  return queued(owner, fn, sel, argc, argv, false);
}

void *defer_front(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  return queued(owner, fn, sel, argc, argv, true);
}

void *defer_sys_low(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  static t_symbol *const ps_nobox = gensym("nobox");
  static t_symbol *const ps_sysqelem = gensym("sysqelem");
  static t_symbol *const ps_set = gensym("set");
  sysqelem_initclass();
  t_defer_record *r = record_new(owner, fn, sel, argc, argv);
  if (!r) return nullptr;
  t_object *e = (t_object *)object_new(ps_nobox, ps_sysqelem, r, QOR_METHOD(defer_exec), nullptr, nullptr);
  if (!e) {
    object_free(r);
    return nullptr;
  }
  r->d_elem = e;
  // Makes defer_free release the element with object_free instead of qelem_free; must be set
  // before the element is queued by the next line.
  r->d_sys = 1;
  object_method(e, ps_set);
  return r;
}

void defer_exec(void *record) {
  t_defer_record *r = (t_defer_record *)record;
  void *owner = r->d_owner;
  // A null owner is allowed and the call still runs; a non-null one must be unforgotten and still
  // be an object.
  if (r->d_fn && !r->d_ownergone.load() && (!owner || is_object(owner))) {
    t_eventcontext *ec = eventcontext_get();
    // While the element runs, the context may name the record. It is switched to the owner so that
    // the called function sees the object it works for.
    if (ec && ec->ec_object == (t_object *)r) ec->ec_object = (t_object *)owner;
    dispatch_call(r->d_fn, owner, r->d_sel, (intptr_t)r->d_argc, r->d_argv);
  }
  // Reached when the call was skipped too, so a cancelled record does not stay behind.
  object_free(r);
}

void defer_free(void *record) {
  t_defer_record *r = (t_defer_record *)record;
  sysmem_freeptr(r->d_argv);
  r->d_argv = nullptr;
  if (r->d_elem) {
    if (r->d_sys)
      object_free(r->d_elem);
    else
      qelem_free((t_qelem *)r->d_elem);
  }
  r->d_elem = nullptr;
}

void defer_init(void) { defer_initclass(); }
