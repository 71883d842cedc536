// The multigraph: building with cycle checks, sources and sinks, notices,
// walks, dependency chains, resizing, and parallel passes (ordered chains and
// overlapping sources).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/container_probe.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/runtime/multigraph.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"

namespace {

// The t_object header stays the first field, because the object system treats a listener pointer
// as an object pointer. The log is borrowed: it points at the fixture's vector and is not freed
// with the listener.
struct listener {
  t_object ob;
  std::vector<std::string> *log;
};

// Keeps just the name of each message, in the order of arrival, so a test can compare a whole
// sequence of notices with a list of strings. The sender and the data are ignored.
t_qor_err listener_notify(listener *x, t_symbol *, t_symbol *msg, void *, void *) {
  x->log->push_back(msg->s_name);
  return QOR_ERR_NONE;
}

// The class is built once, on the first call, and shared by later ones. It has no constructor, so
// whoever allocates a listener must set its log by hand before a notice can arrive.
t_class *listener_class() {
  static t_class *c = [] {
    t_class *k = class_new("multigraph_test_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
    class_addmethod(k, QOR_METHOD(listener_notify), "notify", A_CANT, 0);
    return k;
  }();
  return c;
}

// Copies the item pointers from head to tail, so that order can be compared with ==. A null list
// gives an empty vector just as an empty list does, which is why tests check a returned chain for
// null before they use this.
std::vector<void *> things(t_linklist *list) {
  std::vector<void *> out;
  for (t_llelem *e = list ? list->head : nullptr; e; e = e->next) out.push_back(e->thing);
  return out;
}

bool has(t_linklist *list, void *thing) {
  auto all = things(list);
  return std::find(all.begin(), all.end(), thing) != all.end();
}

// The graph frees the nodes it still holds when it is freed itself. A node that was removed, or
// never added, belongs to the test and has to go into loose, or it leaks.
class Multigraph : public ::testing::Test {
 protected:
  t_multigraph *graph = nullptr;
  std::vector<t_multinode *> loose;  // nodes taken out of the graph, freed by the test
  std::vector<std::string> notices;
  listener *client = nullptr;

  void SetUp() override { graph = multigraph_new(nullptr, 0); }
  // The listener is detached while both ends still exist, and before the graph is freed, so that
  // no notice from the dying graph reaches a freed client.
  void TearDown() override {
    if (client) {
      object_detach_byptr(client, graph);
      object_free(client);
    }
    object_free(graph);
    for (t_multinode *n : loose) object_free(n);
  }
  // Without an owner the node is flagged as holding plain data. With one it gets flags 0, under
  // which the owner is freed together with the node, so pass only an object the node may own. The
  // node joins the graph at once, so the order of calls is the order in the graph's lists.
  t_multinode *node(t_qor_int ins = 1, t_qor_int outs = 1, void *owner = nullptr) {
    t_multinode *n = multinode_new(ins, outs, owner, owner ? 0 : MULTIGRAPH_OWNER_DATA);
    multigraph_add(graph, n);
    return n;
  }
  // Call this before creating nodes if their "add" notices matter, since earlier ones are not
  // recorded. The graph is registered under a unique name before the attach, and the log is set
  // before it too, so that the first notice already finds a valid vector.
  void listen() {
    object_register(gensym("nobox"), symbol_unique(), graph);
    client = (listener *)object_alloc(listener_class());
    client->log = &notices;
    ASSERT_EQ(object_attach_byptr(client, graph), QOR_ERR_NONE);
  }
};

TEST_F(Multigraph, ClassesAreRegisteredAtObjectSystemStartUp) {
  for (const char *name : {"multinode", "multiedge", "multigraph_scheduler", "graph"})
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
  EXPECT_EQ(object_classname(graph), gensym("graph"));
}

// With no edges both degrees are 0, which puts the node in both lists. A second add answers 1 and
// must not create a second entry.
TEST_F(Multigraph, ALoneNodeIsBothSourceAndSink) {
  t_multinode *a = node();
  EXPECT_TRUE(has(graph->sources, a));
  EXPECT_TRUE(has(graph->sinks, a));
  EXPECT_EQ(multigraph_add(graph, a), 1);  // added once
  EXPECT_EQ(things(graph->sources).size(), 1u);
}

// First the checked connect must refuse b -> a and a -> a without leaving a trace in the edges,
// degrees or lists. Then the relaxed connect, which skips the check, builds the cycle so that the
// later stages can be seen to detect it.
TEST_F(Multigraph, CyclesAreRefusedUnlessRelaxed) {
  t_multinode *a = node(), *b = node();
  ASSERT_EQ(multigraph_connect(graph, a, 0, b, 0, nullptr, 0), QOR_ERR_NONE);
  EXPECT_EQ(multigraph_connect(graph, b, 0, a, 0, nullptr, 0), QOR_ERR_GENERIC);
  EXPECT_EQ(multigraph_connect(graph, a, 0, a, 0, nullptr, 0), QOR_ERR_GENERIC);  // to itself
  EXPECT_EQ(linklist_getsize(graph->edges), 1);
  EXPECT_EQ(a->indegree, 0);
  EXPECT_EQ(b->outdegree, 0);
  EXPECT_TRUE(has(graph->sources, a) && has(graph->sinks, b));

  t_multinode *cycle = nullptr;
  t_linklist *chain = multigraph_dependency_chain(graph, &cycle);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(things(chain), (std::vector<void *>{a, b}));
  // The caller owns the returned list. Freeing it leaves the nodes alone, as they are connected
  // again right after.
  object_free(chain);

  // Now a and b each have one edge in and one out, so neither is a source or a sink. The search
  // for a cycle therefore can't rely on starting from either list. It may report either node,
  // hence the checks for a or b.
  ASSERT_EQ(multigraph_connect_relaxed(graph, b, 0, a, 0, nullptr, 0), QOR_ERR_NONE);
  EXPECT_EQ(multigraph_dependency_chain(graph, &cycle), nullptr);
  EXPECT_TRUE(cycle == a || cycle == b);
  // Reset so that the next check sees a value set by the node's own chain call, not one left over
  // from the graph's.
  cycle = nullptr;
  EXPECT_EQ(multinode_dependency_chain(a, &cycle), nullptr);
  EXPECT_TRUE(cycle == a || cycle == b);
  EXPECT_EQ(multigraph_scheduler_new(graph), nullptr);
  // A cycle without any sink is found as well.
  EXPECT_TRUE(things(graph->sinks).empty());
}

// With one inlet and one outlet, 0 is the only valid index, so 1 and -1 are errors. A null graph
// is an error as well, but a null node is a quiet no-op that answers QOR_ERR_NONE. None of these
// calls may leave an edge behind.
TEST_F(Multigraph, BadIndicesAndNullsAreRefused) {
  t_multinode *a = node(1, 1), *b = node(1, 1);
  EXPECT_EQ(multigraph_connect_relaxed(graph, a, 1, b, 0, nullptr, 0), QOR_ERR_GENERIC);
  EXPECT_EQ(multigraph_connect_relaxed(graph, a, 0, b, -1, nullptr, 0), QOR_ERR_GENERIC);
  EXPECT_EQ(multigraph_connect(nullptr, a, 0, b, 0, nullptr, 0), QOR_ERR_GENERIC);
  EXPECT_EQ(multigraph_connect_relaxed(graph, nullptr, 0, b, 0, nullptr, 0), QOR_ERR_NONE);
  EXPECT_EQ(multigraph_disconnect(graph, a, 0, b, 0), QOR_ERR_GENERIC);  // no such edge
  EXPECT_EQ(multigraph_disconnect(graph, a, 7, b, 0), QOR_ERR_GENERIC);
  EXPECT_EQ(multigraph_disconnect(graph, nullptr, 0, b, 0), QOR_ERR_NONE);
  EXPECT_EQ(linklist_getsize(graph->edges), 0);
  // Negative counts still produce a node, one without inlets or outlets. It never joins the graph,
  // so it is handed to loose.
  t_multinode *odd = multinode_new(-2, -1, nullptr, 0);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->numinlets + odd->numoutlets, 0);
  loose.push_back(odd);
}

// The indegree of c goes 2, 1, 0 as its edges are cut. After the first cut a is a sink again, but
// c is not yet a source because b still feeds it; only the second cut brings it back into the
// sources.
TEST_F(Multigraph, SourcesAndSinksFollowConnections) {
  t_multinode *a = node(), *b = node(), *c = node(2, 1);
  ASSERT_EQ(multigraph_connect(graph, a, 0, c, 0, nullptr, 0), QOR_ERR_NONE);
  ASSERT_EQ(multigraph_connect(graph, b, 0, c, 1, nullptr, 0), QOR_ERR_NONE);
  EXPECT_EQ(things(graph->sources), (std::vector<void *>{a, b}));
  EXPECT_EQ(things(graph->sinks), (std::vector<void *>{c}));
  EXPECT_EQ(c->indegree, 2);
  ASSERT_EQ(multigraph_disconnect(graph, a, 0, c, 0), QOR_ERR_NONE);
  EXPECT_TRUE(has(graph->sinks, a));
  EXPECT_FALSE(has(graph->sources, c));
  ASSERT_EQ(multigraph_disconnect(graph, b, 0, c, 1), QOR_ERR_NONE);
  EXPECT_TRUE(has(graph->sources, c));
  EXPECT_EQ(linklist_getsize(graph->edges), 0);
}

TEST_F(Multigraph, RemovingANodeSendsADisconnectPerEdgeThenRemove) {
  listen();
  t_multinode *a = node(), *b = node(), *c = node();
  multigraph_connect(graph, a, 0, b, 0, nullptr, 0);
  multigraph_connect(graph, a, 0, c, 0, nullptr, 0);
  EXPECT_EQ(notices, (std::vector<std::string>{"add", "add", "add", "connect", "connect"}));
  notices.clear();
  // The result is the number of edges cut, here a -> b and a -> c. From this point the graph no
  // longer frees a, so it moves to loose.
  EXPECT_EQ(multigraph_remove(graph, a), 2);
  loose.push_back(a);
  EXPECT_EQ(notices, (std::vector<std::string>{"disconnect", "disconnect", "remove"}));
  EXPECT_EQ(linklist_getsize(graph->edges), 0);
  EXPECT_TRUE(has(graph->sources, b) && has(graph->sources, c));
  EXPECT_FALSE(has(graph->sources, a) || has(graph->sinks, a));
  EXPECT_EQ(a->outdegree, 0);
}

// Shrinking a node disconnects the edges of its released lists first, so no
// edge points at a freed list (the sequence runs clean under AddressSanitizer).
TEST_F(Multigraph, ShrinkingANodeDisconnectsTheEdgesOfReleasedLists) {
  listen();
  t_multinode *a = node(1, 2), *b = node(2, 1);
  ASSERT_EQ(multigraph_connect(graph, a, 1, b, 1, nullptr, 0), QOR_ERR_NONE);
  ASSERT_EQ(multigraph_connect(graph, a, 0, b, 0, nullptr, 0), QOR_ERR_NONE);
  notices.clear();
  // Outlet 1 of a disappears, and with it the edge to inlet 1 of b. The edge on outlet 0 survives,
  // which leaves both degrees at 1 and accounts for the single notice.
  EXPECT_EQ(multinode_resizeio(a, 1, 1), QOR_ERR_GENERIC);  // answers -1 as it always has
  EXPECT_EQ(notices, (std::vector<std::string>{"disconnect"}));
  EXPECT_EQ(a->numoutlets, 1);
  EXPECT_EQ(a->outdegree, 1);
  EXPECT_EQ(b->indegree, 1);
  EXPECT_EQ(linklist_getsize(b->inlets[1]), 0);
  EXPECT_EQ(multigraph_disconnect(graph, a, 1, b, 1), QOR_ERR_GENERIC);
  // Taking away the last inlet of b cuts the remaining edge, so b turns into a source and a into a
  // sink. Growing the outlets in the same call must not disturb that.
  multinode_resizeio(b, 0, 3);
  EXPECT_EQ(b->indegree, 0);
  EXPECT_EQ(b->numoutlets, 3);
  EXPECT_TRUE(has(graph->sources, b) && has(graph->sinks, a));
  EXPECT_EQ(linklist_getsize(graph->edges), 0);
  EXPECT_EQ(multigraph_connect(graph, a, 0, b, 0, nullptr, 0), QOR_ERR_GENERIC);  // b has no inlet now
}

// There is no graph here to keep track of the edge, so the resize has to unlink it at the far end
// too. Otherwise a would still list the edge when the test frees it. The resize does not free the
// edge; that is up to whoever connected the nodes.
TEST_F(Multigraph, ShrinkingNodesOutsideAGraphUnlinksAtTheNodes) {
  t_multinode *a = multinode_new(0, 1, nullptr, 0), *b = multinode_new(1, 0, nullptr, 0);
  loose = {a, b};
  t_multiedge *e = multinode_connect(a, 0, b, 0, nullptr, 0);
  ASSERT_NE(e, nullptr);
  multinode_resizeio(b, 0, 0);
  EXPECT_EQ(a->outdegree, 0);
  EXPECT_EQ(linklist_getsize(a->outlets[0]), 0);
  object_free(e);
}

// Flags 0 free the owner with its node or edge, while MULTIGRAPH_OWNER_REF leaves it to the
// caller. That makes two counted frees, one for the owned node and one for the edge, and none for
// the kept probe, which the test frees itself.
TEST_F(Multigraph, OwnersAreReleasedByTheirFlags) {
  int freed = 0;
  t_multinode *owned = multinode_new(1, 1, container_test::probe_new(&freed), 0);
  int kept_count = 0;
  container_test::probe *kept = container_test::probe_new(&kept_count);
  t_multinode *ref = multinode_new(1, 1, kept, MULTIGRAPH_OWNER_REF);
  t_multinode *memory = multinode_new(1, 1, sysmem_newptr(32), MULTIGRAPH_OWNER_MEMORY);
  multigraph_add(graph, owned);
  multigraph_add(graph, ref);
  multigraph_add(graph, memory);
  ASSERT_EQ(multigraph_connect(graph, owned, 0, ref, 0, container_test::probe_new(&freed), 0), QOR_ERR_NONE);
  object_free(graph);
  // TearDown frees the graph again, so the pointer must refer to a live one.
  graph = multigraph_new(nullptr, 0);
  EXPECT_EQ(freed, 2);  // the owned node's and the edge's
  EXPECT_EQ(kept_count, 0);
  object_free(kept);
}

struct walk_case {
  const char *name;
  t_qor_int flags;
  int start;
  std::vector<int> expected;  // node indices, or edge indices with the edge flag
};

// Shared by both callbacks and never emptied by them, so clear it before each walk.
std::vector<void *> g_walked;
// Answering 0 lets the walk go on to the next item.
t_qor_int record_item(void *item, void *) {
  g_walked.push_back(item);
  return 0;
}
// Answers non-zero on the first item, which ends a walk made with MULTINODE_ITER_BREAK.
t_qor_int stop_at_any(void *item, void *) {
  g_walked.push_back(item);
  return 1;
}

// a -> b -> c and a -> c, each on outlet 0 in that order.
TEST_F(Multigraph, WalksFollowTheirFlags) {
  // A braced list is evaluated from left to right, so n[0], n[1] and n[2] are a, b and c in the
  // order they were added.
  std::vector<t_multinode *> n = {node(), node(), node()};
  multigraph_connect(graph, n[0], 0, n[1], 0, nullptr, 0);
  multigraph_connect(graph, n[1], 0, n[2], 0, nullptr, 0);
  multigraph_connect(graph, n[0], 0, n[2], 0, nullptr, 0);
  std::vector<void *> edges = things(graph->edges);
  const walk_case cases[] = {
      {"downstream, recursive", 0, 0, {1, 2, 2}},
      {"each once", MULTINODE_ITER_ONCE, 0, {1, 2}},
      {"neighbours", MULTINODE_ITER_NEIGHBOURS, 0, {1, 2}},
      {"self first", MULTINODE_ITER_SELF | MULTINODE_ITER_NEIGHBOURS, 0, {0, 1, 2}},
      {"upstream", MULTINODE_ITER_UPSTREAM | MULTINODE_ITER_NEIGHBOURS, 2, {1, 0}},
      {"upstream recursive once", MULTINODE_ITER_UPSTREAM | MULTINODE_ITER_ONCE, 2, {1, 0}},
  };
  // The plain walk goes depth first: from a it reaches b, then c through b, then c again over the
  // direct edge, giving 1, 2, 2. The once flag drops the repeat. Upstream from c, the edge from b
  // was connected before the one from a, hence 1, 0.
  for (const walk_case &c : cases) {
    g_walked.clear();
    multinode_iterfun(n[c.start], c.flags, record_item, nullptr);
    std::vector<void *> want;
    for (int i : c.expected) want.push_back(n[i]);
    EXPECT_EQ(g_walked, want) << c.name;
  }
  g_walked.clear();
  multinode_iterfun(n[0], MULTINODE_ITER_EDGES | MULTINODE_ITER_NEIGHBOURS, record_item, nullptr);
  // Edge 1 is b -> c and does not touch a, so a walk over a's neighbours passes edges 0 and 2
  // only.
  EXPECT_EQ(g_walked, (std::vector<void *>{edges[0], edges[2]}));
  g_walked.clear();
  multinode_iterfun(n[0], MULTINODE_ITER_BREAK, stop_at_any, nullptr);
  EXPECT_EQ(g_walked, (std::vector<void *>{n[1]}));
  // The relation follows the direction of the edges, and a node does not count as its own
  // descendant.
  EXPECT_EQ(multinode_hasdescendant(n[0], n[2]), 1);
  EXPECT_EQ(multinode_hasdescendant(n[2], n[0]), 0);
  EXPECT_EQ(multinode_hasdescendant(n[1], n[1]), 0);
}

TEST_F(Multigraph, WalksPassOwnersOnRequest) {
  t_symbol *owner_a = gensym("owner_a"), *owner_b = gensym("owner_b");
  t_multinode *a = node(1, 1, nullptr), *b = multinode_new(1, 1, owner_b, MULTIGRAPH_OWNER_DATA);
  // The owner is set afterwards because node() would give a non-null owner flags 0, and a symbol
  // must not be freed with its node.
  a->owner = owner_a;
  multigraph_add(graph, b);
  multigraph_connect(graph, a, 0, b, 0, gensym("edge_owner"), MULTIGRAPH_OWNER_DATA);
  g_walked.clear();
  multinode_iterfun(a, MULTINODE_ITER_OWNERS | MULTINODE_ITER_SELF, record_item, nullptr);
  EXPECT_EQ(g_walked, (std::vector<void *>{owner_a, owner_b}));
  g_walked.clear();
  multinode_iterfun(a, MULTINODE_ITER_OWNERS | MULTINODE_ITER_EDGES, record_item, nullptr);
  EXPECT_EQ(g_walked, (std::vector<void *>{gensym("edge_owner")}));
}

TEST_F(Multigraph, DependencyChainPutsEveryNodeAfterItsFeeders) {
  // A diamond with a tail: a -> b, a -> c, b -> d, c -> d, d -> e.
  std::vector<t_multinode *> n = {node(), node(), node(), node(2, 1), node()};
  multigraph_connect(graph, n[0], 0, n[1], 0, nullptr, 0);
  multigraph_connect(graph, n[0], 0, n[2], 0, nullptr, 0);
  multigraph_connect(graph, n[1], 0, n[3], 0, nullptr, 0);
  multigraph_connect(graph, n[2], 0, n[3], 1, nullptr, 0);
  multigraph_connect(graph, n[3], 0, n[4], 0, nullptr, 0);
  // A non-null junk value to start with, so the later null check proves that a successful call
  // clears it.
  t_multinode *cycle = (t_multinode *)1;
  t_linklist *chain = multigraph_dependency_chain(graph, &cycle);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(cycle, nullptr);
  std::vector<void *> order = things(chain);
  ASSERT_EQ(order.size(), 5u);
  // Only relative positions are compared, since b and c may come in either order between a and d.
  auto pos = [&](int i) { return std::find(order.begin(), order.end(), n[i]) - order.begin(); };
  for (auto [from, to] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}})
    EXPECT_LT(pos(from), pos(to)) << from << " feeds " << to;
  object_free(chain);
  // The chain of a single node holds what feeds it, directly or not, and ends with the node
  // itself: a, b, c and d, but not e. The cycle argument may be null.
  chain = multinode_dependency_chain(n[3], nullptr);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(linklist_getsize(chain), 4);  // d and what feeds it
  EXPECT_EQ(things(chain).back(), n[3]);
  object_free(chain);
}

