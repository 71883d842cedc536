// Freeing objects: the one routine that frees every kind of object, in a
// fixed order, and the raw free of the legacy API.
#include <atomic>
#include <mutex>

#include "core/runtime/console.h"
#include "core/runtime/critical.h"
#include "core/objects/class_stack_private.h"
#include "core/objects/dispatch.h"
#include "core/objects/freeobject_private.h"
#include "core/objects/heap.h"
#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/obex.h"
#include "core/objects/obex_private.h"
#include "core/objects/object.h"
#include "core/objects/object_pool_private.h"
#include "core/objects/outlet.h"
#include "core/runtime/sched.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "core/objects/object_registry.h"
#include "core/objects/object_registry_private.h"
#include "core/runtime/console_ring.h"

namespace {

// Frees in progress, counted per thread so that a free changes no shared
// line: each count is written only by its thread and read by any through
// within_freeobject. A thread's slot goes back to the list (at zero) when
// the thread ends, for the next thread to take.
struct free_count {
  std::atomic<t_qor_int> in_progress{0};
  free_count *next = nullptr;
  bool taken = false;
};
std::mutex s_counts_lock;
free_count *s_counts = nullptr;  // every slot made, never freed
thread_local free_count *t_count = nullptr;

struct free_count_release {
  ~free_count_release() {
    std::lock_guard<std::mutex> hold(s_counts_lock);
    if (t_count) t_count->taken = false;
    t_count = nullptr;
  }
};

__attribute__((noinline)) free_count &take_count() {
  static thread_local free_count_release release;
  (void)release;
  std::lock_guard<std::mutex> hold(s_counts_lock);
  free_count *c = s_counts;
  while (c && c->taken) c = c->next;
  if (!c) {
    c = new free_count;
    c->next = s_counts;
    s_counts = c;
  }
  c->taken = true;
  return *(t_count = c);
}

inline free_count &own_count() {
  if (free_count *c = t_count) return *c;
  return take_count();
}

// Only the owning thread changes its count: no read-modify-write needed.
void count_free(free_count &c, t_qor_int delta) {
  c.in_progress.store(c.in_progress.load(std::memory_order_relaxed) + delta, std::memory_order_release);
}

// As dispatch_direct with the receiver and zero words, without filling an
// array of them first.
void call_free(method f, t_object *x) {
  static_assert(DISPATCH_DIRECT_WORDS == 16, "one zero per direct word");
  const intptr_t o = 0;
  dispatch_call<void *, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t>(
      f, (intptr_t)x, o, o, o, o, o, o, o, o, o, o, o, o, o, o, o, o);
}

// The class's free method, then each superclass's, nearest first. A subclass
// without a free method of its own took its superclass's: each distinct free
// method runs once.
void run_free_methods(t_object *x, t_class *c) {
  method last = nullptr;
  for (t_class *k = c; k; k = k->c_superclass) {
    if (k->c_freefun && k->c_freefun != last) call_free(k->c_freefun, x);
    last = k->c_freefun;
  }
}

// Frees every outlet, then every inlet. Each one's free method takes it off
// the owner's list; one that does not is taken off here.
void free_inlets_and_outlets(t_object *x) {
  while (t_outlet *o = (t_outlet *)x->o_outlet) {
    t_outlet *next = o->next;
    object_free(o);
    if ((t_outlet *)x->o_outlet == o) x->o_outlet = (struct outlet *)next;
  }
  while (t_inlet *i = (t_inlet *)x->o_inlet) {
    t_inlet *next = i->next;
    object_free(i);
    if ((t_inlet *)x->o_inlet == i) x->o_inlet = (struct inlet *)next;
  }
}

// Whether x may have an extension: one kept at the class's offset, or a
// first inlet (an extension container or a real inlet keeping one). False
// means object_obex_get(x) would give null.
inline bool may_have_extension(const t_object *x, const t_class *c) {
  return c && (c->c_obexoffset > 0 || (c->c_obexoffset == 0 && !c->c_tiny && x->o_inlet));
}

// Takes x out of the live-object registry and gives its block back: an
// object of a pool (most containers' objects) with one look-up of its chunk.
inline void release_block(t_object *x) {
  heap_chunkmap::chunk_kind kind;
  std::atomic<uint8_t> *marks = heap_chunkmap::locate(x, &kind);
  if (marks && !((uintptr_t)x & 7)) {
    qor_registry::mark_in(marks, x)->store(0, std::memory_order_release);
    if (kind == heap_chunkmap::chunk_kind::pool)
      qor_pool::free(x);
    else
      sysmem_small_free(x);
    return;
  }
  object_registry_remove(x);
  sysmem_freeptr(x);
}

// The last steps of any free, for the object and its block.
inline void forget_and_release(t_object *x) {
  if (qor_any_class_stack) object_class_stack_set(x, nullptr);
  // Lines still waiting in the console must not name freed memory.
  console_ring_forget(console_ring_get(), x);
  x->o_magic = 0;
  release_block(x);
}

// Whether freeing x has nothing to do but its last steps: no extension (so
// no references, registration, attachment or scheduler of its own), and no
// object without one registered; no free method in its class or any
// superclass; not a box; no clocks to purge; no inlets or outlets. Nothing
// then runs that could see the free in progress.
inline bool is_bare(const t_object *x, const t_class *c) {
  if (!c || c->c_tiny || may_have_extension(x, c) || x->o_inlet || x->o_outlet ||
      (__atomic_load_n(&c->c_flags, __ATOMIC_ACQUIRE) & (QOR_CLASS_BOX | QOR_CLASS_PURGE)) ||
      obex_maybe_unregister(nullptr))
    return false;
  for (const t_class *k = c; k; k = k->c_superclass)
    if (k->c_freefun) return false;
  return true;
}

// The steps after the free methods, for an object out of the registry's
// name tables: its extension (unless it has a small header), its own
// scheduler, inlets and outlets, and its block.
void finish_free(t_object *x, t_class *c, bool tiny, t_scheduler *sched, free_count &count, bool box,
                 t_critical region) {
  // Only classes with the purge bit have clocks and queue elements purged.
  if (c && (__atomic_load_n(&c->c_flags, __ATOMIC_ACQUIRE) & QOR_CLASS_PURGE)) sched_purge_object(x);
  const bool owns_scheduler = sched && sched->s_owner == x;
  if (!tiny && may_have_extension(x, c)) object_obex_free(x);

  count_free(count, -1);
  if (box) critical_exit(region);
  if (owns_scheduler) object_free(sched);

  if (c && !tiny) free_inlets_and_outlets(x);
  forget_and_release(x);
}

}  // namespace

