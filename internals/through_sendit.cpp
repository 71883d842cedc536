// Sending over the named bus: at once where the receivers run on the
// sending thread's scheduler, else as a copy handed to the peer's clock.
#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/runtime/clock.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "internals/through.h"
#include "internals/through_private.h"

using namespace qor_through;

namespace {

// The bound bus has no scheduler, so it is always served at once, as is every peer when the source
// is null. Two different schedulers pass only if both are chained to the global one.
bool reachable_at_once(const t_through *peer, t_scheduler *source) {
  t_scheduler *s = peer->t_sched;
  if (!source || !s || source == s) return true;
  return scheduler_getchaintoglobal(source) && scheduler_getchaintoglobal(s);
}

// The new copy's first reference belongs to the sender, which drops it after all peers are served.
t_through_sendit_data *copy_new(t_symbol *sel, t_qor_int argc, t_atom *argv, t_through_release release,
                                void *userdata) {
  auto *d = static_cast<t_through_sendit_data *>(object_alloc(data_class()));
  if (!d) return nullptr;
  d->d_sel = sel;
  d->d_argc = 0;
  d->d_argv = nullptr;
  d->d_release = nullptr;
  d->d_userdata = nullptr;
  if (argc > 0 && copyatoms(argc, argv, &d->d_argc, &d->d_argv) != QOR_ERR_NONE) {
    object_free(d);
    return nullptr;
  }
  // Set only after the atoms are copied. Had it been set earlier, freeing a failed copy would call
  // the release, and the sender would call it again at its end.
  d->d_release = release;
  d->d_userdata = userdata;
  return d;
}

// Serves one bus or peer; a copy is made once per send, on first need.
void serve(t_through *p, t_scheduler *source, t_qor_int flags, t_symbol *sel, t_qor_int argc, t_atom *argv,
           t_through_sendit_data **copy, t_through_release release, void *userdata) {
  if (reachable_at_once(p, source)) {
    outlet_send(p, sel, argc, argv);
    return;
  }
  // Under this flag a peer on another scheduler misses the message, and no copy is made for it.
  if (flags & THROUGH_SENDIT_IMMEDIATE_ONLY) return;
  if (!*copy) *copy = copy_new(sel, argc, argv, release, userdata);
  if (*copy) {
    // One copy is shared by all waiting peers. Two of them make three references: one for each
    // pending list and one for the sender.
    object_retain(&(*copy)->d_ob);
    linklist_append(p->t_pending, *copy);
  }
  // Set after the append, so that the clock's run finds the message in the list.
  clock_delay(p->t_clock, 0);
}

}  // namespace

namespace qor_through {

void outlet_send(t_through *x, t_symbol *sel, t_qor_int argc, t_atom *argv) {
  void *o = x->t_ob.o_outlet;
  if (!o || !sel) return;
  // The typed calls need both the matching count and atom type. An "int" selector with two atoms,
  // for example, goes out through outlet_anything.
  if (sel == ps_bang && argc == 0)
    outlet_bang(o);
  else if (sel == ps_int && argc == 1 && argv[0].a_type == A_INT)
    outlet_int(o, argv[0].a_w.w_long);
  else if (sel == ps_float && argc == 1 && argv[0].a_type == A_FLOAT)
    outlet_float(o, argv[0].a_w.w_float);
  else if (sel == ps_list)
    outlet_list(o, sel, argc, argv);
  else
    outlet_anything(o, sel, argc, argv);
}

void peer_sendpending(t_through *peer) {
  // The size is read again each turn, so a message appended while another is being sent goes out
  // in the same run.
  while (linklist_getsize(peer->t_pending) > 0) {
    auto *d = static_cast<t_through_sendit_data *>(linklist_getindex(peer->t_pending, 0));
    // Taken off the list before it is sent; the list's reference is kept until the send is over,
    // so the atoms stay valid throughout.
    linklist_chuckindex(peer->t_pending, 0);
    outlet_send(peer, d->d_sel, d->d_argc, d->d_argv);
    object_release(&d->d_ob);
  }
}

}  // namespace qor_through

