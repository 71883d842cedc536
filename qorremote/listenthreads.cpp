// Threads of a listener, leader and followers.
#include "qorremote/listenthreads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/runtime/systhread.h"
#include "qorremote/qorremote.h"

struct qorremote_listenstate {
  void *(*take)(void *);
  void (*serve)(void *);
  void (*drop)(void *);
  void *ctx;
  std::mutex lock;
  std::mutex taking;  // one thread waits for a connection at a time
  std::condition_variable slot;  // a connection's serving ended, or stopping began
  std::vector<t_systhread> threads;
  t_qor_int waiting = 0;  // threads that will take the next connection
  t_qor_int active = 0;
  std::atomic<bool> stopping{false};  // read by the thread that takes, outside the lock
};

namespace {

void *run(void *p);

// Under the lock: one more thread, to wait while this one serves.
void add_thread(qorremote_listenstate *st) {
  t_systhread t = nullptr;
  st->waiting++;
  if (systhread_create(run, st, 0, 0, 0, &t)) {
    st->waiting--;
    return;
  }
  st->threads.push_back(t);
}

void *run(void *p) {
  auto *st = static_cast<qorremote_listenstate *>(p);
  for (;;) {
    void *job = nullptr;
    {
      std::lock_guard<std::mutex> one(st->taking);
      job = st->stopping ? nullptr : st->take(st->ctx);
    }
    std::unique_lock<std::mutex> hold(st->lock);
    if (st->stopping) {
      hold.unlock();
      if (job) st->drop(job);
      return nullptr;
    }
    if (!job) continue;
    while (st->active >= QORREMOTE_CONNECTION_LIMIT && !st->stopping) st->slot.wait(hold);
    if (st->stopping) {
      hold.unlock();
      st->drop(job);
      return nullptr;
    }
    st->active++;
    st->waiting--;
    if (st->waiting == 0 && (t_qor_int)st->threads.size() <= QORREMOTE_CONNECTION_LIMIT) add_thread(st);
    hold.unlock();
    st->serve(job);
    hold.lock();
    st->active--;
    st->waiting++;
    st->slot.notify_one();
  }
}

}  // namespace

qorremote_listenstate *listenthreads_new(void *(*take)(void *), void (*serve)(void *), void (*drop)(void *),
                                         void *ctx) {
  auto *st = new qorremote_listenstate;
  st->take = take;
  st->serve = serve;
  st->drop = drop;
  st->ctx = ctx;
  return st;
}

t_qor_err listenthreads_start(qorremote_listenstate *st) {
  std::lock_guard<std::mutex> hold(st->lock);
  st->stopping = false;
  st->waiting = 0;
  size_t before = st->threads.size();
  add_thread(st);
  return st->threads.size() > before ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

void listenthreads_stop(qorremote_listenstate *st) {
  if (!st) return;
  std::vector<t_systhread> threads;
  {
    std::lock_guard<std::mutex> hold(st->lock);
    st->stopping = true;
    st->slot.notify_all();
  }
  // Threads made while others end are joined too.
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(st->lock);
      threads.swap(st->threads);
    }
    if (threads.empty()) break;
    for (t_systhread t : threads) systhread_join(t, nullptr);
    threads.clear();
  }
}

void listenthreads_free(qorremote_listenstate *st) {
  if (!st) return;
  listenthreads_stop(st);
  delete st;
}

t_qor_int listenthreads_active(qorremote_listenstate *st) {
  if (!st) return 0;
  std::lock_guard<std::mutex> hold(st->lock);
  return st->active;
}