void freeobject(t_object *x) {
  if (!x || x->o_magic != QOR_OBJECT_MAGIC) {
    post("freeobject: %lx: bad object", (unsigned long)(uintptr_t)x);
    return;
  }
  t_class *c = object_class(x);
  if (is_bare(x, c)) {
    forget_and_release(x);
    return;
  }
  const bool tiny = c && c->c_tiny;
  // Registering, attaching, retaining and "#S" all live in the extension
  // (a small-header class may keep one at an offset): an object without one
  // skips their look-ups.
  t_hashtab *extension = may_have_extension(x, c) ? object_obex_get(x) : nullptr;
  // One reference less; the object goes only when none remain.
  t_obex_record *record = obex_record_get(extension);
  if (record && obex_record_refcount_add(record, -1) > 0) return;

  // The object's scheduler comes from "#S" in the extension: found before
  // the extension goes.
  t_scheduler *sched = tiny ? nullptr : extension ? scheduler_fromobject(x) : scheduler_getglobal(0);
  const bool box = c && (c->c_flags & QOR_CLASS_BOX);
  // No clock of a box object's scheduler fires on it while it is freed.
  t_critical region = box && sched ? sched->s_runcrit : nullptr;
  if (box) critical_enter(region);
  free_count &count = own_count();
  count_free(count, 1);

  if (obex_maybe_unregister(record) && object_unregister(x) == QOR_ERR_GENERIC) {
    count_free(count, -1);
    if (box) critical_exit(region);
    return;
  }
  run_free_methods(x, c);
  finish_free(x, c, tiny, sched, count, box, region);
}

t_class *freeobject_bare_begin(t_object *x, method own_free) {
  t_class *c = x && x->o_magic == QOR_OBJECT_MAGIC ? object_class(x) : nullptr;
  // Nothing but the class's one free method has work to do before the
  // common steps: no extension to count references in, no registered
  // object without one (which may be x), not a box.
  const bool bare = c && !c->c_tiny && !c->c_superclass && c->c_freefun == own_free &&
                    !(c->c_flags & QOR_CLASS_BOX) && !may_have_extension(x, c) && !obex_maybe_unregister(nullptr);
  if (!bare) {
    freeobject(x);
    return nullptr;
  }
  count_free(own_count(), 1);
  return c;
}

void freeobject_bare_end(t_object *x, t_class *c) {
  finish_free(x, c, false, scheduler_getglobal(0), own_count(), false, nullptr);
}

void obj_free(t_object *x) { freeobject(x); }

t_qor_int within_freeobject(void) {
  std::lock_guard<std::mutex> hold(s_counts_lock);
  t_qor_int n = 0;
  for (free_count *c = s_counts; c; c = c->next) n += c->in_progress.load(std::memory_order_acquire);
  return n;
}

void freeraw(t_object *x, t_class *c) {
  if (!x) return;
  if (c && c->c_freefun) call_free(c->c_freefun, x);
  x->o_magic = 0;
  release_block(x);
}
