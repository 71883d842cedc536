// Parallel runs over the multigraph: the graph scheduler hands out nodes whose
// feeders have all finished, and the parallel iterator runs a callback on
// each through a parallel task.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/runtime/random.h"
#include "core/runtime/multigraph.h"
#include "core/runtime/multigraph_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "timing/systimer.h"

using multigraph_detail::data_list;

namespace {

t_class *s_scheduler_class = nullptr;

t_systhread_mutex mutex_of(t_multigraph_scheduler *s) { return (t_systhread_mutex)s->mutex; }
t_systhread_cond cond_of(t_multigraph_scheduler *s) { return (t_systhread_cond)s->cond; }

t_qor_int finished_of(t_multinode *node) { return __atomic_load_n(&node->finished, __ATOMIC_ACQUIRE); }

// Nodes of the to-do list without inputs: the graph's sources.
t_qor_int count_sources(t_linklist *todo) {
  // A source passes the test in multigraph_scheduler_acquire at once, because 0 finished feeders
  // meet an indegree of 0. This count must match the nodes that acquire can find before any
  // release.
  t_qor_int n = 0;
  for (t_llelem *e = todo->head; e; e = e->next)
    if (!((t_multinode *)e->thing)->indegree) n++;
  return n;
}

void *scheduler_new_method(t_multigraph *graph) { return multigraph_scheduler_new(graph); }

}  // namespace

void multigraph_scheduler_initclass(void) {
  t_class *c = class_new("multigraph_scheduler", qor_method::as_method(scheduler_new_method),
                         qor_method::as_method(multigraph_scheduler_free),
                         (t_qor_int)sizeof(t_multigraph_scheduler), nullptr, A_CANT, 0);
  if (c) class_register(gensym("nobox"), c);
  s_scheduler_class = c;
}

t_multigraph_scheduler *multigraph_scheduler_new(t_multigraph *graph) {
  multigraph_init();
  if (!graph || !s_scheduler_class) return nullptr;
  // The chain is null for a graph with a cycle, whose nodes would wait for each other for ever, so
  // no scheduler is made for one.
  t_linklist *todo = multigraph_dependency_chain(graph, nullptr);
  if (!todo) return nullptr;
  auto *s = (t_multigraph_scheduler *)object_alloc(s_scheduler_class);
  if (!s) {
    object_free(todo);
    return nullptr;
  }
  s->graph = graph;
  s->todo = todo;
  s->done = linklist_new();
  t_systhread_mutex mutex = nullptr;
  t_systhread_cond cond = nullptr;
  systhread_mutex_new(&mutex, 0);
  systhread_cond_new(&cond);
  s->mutex = mutex;
  s->cond = cond;
  // The members are stored before this check, so that freeing the object passes whatever was
  // created to multigraph_scheduler_free, which skips the null ones.
  if (!s->done || !mutex || !cond) {
    object_free(s);
    return nullptr;
  }
  // multigraph_scheduler_complete swaps the two lists, so done takes the hold flag that the chain
  // already carries.
  linklist_flags(s->done, QOR_HOLD_REF);
  linklist_readonly(s->todo, 1);
  linklist_readonly(s->done, 1);
  s->readycount = count_sources(s->todo);
  return s;
}

void multigraph_scheduler_free(t_multigraph_scheduler *s) {
  if (!s) return;
  if (s->todo) object_free(s->todo);
  if (s->done) object_free(s->done);
  if (s->mutex) systhread_mutex_free(mutex_of(s));
  if (s->cond) systhread_cond_free(cond_of(s));
  s->todo = s->done = nullptr;
  s->mutex = s->cond = nullptr;
}

