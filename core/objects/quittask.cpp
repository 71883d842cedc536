// Quit tasks: functions run once, newest first, when the application quits.
#include "core/objects/quittask.h"

#include <mutex>

#include "core/objects/dispatch.h"

// Keeps a mutex-guarded linked stack of callbacks: installing pushes at the head, removal unlinks
// the newest match, and quittask_exec pops until the list is empty. Whoever unlinks a node frees
// it after releasing the lock. Detach and restore move the whole chain by its head pointer.
struct quittask {
  quittask *next;
  method fn;
  void *arg;
};

namespace {

std::mutex s_quittask_lock;
quittask *s_util_quittask_head = nullptr;

// Unlinks the newest task that matches; the caller holds the lock.
quittask *unlink_first(method fn, bool match_arg, void *arg) {
  // pp addresses the link leading to the current node, so the head and a later node are unlinked
  // by the same assignment.
  for (quittask **pp = &s_util_quittask_head; *pp; pp = &(*pp)->next) {
    quittask *t = *pp;
    if (t->fn == fn && (!match_arg || t->arg == arg)) {
      *pp = t->next;
      return t;
    }
  }
  return nullptr;
}

}  // namespace

void quittask_install(method fn, void *arg) {
  quittask *t = (quittask *)sysmem_newptr(sizeof(quittask));
  if (!t) return;
  t->fn = fn;
  t->arg = arg;
  std::lock_guard<std::mutex> g(s_quittask_lock);
  t->next = s_util_quittask_head;
  s_util_quittask_head = t;
}

void quittask_remove(method fn) {
  quittask *t;
  {
    std::lock_guard<std::mutex> g(s_quittask_lock);
    t = unlink_first(fn, false, nullptr);
  }
  sysmem_freeptr(t);
}

void quittask_remove2(method fn, void *arg) {
  quittask *t;
  {
    std::lock_guard<std::mutex> g(s_quittask_lock);
    t = unlink_first(fn, true, arg);
  }
  sysmem_freeptr(t);
}

void quittask_exec(void) {
  for (;;) {
    quittask *t;
    {
      std::lock_guard<std::mutex> g(s_quittask_lock);
      // The head is read afresh each round, so a task installed by a running task is run next.
      t = s_util_quittask_head;
      if (!t) return;
      s_util_quittask_head = t->next;
    }
    // Called outside the lock: a task may install or remove others.
    if (t->fn) dispatch_call<void *, void *>(t->fn, t->arg);
    sysmem_freeptr(t);
  }
}

t_quittask *quittask_detach_all(void) {
  std::lock_guard<std::mutex> g(s_quittask_lock);
  quittask *all = s_util_quittask_head;
  s_util_quittask_head = nullptr;
  return all;
}

void quittask_restore_all(t_quittask *tasks) {
  if (!tasks) return;
  // The detached chain is no longer reachable from the list, so its tail can be found before
  // locking.
  quittask *last = tasks;
  while (last->next) last = last->next;
  std::lock_guard<std::mutex> g(s_quittask_lock);
  last->next = s_util_quittask_head;
  s_util_quittask_head = tasks;
}