void through_scheduler_sendit_extended(t_through *x, t_scheduler *source, t_object *handler, t_qor_int flags,
                                       t_symbol *sel, t_qor_int argc, t_atom *argv, t_through_release release,
                                       void *userdata) {
  if (!x || !sel) {
    // The callback runs even when nothing can be sent, so the caller can rely on it to free its
    // user data.
    if (release) release(userdata);
    return;
  }
  if (argc < 0 || !argv) argc = 0;
  t_through *bus = x->t_bus;
  // From the main thread every receiver is reached at once.
  t_scheduler *effective = systhread_ismainthread() ? nullptr : source;
  // Stays null until a peer needs a queued message, and decides at the end who runs the release
  // callback.
  t_through_sendit_data *copy = nullptr;

  serve(bus, effective, flags, sel, argc, argv, &copy, release, userdata);

  // Each peer is held while it is served, so that a receiver leaving on
  // another thread cannot free it under the send.
  std::vector<t_through *> peers;
  {
    // The lock covers only the gathering. Receivers run after it is let go, so they may add or
    // remove receivers on this bus without waiting for a lock their own thread holds. A peer made
    // after this point does not get the message.
    std::lock_guard<std::mutex> guard(lock_of(bus));
    for (t_qor_int i = 0, n = linklist_getsize(bus->t_peers); i < n; i++) {
      t_through *peer = static_cast<t_through *>(linklist_getindex(bus->t_peers, i));
      peer_retain_locked(peer);
      peers.push_back(peer);
    }
  }
  for (t_through *peer : peers) {
    serve(peer, effective, flags, sel, argc, argv, &copy, release, userdata);
    // If its last receiver left during the send, this is the final reference, and the peer is
    // freed together with any copies still pending.
    peer_release(peer);
  }

  // Told after every peer is served or queued; the count travels as a pointer-sized argument.
  if (handler) object_method(handler, gensym("handlesend"), bus->t_name, sel, (void *)(intptr_t)argc, argv);

  if (copy) {
    // If the peers' clocks have already sent their copies, the callback runs here; otherwise it
    // runs on the thread that drops the last one.
    object_release(&copy->d_ob);
  } else if (release) {
    release(userdata);
  }
}

void through_scheduler_sendit(t_through *x, t_scheduler *source, t_object *handler, t_qor_int flags,
                              t_symbol *sel, t_qor_int argc, t_atom *argv) {
  through_scheduler_sendit_extended(x, source, handler, flags, sel, argc, argv, nullptr, nullptr);
}

void through_scheduler_bang(t_through *x, t_scheduler *source, t_object *handler, t_qor_int flags) {
  through_scheduler_sendit(x, source, handler, flags, ps_bang, 0, nullptr);
}

void through_scheduler_int(t_through *x, t_scheduler *source, t_object *handler, t_qor_int flags,
                           t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  // The atom may live on the stack, because peers on other schedulers receive a copy.
  through_scheduler_sendit(x, source, handler, flags, ps_int, 1, &a);
}

void through_scheduler_float(t_through *x, t_scheduler *source, t_object *handler, t_qor_int flags, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  through_scheduler_sendit(x, source, handler, flags, ps_float, 1, &a);
}

void through_scheduler_list(t_through *x, t_scheduler *source, t_object *handler, t_qor_int flags,
                            t_symbol *s, t_qor_int argc, t_atom *argv) {
  (void)s;
  // The caller's selector is dropped: the message goes out as "list" whatever s is.
  through_scheduler_sendit(x, source, handler, flags, ps_list, argc, argv);
}

void through_scheduler_anything(t_through *x, t_scheduler *source, t_object *handler, t_qor_int flags,
                                t_symbol *s, t_qor_int argc, t_atom *argv) {
  // The selector passes unchanged, and a null one sends nothing.
  through_scheduler_sendit(x, source, handler, flags, s, argc, argv);
}
