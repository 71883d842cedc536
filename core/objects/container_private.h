// Shared internals of the containers: the ownership rule, making a class once,
// the list lock and node operations on a list whose lock is held.
#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object_live_private.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "core/runtime/systhread_private.h"

namespace qor_containers {

// Runs make() once, under mutex, unless slot already holds the class. The
// mutex is recursive: making a class may itself need the class's tables.
inline void make_class_once(const std::atomic<t_class *> &slot, std::recursive_mutex &mutex, void (*make)()) {
  if (slot.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> g(mutex);
  if (!slot.load(std::memory_order_acquire)) make();
}

using qor_method::as_method;

using qor_object::is_object;

// Frees a held pointer as the ownership flags say: nothing for references
// and data, sysmem_freeptr for memory, freeobject for valid objects.
inline void dispose(t_qor_int flags, void *thing) {
  if (!thing || (flags & (QOR_HOLD_REF | QOR_HOLD_DATA)))
    return;
  if (flags & QOR_HOLD_MEMORY)
    sysmem_freeptr(thing);
  else if (is_object(thing))
    freeobject(static_cast<t_object *>(thing));
}

inline bool list_is_readonly(const t_linklist *x) {
  return __atomic_load_n(&x->readonly, __ATOMIC_RELAXED) != 0;
}

// Takes a list's mutex unless the list is read-only (or always, when asked);
// remembers whether it holds it so that unlock matches lock. The mutex is
// taken in place, not through the systhread calls, on this busy path.
class list_lock {
 public:
  explicit list_lock(t_linklist *x, bool always = false) : x_(x), always_(always) { lock(); }
  ~list_lock() { unlock(); }
  list_lock(const list_lock &) = delete;
  list_lock &operator=(const list_lock &) = delete;
  void lock() {
    if (!held_ && x_ && x_->lock && (always_ || !list_is_readonly(x_))) {
      pthread_mutex_lock(&static_cast<t_systhread_mutex>(x_->lock)->mutex);
      held_ = true;
    }
  }
  void unlock() {
    if (held_) {
      held_ = false;
      pthread_mutex_unlock(&static_cast<t_systhread_mutex>(x_->lock)->mutex);
    }
  }

 private:
  t_linklist *x_;
  bool always_;
  bool held_ = false;
};

// With the list's lock held:
// a new node holding thing at the tail; null when it cannot be allocated.
t_llelem *node_append_locked(t_linklist *x, void *thing);
// unlinks a node; true when the caller frees it (after unlocking), false when
// a walk is running and the node is kept until the last walk ends.
bool node_retire_locked(t_linklist *x, t_llelem *node);
// the first node whose hash-table entry has the key.
t_llelem *node_find_hashkey_locked(t_linklist *x, t_symbol *key);

}  // namespace qor_containers

// Reads the sixteen pointer-sized words that follow `last` into words[16].
#define QOR_CONTAINER_WORDS16(last, words)        \
  do {                                            \
    va_list qor_ap_;                              \
    va_start(qor_ap_, last);                      \
    for (int qor_i_ = 0; qor_i_ < 16; qor_i_++)   \
      (words)[qor_i_] = va_arg(qor_ap_, void *);  \
    va_end(qor_ap_);                              \
  } while (0)

#define QOR_CONTAINER_SPREAD16(w)                                                              \
  (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7], (w)[8], (w)[9], (w)[10], (w)[11], \
      (w)[12], (w)[13], (w)[14], (w)[15]