// ---- Parallel passes -------------------------------------------------------

struct pass_log {
  // The mutex guards order, which several workers append to. The two counters are atomic and are
  // updated outside the lock.
  std::mutex m;
  std::vector<t_multinode *> order;
  std::atomic<int> running{0}, most{0};
};

// Runs on the worker threads. It counts itself in, raises the high-water mark, records the node
// and counts itself out, so most ends up as the largest number of callbacks seen running together.
void log_node(t_sysparallel_worker *, t_multinode *node, void *data) {
  auto *log = (pass_log *)data;
  int now = ++log->running;
  int most = log->most.load();
  // A failed exchange reloads most, so the loop ends once this thread has stored its count or
  // another has stored one at least as high. With now at 2 and most at 1 it stores 2; if another
  // thread got 3 in first, it stops.
  while (now > most && !log->most.compare_exchange_weak(most, now)) {
  }
  {
    std::lock_guard<std::mutex> hold(log->m);
    log->order.push_back(node);
  }
  // Stays in the callback for a while, outside the lock, so that a scheduler that wrongly ran two
  // nodes together would be caught overlapping.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  --log->running;
}

TEST_F(Multigraph, AChainRunsInOrderOneNodeAtATimeOnThreeWorkers) {
  t_multinode *a = node(), *b = node(), *c = node();
  multigraph_connect(graph, a, 0, b, 0, nullptr, 0);
  multigraph_connect(graph, b, 0, c, 0, nullptr, 0);
  t_multigraph_scheduler *s = multigraph_scheduler_new(graph);
  ASSERT_NE(s, nullptr);
  pass_log log;
  // The iterator keeps the address of the log for its callbacks, so the log must outlive it.
  t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &log, log_node, 3, 0);
  ASSERT_NE(it, nullptr);
  for (int pass = 0; pass < 3; pass++) {
    log.order.clear();
    ASSERT_EQ(multigraph_parallel_iterator_execute(it), QOR_ERR_NONE);
    EXPECT_EQ(log.order, (std::vector<t_multinode *>{a, b, c})) << "pass " << pass;
    // The mark is not reset between passes, so a 1 here covers the earlier passes too.
    EXPECT_EQ(log.most.load(), 1);
    EXPECT_EQ(s->readycount, -1);
    // Until completed, a pass has nothing left to run.
    log.order.clear();
    ASSERT_EQ(multigraph_parallel_iterator_execute(it), QOR_ERR_NONE);
    EXPECT_TRUE(log.order.empty());
    // Completing the pass rearms the scheduler: readycount goes from -1 back to 1, the number of
    // sources, and the next execute runs the whole chain again.
    multigraph_scheduler_complete(s);
    EXPECT_EQ(s->readycount, 1);
  }
  multigraph_parallel_iterator_free(it);
  object_free(s);
}

