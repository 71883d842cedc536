// The named bus: making and binding, references, peers and the stored value.
#include "internals/through.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/runtime/clock.h"
#include "core/runtime/console.h"
#include "core/runtime/critical.h"
#include "core/runtime/defer.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "internals/through_private.h"

using namespace qor_through;

namespace {

// Guards binding a bus to its name and the bound bus's reference count
// against a concurrent through_new.
std::mutex &binding_lock() {
  // Allocated once and not deleted, so the mutex stays usable while other static objects are
  // destroyed at exit.
  static auto *m = new std::mutex;
  return *m;
}

t_class *s_through_class = nullptr;
t_class *s_data_class = nullptr;

// Messages sent straight to the bus object take the current scheduler as their source and have no
// handler to tell.
void through_bang(t_through *x) { through_scheduler_bang(x, scheduler_get(), nullptr, 0); }
void through_int(t_through *x, t_qor_int n) { through_scheduler_int(x, scheduler_get(), nullptr, 0, n); }
void through_float(t_through *x, double f) { through_scheduler_float(x, scheduler_get(), nullptr, 0, f); }
void through_list(t_through *x, t_symbol *s, long argc, t_atom *argv) {
  through_scheduler_list(x, scheduler_get(), nullptr, 0, s, argc, argv);
}
void through_anything(t_through *x, t_symbol *s, long argc, t_atom *argv) {
  through_scheduler_anything(x, scheduler_get(), nullptr, 0, s, argc, argv);
}

// Runs when a copied message loses its last reference. The release callback may be null: copy_new
// leaves it so when copying the atoms fails.
void data_free(t_through_sendit_data *d) {
  sysmem_freeptr(d->d_argv);
  d->d_argv = nullptr;
  if (d->d_release) d->d_release(d->d_userdata);
}

void make_classes() {
  t_class *c = class_new("through", nullptr, nullptr, sizeof(t_through), nullptr, A_CANT, 0);
  class_obexoffset_set(c, offsetof(t_through, t_obex));
  class_addmethod(c, as_method(through_bang), "bang", 0);
  class_addmethod(c, as_method(through_int), "int", A_INT, 0);
  class_addmethod(c, as_method(through_float), "float", A_FLOAT, 0);
  class_addmethod(c, as_method(through_list), "list", A_GIMME, 0);
  class_addmethod(c, as_method(through_anything), "anything", A_GIMME, 0);
  class_register(gensym("nobox"), c);
  s_through_class = c;

  // Made, registered in no namespace.
  t_class *d = class_new("through_sendit_data", nullptr, as_method(data_free), sizeof(t_through_sendit_data),
                         nullptr, A_CANT, 0);
  class_obexoffset_set(d, offsetof(t_through_sendit_data, d_obex));
  s_data_class = d;
}

// Makes a bound bus when bus is null, else a peer that belongs to it. The count starts at 0, so
// the caller must add the first reference.
t_through *bus_alloc(t_symbol *name, t_scheduler *sched, t_through *bus) {
  t_through *x = static_cast<t_through *>(object_alloc(bus_class()));
  if (!x) return nullptr;
  x->t_name = name;
  x->t_refcount = 0;
  x->t_value = nullptr;
  x->t_valuecount = 0;
  x->t_sched = sched;
  x->t_bus = bus ? bus : x;
  // A peer has neither lock nor list of its own; lock_of reaches the shared lock through t_bus.
  if (!bus) {
    x->t_lock = new std::mutex;
    x->t_peers = linklist_new();
    linklist_flags(x->t_peers, QOR_HOLD_DATA);
  }
  x->t_pending = linklist_new();
  linklist_flags(x->t_pending, QOR_HOLD_DATA);
  // "#S" makes the peer's clock and outlet belong to its scheduler.
  if (sched) object_obex_storeflags(x, gensym("#S"), &sched->s_ob, QOR_HOLD_DATA);
  x->t_clock = clock_new(x, as_method(peer_sendpending));
  outlet_new(x, nullptr);
  return x;
}

// Frees the bus's own parts and the object; a peer under its scheduler's run
// region, so that its clock cannot be sending meanwhile.
void bus_free(t_through *x) {
  const bool peer = x->t_sched != nullptr;
  // Kept in a local because x is already freed when the region is left at the end.
  t_critical region = peer ? x->t_sched->s_runcrit : nullptr;
  if (peer) critical_enter(region);
  // The clock goes first, so that no peer_sendpending can start on the pending list while it is
  // emptied below.
  clock_free(&x->t_clock->c_ob);
  x->t_clock = nullptr;
  // Messages still waiting are dropped unsent. Each release gives back the reference serve took,
  // and the last one runs the sender's release callback.
  while (linklist_getsize(x->t_pending) > 0) {
    t_object *d = static_cast<t_object *>(linklist_getindex(x->t_pending, 0));
    linklist_chuckindex(x->t_pending, 0);
    object_release(d);
  }
  object_free(x->t_pending);
  // Only the bound bus points to itself, so the recursion below goes one level deep: a peer has no
  // peers to free.
  if (x->t_bus == x) {
    // Peers left by clients that never removed their receivers.
    while (linklist_getsize(x->t_peers) > 0) {
      t_through *peer = static_cast<t_through *>(linklist_getindex(x->t_peers, 0));
      linklist_chuckindex(x->t_peers, 0);
      bus_free(peer);
    }
    object_free(x->t_peers);
    delete static_cast<std::mutex *>(x->t_lock);
  }
  sysmem_freeptr(x->t_value);
  object_free(x);
  if (peer) critical_exit(region);
}

// Takes the argument form that defer_low calls with; only the peer is used.
void peer_free_deferred(t_through *peer, t_symbol *, long, t_atom *) { bus_free(peer); }

// The bus's peer for the scheduler, or null; the caller holds the bus's lock.
t_through *peer_find_locked(t_through *bus, t_scheduler *sched) {
  // The first match is enough, since through_add searches and appends under one hold of the lock
  // and so makes one peer per scheduler.
  for (t_qor_int i = 0, n = linklist_getsize(bus->t_peers); i < n; i++) {
    t_through *peer = static_cast<t_through *>(linklist_getindex(bus->t_peers, i));
    if (peer->t_sched == sched) return peer;
  }
  return nullptr;
}

}  // namespace

