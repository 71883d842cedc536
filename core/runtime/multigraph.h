// The multigraph: nodes with numbered inlets and outlets joined by edges from
// an outlet to an inlet. The graph keeps its source and sink nodes current,
// refuses connections that would close a cycle, orders its nodes by
// dependency and runs a callback on every node in that order on several
// threads at once. Attached clients hear "add" and "remove" (the node) and
// "connect" and "disconnect" (the edge).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysparallel.h"

QOR_BEGIN_C

struct linklist;
struct _multigraph;

// Owner release of nodes and edges as they are freed: bit 1 or 2 leaves the
// owner alone, bit 4 frees it as a memory block, otherwise it is an object.
enum e_multigraph_ownerflags {
  MULTIGRAPH_OWNER_REF = 0x1,
  MULTIGRAPH_OWNER_DATA = 0x2,
  MULTIGRAPH_OWNER_MEMORY = 0x4
};

typedef struct _multinode {
  t_object ob;
  t_qor_int flags;
  void *owner;
  t_qor_int numinlets;
  struct linklist **inlets;   // one list of edges per inlet
  t_qor_int indegree;       // connected input edges
  t_qor_int numoutlets;
  struct linklist **outlets;
  t_qor_int outdegree;
  t_qor_int finished;       // finished inputs in a parallel pass (atomic)
  struct _multigraph *graph;  // the graph holding the node, or null
} t_multinode;

typedef struct _multiedge {
  t_object ob;
  t_qor_int flags;
  void *owner;
  t_multinode *src;
  t_qor_int outlet;
  t_multinode *dst;
  t_qor_int inlet;
} t_multiedge;

typedef struct _multigraph {
  t_object ob;
  t_qor_int flags;
  void *owner;
  struct linklist *nodes;    // owned
  struct linklist *edges;    // owned
  struct linklist *sources;  // nodes without a connected input edge
  struct linklist *sinks;    // nodes without a connected output edge
} t_multigraph;

// Registers "multinode", "multiedge", "multigraph_scheduler" and "graph" in
// "nobox" (from the object-system start-up).
QOR_API void multigraph_init(void);

// ---- Building ----------------------------------------------------------------

QOR_API t_multigraph *multigraph_new(void *owner, t_qor_int flags);
QOR_API void multigraph_free(t_multigraph *graph);

QOR_API t_multinode *multinode_new(t_qor_int numinlets, t_qor_int numoutlets, void *owner, t_qor_int flags);
QOR_API void multinode_free(t_multinode *node);
// Keeps the first lists, adds empty ones or releases the surplus; the edges of
// released lists are disconnected first (through the node's graph when it has
// one). Answers -1.
QOR_API t_qor_err multinode_resizeio(t_multinode *node, t_qor_int numinlets, t_qor_int numoutlets);

// An edge on both nodes' lists (degrees unchanged); null for a missing node or
// an index out of range.
QOR_API t_multiedge *multiedge_new(t_multinode *src, t_qor_int outlet, t_multinode *dst, t_qor_int inlet,
                                   void *owner, t_qor_int flags);
QOR_API void multiedge_free(t_multiedge *edge);
// Unlinks the edge from its source's outlet list and its destination's inlet
// list, leaving out the node given as the exception (or null).
QOR_API void multiedge_disconnect(t_multiedge *edge, t_multinode *except);
// multiedge_new and raises both degrees.
QOR_API t_multiedge *multinode_connect(t_multinode *src, t_qor_int outlet, t_multinode *dst, t_qor_int inlet,
                                       void *owner, t_qor_int flags);
// Unlinks the edge with exactly these four values and lowers both degrees;
// answers it (not freed) or null.
QOR_API t_multiedge *multinode_disconnect(t_multinode *src, t_qor_int outlet, t_multinode *dst,
                                          t_qor_int inlet);

// Answer the node count (-1 for a null graph or node).
QOR_API t_qor_int multigraph_add(t_multigraph *graph, t_multinode *node);
QOR_API t_qor_int multigraph_remove(t_multigraph *graph, t_multinode *node);
// -1 for a null argument or when the edge would close a cycle, else
// multigraph_connect_relaxed.
QOR_API t_qor_err multigraph_connect(t_multigraph *graph, t_multinode *src, t_qor_int outlet, t_multinode *dst,
                                     t_qor_int inlet, void *owner, t_qor_int flags);
// Without the cycle test: 0 (also for a null argument), -1 when the edge
// cannot be made.
QOR_API t_qor_err multigraph_connect_relaxed(t_multigraph *graph, t_multinode *src, t_qor_int outlet,
                                             t_multinode *dst, t_qor_int inlet, void *owner, t_qor_int flags);