// A barrier for n threads that gives up after a time-out: passing it proves
// that n callbacks ran at the same time.
struct timed_barrier {
  std::mutex m;
  std::condition_variable cv;
  int waiting = 0, needed;
  bool passed = false;
  explicit timed_barrier(int n) : needed(n) {}
  // Waiting releases the mutex, so the second thread can get in. The last one to arrive sets
  // passed before it waits, so its own wait returns at once. The predicate covers spurious
  // wake-ups, and after a time-out the answer is false.
  bool arrive() {
    std::unique_lock<std::mutex> lock(m);
    if (++waiting == needed) {
      passed = true;
      cv.notify_all();
    }
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return passed; });
  }
};

struct overlap {
  timed_barrier barrier{2};
  std::atomic<int> met{0};
};

// Counts only the callbacks that got through the barrier, so a time-out shows up as a missing
// count rather than a hang.
void meet(t_sysparallel_worker *, t_multinode *, void *data) {
  auto *o = (overlap *)data;
  if (o->barrier.arrive()) o->met++;
}

TEST_F(Multigraph, TwoSourcesRunAtTheSameTime) {
  node();
  node();
  t_multigraph_scheduler *s = multigraph_scheduler_new(graph);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->readycount, 2);
  overlap o;
  t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &o, meet, 2, 0);
  ASSERT_NE(it, nullptr);
  ASSERT_EQ(multigraph_parallel_iterator_execute(it), QOR_ERR_NONE);
  // Had the nodes run one after the other, the first would have timed out and only the second got
  // through, giving 1 instead of 2.
  EXPECT_EQ(o.met.load(), 2);
  multigraph_parallel_iterator_free(it);
  object_free(s);
}