namespace qor_through {

t_class *bus_class() {
  through_initclass();
  return s_through_class;
}

t_class *data_class() {
  through_initclass();
  return s_data_class;
}

void peer_retain_locked(t_through *peer) { refcount_add(peer, 1); }

void peer_release(t_through *peer) {
  t_through *bus = peer->t_bus;
  bool last;
  {
    std::lock_guard<std::mutex> guard(lock_of(peer));
    // Count and list change together under the lock. Otherwise a thread could find the peer in the
    // list after its count reached 0 and retain an object about to be freed.
    last = refcount_add(peer, -1) == 0;
    if (last) linklist_chuckobject(bus->t_peers, peer);
  }
  // From here the peer is out of the list and no lookup can return it. The bus's lock is released
  // before bus_free waits for the run region, so the two are not held together here.
  if (!last) return;
  // Freeing takes the peer's scheduler's run region: another scheduler's
  // thread leaves that to the main thread rather than wait for it there.
  if (systhread_ismainthread())
    bus_free(peer);
  else
    defer_low(peer, as_method(peer_free_deferred), nullptr, 0, nullptr);
}

}  // namespace qor_through

void through_initclass(void) {
  // A second thread calling meanwhile waits until both class pointers are set.
  static std::once_flag once;
  std::call_once(once, make_classes);
}

t_through *through_new(t_symbol *name) {
  if (!name) return nullptr;
  // Held from the look at s_thing to the binding, so two threads asking for the same new name get
  // one bus with a count of 2, not two buses.
  std::lock_guard<std::mutex> guard(binding_lock());
  t_object *thing = name->s_thing;
  if (!thing) {
    t_through *x = bus_alloc(name, nullptr, nullptr);
    if (!x) return nullptr;
    name->s_thing = &x->t_ob;
    refcount_add(x, 1);
    return x;
  }
  // The symbol's thing may be any kind of object, so the magic number is checked before its class
  // is asked for.
  if (thing->o_magic == QOR_OBJECT_MAGIC && object_class(thing) == bus_class()) {
    t_through *x = reinterpret_cast<t_through *>(thing);
    refcount_add(x, 1);
    return x;
  }
  error("%s: already exists", name->s_name);
  return nullptr;
}

void through_detach(t_through *x) {
  if (!x) return;
  {
    std::lock_guard<std::mutex> guard(binding_lock());
    // Counted down under the binding lock, so through_new cannot hand out a bus whose count has
    // just reached 0. With two holders the first call leaves 1 and returns here; the second
    // unbinds the name and frees the bus.
    if (refcount_add(x, -1) > 0) return;
    // The name is cleared only if it still points to this bus; another object bound there since is
    // left alone.
    if (x->t_name && x->t_name->s_thing == &x->t_ob) x->t_name->s_thing = nullptr;
  }
  bus_free(x);
}

