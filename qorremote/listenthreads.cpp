// Connection threads of a listener.
#include "qorremote/listenthreads.h"

#include <mutex>
#include <vector>

#include "core/systhread.h"
#include "qorremote/qorremote.h"

struct qorremote_listenstate {
  struct entry {
    qorremote_listenstate *owner;
    void (*fn)(void *);
    void *arg;
    t_systhread thread = nullptr;
    bool finished = false;
  };
  std::mutex lock;
  std::vector<entry *> entries;
  t_atom_long active = 0;
};

namespace {

void *run(void *arg) {
  auto *e = static_cast<qorremote_listenstate::entry *>(arg);
  e->fn(e->arg);
  std::lock_guard<std::mutex> hold(e->owner->lock);
  e->finished = true;
  e->owner->active--;
  return nullptr;
}

}  // namespace

qorremote_listenstate *listenthreads_new(void) { return new qorremote_listenstate; }

void listenthreads_free(qorremote_listenstate *st) {
  if (!st) return;
  listenthreads_reap(st, true);
  delete st;
}

bool listenthreads_start(qorremote_listenstate *st, void (*fn)(void *), void *arg) {
  auto *e = new qorremote_listenstate::entry{st, fn, arg};
  std::lock_guard<std::mutex> hold(st->lock);
  if (st->active >= QORREMOTE_CONNECTION_LIMIT || systhread_create(run, e, 0, 0, 0, &e->thread)) {
    delete e;
    return false;
  }
  st->active++;
  st->entries.push_back(e);
  return true;
}

void listenthreads_reap(qorremote_listenstate *st, bool all) {
  if (!st) return;
  for (;;) {
    qorremote_listenstate::entry *done = nullptr;
    {
      std::lock_guard<std::mutex> hold(st->lock);
      for (auto it = st->entries.begin(); it != st->entries.end(); ++it) {
        if ((*it)->finished || all) {
          done = *it;
          st->entries.erase(it);
          break;
        }
      }
    }
    if (!done) return;
    systhread_join(done->thread, nullptr);
    delete done;
  }
}

t_atom_long listenthreads_active(qorremote_listenstate *st) {
  if (!st) return 0;
  std::lock_guard<std::mutex> hold(st->lock);
  return st->active;
}