t_multinode *multigraph_scheduler_acquire(t_multigraph_scheduler *s) {
  if (!s) return nullptr;
  t_multinode *node = nullptr;
  systhread_mutex_lock(mutex_of(s));
  s->running--;
  while (s->readycount == 0) systhread_cond_wait(cond_of(s), mutex_of(s));
  s->running++;
  if (s->readycount > 0) {
    for (t_llelem *e = s->todo->head; e; e = e->next) {
      auto *candidate = (t_multinode *)e->thing;
      if (finished_of(candidate) >= candidate->indegree) {
        node = candidate;
        linklist_chuckptr(s->todo, e);
        linklist_append(s->done, node);
        s->readycount--;
        break;
      }
    }
  }
  // A running worker comes back for its next node by itself, so another is woken only for a
  // surplus: 3 ready with 2 running signals, 2 with 2 does not.
  bool wake = s->readycount > s->running;
  systhread_mutex_unlock(mutex_of(s));
  if (wake) systhread_cond_signal(cond_of(s));
  return node;
}

// Reports the node as finished to the nodes it feeds and answers how many became ready. Call it
// once for each acquired node, since a second call would count its edges again.
t_qor_int multigraph_scheduler_release(t_multigraph_scheduler *s, t_multinode *node) {
  if (!s || !node) return 0;
  t_qor_int made = 0;
  systhread_mutex_lock(mutex_of(s));
  for (t_qor_int i = 0; i < node->numoutlets; i++)
    for (t_llelem *e = node->outlets[i]->head; e; e = e->next) {
      t_multinode *dst = ((t_multiedge *)e->thing)->dst;
      // The equality holds for the last feeding edge alone. With an indegree of 2 the first add
      // gives 1 and changes nothing; the second gives 2 and raises readycount.
      if (__atomic_add_fetch(&dst->finished, 1, __ATOMIC_ACQ_REL) == dst->indegree) {
        s->readycount++;
        made++;
      }
    }
  // The node is already in done, where acquire does not look, so its own count can return to 0 for
  // the next run.
  __atomic_store_n(&node->finished, 0, __ATOMIC_RELEASE);
  bool over = s->readycount == 0 && linklist_getsize(s->todo) == 0;
  if (over) s->readycount = -1;
  bool wake = s->readycount > s->running;
  systhread_mutex_unlock(mutex_of(s));
  if (over)
    systhread_cond_broadcast(cond_of(s));
  else if (wake)
    systhread_cond_signal(cond_of(s));
  return made;
}

void multigraph_scheduler_complete(t_multigraph_scheduler *s) {
  if (!s) return;
  systhread_mutex_lock(mutex_of(s));
  t_linklist *todo = s->todo;
  s->todo = s->done;
  s->done = todo;
  s->readycount = count_sources(s->todo);
  systhread_mutex_unlock(mutex_of(s));
}

// ---- Parallel iterator ---------------------------------------------------------

t_multigraph_parallel_iterator *multigraph_parallel_iterator_new(t_multigraph_scheduler *scheduler, void *data,
                                                                 t_multigraph_callback callback,
                                                                 t_qor_int workercount, t_qor_int priority) {
  auto *it = (t_multigraph_parallel_iterator *)sysmem_newptrclear(sizeof(t_multigraph_parallel_iterator));
  if (!it) return nullptr;
  it->task = sysparallel_task_new(it, multigraph_parallel_iterator_workerproc, workercount);
  if (!it->task) {
    sysmem_freeptr(it);
    return nullptr;
  }
  it->task->priority = (char)priority;
  it->scheduler = scheduler;
  // Without data the callback receives the iterator itself. The later setter has no such fallback
  // and stores null as it is.
  it->data = data ? data : it;
  it->callback = callback;
  return it;
}

void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator *it) {
  if (!it) return;
  if (it->task) object_free(it->task);
  sysmem_freeptr(it);
}

void multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator *it, t_multigraph_scheduler *s) {
  if (it) it->scheduler = s;
}

void multigraph_parallel_iterator_data(t_multigraph_parallel_iterator *it, void *data) {
  if (it) it->data = data;
}