// No reference is added for the caller, so the peer is good only while something else, such as a
// connected receiver, keeps it.
t_through *through_findpeer(t_through *x, t_scheduler *sched) {
  if (!x || !sched) return nullptr;
  t_through *bus = x->t_bus;
  std::lock_guard<std::mutex> guard(lock_of(bus));
  return peer_find_locked(bus, sched);
}

void through_add(t_through *x, t_scheduler *sched, void *receiver) {
  if (!x || !receiver) return;
  t_through *bus = x->t_bus;
  if (!sched) {
    // Receivers on the bound bus itself are not counted: its references come from through_new
    // alone.
    outlet_add(bus->t_ob.o_outlet, receiver);
    return;
  }
  t_through *peer = nullptr;
  {
    // Search, creation and first reference happen under one hold, so two threads adding receivers
    // for the same scheduler share one peer, and a new peer is never seen by others with a count
    // of 0.
    std::lock_guard<std::mutex> guard(lock_of(bus));
    peer = peer_find_locked(bus, sched);
    if (!peer) {
      peer = bus_alloc(bus->t_name, sched, bus);
      if (peer) linklist_append(bus->t_peers, peer);
    }
    // One reference for this receiver, kept only when it gets connected.
    if (peer) peer_retain_locked(peer);
  }
  if (!peer) {
    error("through_add: peer is NULL!");
    return;
  }
  // A nonzero result means the receiver was not connected. Its reference goes back, which also
  // frees a peer made just for it.
  if (outlet_add(peer->t_ob.o_outlet, receiver) != 0) peer_release(peer);
}

void through_rm(t_through *x, t_scheduler *sched, void *receiver) {
  if (!x || !receiver) return;
  t_through *bus = x->t_bus;
  if (!sched) {
    outlet_rm(bus->t_ob.o_outlet, receiver);
    return;
  }
  t_through *peer = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_of(bus));
    peer = peer_find_locked(bus, sched);
    // A temporary reference keeps the peer alive during the outlet calls, which run without the
    // lock.
    if (peer) peer_retain_locked(peer);
  }
  if (!peer) return;
  // Only a connected receiver gives back the reference it holds.
  if (outlet_connected(peer->t_ob.o_outlet, receiver)) {
    outlet_rm(peer->t_ob.o_outlet, receiver);
    peer_release(peer);
  }
  // Gives back the temporary reference. With one receiver the count goes from 1 to 2 at the
  // lookup, to 1 when the receiver leaves, and to 0 here, which frees the peer.
  peer_release(peer);
}

// Takes no lock and works on x itself, not on its bus; through_setvalue passes the bound bus with
// the lock held. A negative count is taken as 0, which clears the value.
t_atom *through_newdata(t_through *x, t_qor_int count) {
  if (!x) return nullptr;
  if (count < 0) count = 0;
  t_atom *value = count ? reinterpret_cast<t_atom *>(sysmem_newptrclear(count * sizeof(t_atom))) : nullptr;
  // If the allocation fails the count becomes 0 too, so pointer and count agree; the old value is
  // lost either way.
  if (count && !value) count = 0;
  sysmem_freeptr(x->t_value);
  x->t_value = value;
  x->t_valuecount = count;
  return value;
}

void through_setvalue(t_through *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (!x) return;
  if (argc < 0 || !argv) argc = 0;
  t_through *bus = x->t_bus;
  std::lock_guard<std::mutex> guard(lock_of(bus));
  // The symbol takes the first slot: with s and three atoms n is 4, and the atoms fill slots 1 to
  // 3. Without either, n is 0 and the stored value is cleared.
  t_qor_int n = argc + (s ? 1 : 0);
  t_atom *value = through_newdata(bus, n);
  if (!value) return;
  if (s) atom_setsym(value++, s);
  if (argc) memcpy(value, argv, argc * sizeof(t_atom));
}

t_qor_int through_copyvalue(t_through *x, t_atom **argv) {
  if (argv) *argv = nullptr;
  if (!x || !argv) return 0;
  t_through *bus = x->t_bus;
  std::lock_guard<std::mutex> guard(lock_of(bus));
  t_qor_int n = 0;
  // An empty value skips the copy, leaving the caller's pointer null and the count 0.
  if (bus->t_valuecount && copyatoms(bus->t_valuecount, bus->t_value, &n, argv) != QOR_ERR_NONE) return 0;
  return n;
}
