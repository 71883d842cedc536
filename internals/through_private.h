// What the bus's files share: the classes, the lock and the peer references.
#pragma once

#include <mutex>

#include "core/objects/method_cast_private.h"
#include "internals/through.h"

namespace qor_through {

using qor_method::as_method;

struct mclass *bus_class();
struct mclass *data_class();

// The lock of the bus bound to the name (peers share it).
inline std::mutex &lock_of(t_through *x) { return *static_cast<std::mutex *>(x->t_bus->t_lock); }

inline int32_t refcount_add(t_through *x, int32_t delta) {
  return __atomic_add_fetch(&x->t_refcount, delta, __ATOMIC_SEQ_CST);
}

// Takes one reference to a peer under the bus's lock (so that it cannot go
// meanwhile); dropping the last one unlinks and frees the peer.
void peer_retain_locked(t_through *peer);
void peer_release(t_through *peer);

// Sends one message through the bus's own outlet, on the calling thread.
void outlet_send(t_through *x, t_symbol *sel, t_qor_int argc, t_atom *argv);

// The peer clock's task: sends and releases the pending copies in order.
void peer_sendpending(t_through *peer);

}  // namespace qor_through