t_qor_err multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator *it) {
  if (!it || !it->scheduler || !it->callback) return QOR_ERR_GENERIC;
  t_multigraph_scheduler *s = it->scheduler;
  systhread_mutex_lock(mutex_of(s));
  // True for an empty graph, or after a run that multigraph_scheduler_complete has not followed.
  // Workers started on an empty graph would wait for ever at a readycount of 0.
  bool idle = s->readycount <= 0 && linklist_getsize(s->todo) == 0;
  // Each worker's first acquire subtracts one before it has added any, so the count starts at the
  // full number of workers.
  if (!idle) s->running = it->task->workercount;
  systhread_mutex_unlock(mutex_of(s));
  if (idle) return QOR_ERR_NONE;
  it->task->flags = 0;
  return sysparallel_task_execute(it->task);
}

void multigraph_parallel_iterator_workerproc(t_sysparallel_worker *worker) {
  auto *it = (t_multigraph_parallel_iterator *)worker->data;
  while (t_multinode *node = multigraph_scheduler_acquire(it->scheduler)) {
    it->callback(worker, node, it->data);
    multigraph_scheduler_release(it->scheduler, node);
  }
}

// ---- Diagnostic ------------------------------------------------------------------

namespace {

struct tester_state {
  t_multigraph_scheduler *scheduler;
  double start;
};

void tester_callback(t_sysparallel_worker *worker, t_multinode *node, void *data) {
  auto *state = (tester_state *)data;
  // A spin of up to a quarter of a millisecond, different for each node.
  double spin_until = systimer_gettime() + (double)(((uintptr_t)node >> 4) % 256) / 1000.0;
  while (systimer_gettime() < spin_until) {
  }
  systhread_mutex_lock(mutex_of(state->scheduler));
  t_qor_int ready = state->scheduler->readycount;
  systhread_mutex_unlock(mutex_of(state->scheduler));
  auto *name = (t_symbol *)node->owner;
  printf("thread[%d] node='%s' indegree=%d readycount=%d time=%fms\n", (int)worker->id, name->s_name,
         (int)node->indegree, (int)ready, systimer_gettime() - state->start);
}

}  // namespace

void multigraph_parallel_tester(void) {
  t_multigraph *graph = multigraph_new(nullptr, 0);
  if (!graph) return;
  std::vector<t_multinode *> nodes;
  for (long i = 0; i < 50; i++) {
    char name[16];
    snprintf(name, sizeof name, "node%2ld", i);
    t_multinode *node = multinode_new(2, 2, gensym(name), MULTIGRAPH_OWNER_DATA);
    if (!node) continue;
    nodes.push_back(node);
    multigraph_add(graph, node);
  }
  for (int i = 0; i < 100 && nodes.size() > 1; i++) {
    auto n = (t_qor_int)nodes.size();
    t_qor_int from = (rerand() & 0x7FFF) % (n - 1);
    // Edges run from a lower index to a higher one, so no cycle can arise. With 50 nodes from is
    // at most 48, where the remainder by 1 is 0 and to becomes 49.
    t_qor_int to = from + 1 + (rerand() & 0x7FFF) % (n - from - 1);
    multigraph_connect(graph, nodes[from], rerand() & 1, nodes[to], rerand() & 1, nullptr, 0);
  }
  // Braced values are evaluated left to right, so the clock starts after the scheduler is built.
  tester_state state = {multigraph_scheduler_new(graph), systimer_gettime()};
  t_multigraph_parallel_iterator *it =
      state.scheduler ? multigraph_parallel_iterator_new(state.scheduler, &state, tester_callback, 4, 160) : nullptr;
  printf("------------PARALLEL ITERATOR START------------\n");
  if (it) multigraph_parallel_iterator_execute(it);
  printf("***********PARALLEL ITERATOR COMPLETE**********\n");
  fflush(stdout);
  multigraph_parallel_iterator_free(it);
  if (state.scheduler) object_free(state.scheduler);
  object_free(graph);
}