// 0 (also for a null argument), -1 when there is no such edge.
QOR_API t_qor_err multigraph_disconnect(t_multigraph *graph, t_multinode *src, t_qor_int outlet,
                                        t_multinode *dst, t_qor_int inlet);
QOR_API t_qor_err multigraph_disconnectnode(t_multigraph *graph, t_multinode *node);
// Recomputes the node's membership of the source and sink lists.
QOR_API void multigraph_update(t_multigraph *graph, t_multinode *node);

// ---- Walks --------------------------------------------------------------------

enum e_multinode_iterflags {
  MULTINODE_ITER_UPSTREAM = 0x1,   // through the inlets (else the outlets)
  MULTINODE_ITER_EDGES = 0x2,      // pass the edge instead of the neighbour
  MULTINODE_ITER_OWNERS = 0x4,     // pass the owner instead of the node or edge
  MULTINODE_ITER_ONCE = 0x8,       // visit each item once
  MULTINODE_ITER_BREAK = 0x10,     // stop a node's remaining edges on a nonzero answer
  MULTINODE_ITER_NEIGHBOURS = 0x20,  // direct neighbours only
  MULTINODE_ITER_SELF = 0x40       // the starting node first
};

typedef t_qor_int (*t_multinode_iterfn)(void *item, void *data);

QOR_API t_qor_err multinode_iterfun(t_multinode *node, t_qor_int flags, t_multinode_iterfn fn, void *data);
// 1 when the target lies downstream of the node.
QOR_API t_qor_int multinode_hasdescendant(t_multinode *node, t_multinode *target);
// A new list (of references) of the node and every node upstream of it, each
// after every node that feeds it; null on a cycle, with a node of the cycle
// stored through cycle (which may be null).
QOR_API struct linklist *multinode_dependency_chain(t_multinode *node, t_multinode **cycle);
// The same for every node of the graph, walking up from its sinks first.
QOR_API struct linklist *multigraph_dependency_chain(t_multigraph *graph, t_multinode **cycle);

// ---- Parallel runs -------------------------------------------------------------

typedef struct _multigraph_scheduler {
  t_object ob;
  void *mutex;               // t_systhread_mutex
  void *cond;                // t_systhread_cond
  t_multigraph *graph;
  struct linklist *todo;     // read-only lists guarded by the mutex
  struct linklist *done;
  t_qor_int running;       // workers not waiting
  t_qor_int readycount;    // nodes ready to run; -1 once the pass is over
} t_multigraph_scheduler;

typedef void (*t_multigraph_callback)(t_sysparallel_worker *worker, t_multinode *node, void *data);

typedef struct _multigraph_parallel_iterator {
  t_sysparallel_task *task;
  t_multigraph_scheduler *scheduler;
  void *data;
  t_multigraph_callback callback;
} t_multigraph_parallel_iterator;

// Null when the graph holds a cycle.
QOR_API t_multigraph_scheduler *multigraph_scheduler_new(t_multigraph *graph);
QOR_API void multigraph_scheduler_free(t_multigraph_scheduler *scheduler);
// A node to run, or null once the pass is over.
QOR_API t_multinode *multigraph_scheduler_acquire(t_multigraph_scheduler *scheduler);
// Marks the node finished; answers the number of nodes it made ready.
QOR_API t_qor_int multigraph_scheduler_release(t_multigraph_scheduler *scheduler, t_multinode *node);
// Makes the graph runnable again after a pass.
QOR_API void multigraph_scheduler_complete(t_multigraph_scheduler *scheduler);

// Data null means the iterator itself.
QOR_API t_multigraph_parallel_iterator *multigraph_parallel_iterator_new(t_multigraph_scheduler *scheduler,
                                                                         void *data,
                                                                         t_multigraph_callback callback,
                                                                         t_qor_int workercount,
                                                                         t_qor_int priority);
QOR_API void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator *iterator);
QOR_API void multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator *iterator,
                                                    t_multigraph_scheduler *scheduler);
QOR_API void multigraph_parallel_iterator_data(t_multigraph_parallel_iterator *iterator, void *data);
// Runs one pass; 0, or the task's -1 when its pool is busy.
QOR_API t_qor_err multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator *iterator);
QOR_API void multigraph_parallel_iterator_workerproc(t_sysparallel_worker *worker);

// Diagnostic: 50 nodes, 100 random forward edges, a pass on 4 workers printed
// to standard output.
QOR_API void multigraph_parallel_tester(void);

QOR_END_C