TEST_F(Multigraph, ReleaseCountsTheNodesItMakesReady) {
  t_multinode *a = node(), *b = node(), *c = node(2, 1), *d = node();
  multigraph_connect(graph, a, 0, c, 0, nullptr, 0);
  multigraph_connect(graph, b, 0, c, 1, nullptr, 0);
  multigraph_connect(graph, a, 0, d, 0, nullptr, 0);
  t_multigraph_scheduler *s = multigraph_scheduler_new(graph);
  ASSERT_NE(s, nullptr);
  // No iterator drives this pass: the test thread acquires and releases by itself, so it marks the
  // scheduler as running by hand. Both sources are ready, so two acquires in a row can succeed.
  s->running = 1;
  t_multinode *first = multigraph_scheduler_acquire(s);
  t_multinode *second = multigraph_scheduler_acquire(s);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  // The order in which the sources are handed out is left open, so the test works out which one is
  // a. Only a feeds d, and the counts below depend on that.
  t_multinode *x = first == a ? a : second == a ? a : nullptr;
  ASSERT_EQ(x, a);
  t_multinode *other = first == a ? second : first;
  // Releasing a brings d to no open inputs and c from two to one. Releasing b then frees c, so
  // each call makes exactly one node ready.
  EXPECT_EQ(multigraph_scheduler_release(s, a), 1);      // d; c still waits for b
  EXPECT_EQ(multigraph_scheduler_release(s, other), 1);  // c
  object_free(s);
}

TEST_F(Multigraph, ParallelTesterPrintsAPass) {
  testing::internal::CaptureStdout();
  multigraph_parallel_tester();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("------------PARALLEL ITERATOR START------------\n"), std::string::npos);
  EXPECT_NE(out.find("***********PARALLEL ITERATOR COMPLETE**********\n"), std::string::npos);
  size_t lines = 0;
  // Counts the printed node lines by their prefix, moving one character past each hit so that the
  // same one isn't found twice.
  for (size_t at = out.find("thread["); at != std::string::npos; at = out.find("thread[", at + 1)) lines++;
  EXPECT_EQ(lines, 50u);
}

}  // namespace
