// The multigraph: classes, nodes, edges and building the graph.
#include "core/runtime/multigraph.h"

#include <mutex>

#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/multigraph_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

using multigraph_detail::data_list;
using multigraph_detail::items;

namespace {

using qor_method::as_method;

std::once_flag s_init_once;
t_class *s_node_class = nullptr;
t_class *s_edge_class = nullptr;
t_class *s_graph_class = nullptr;

struct graph_symbols {
  t_symbol *add, *remove, *connect, *disconnect;
};
const graph_symbols &sym() {
  static const graph_symbols s = {gensym("add"), gensym("remove"), gensym("connect"), gensym("disconnect")};
  return s;
}

void release_owner(void *owner, t_qor_int flags) {
  // The leave-alone bits win: flags 5 (1 + 4) keeps the owner, 4 frees a memory block and 0 frees
  // an object.
  if (!owner || (flags & (MULTIGRAPH_OWNER_REF | MULTIGRAPH_OWNER_DATA))) return;
  if (flags & MULTIGRAPH_OWNER_MEMORY)
    sysmem_freeptr(owner);
  else
    object_free(owner);
}

t_class *make_class(const char *name, method mnew, method mfree, size_t size) {
  t_class *c = class_new(name, mnew, mfree, (t_qor_int)size, nullptr, A_CANT, 0);
  if (c) class_register(gensym("nobox"), c);
  return c;
}

t_linklist **new_lists(t_qor_int count) {
  // Null means either a count of zero or a failed allocation; callers tell them apart by the
  // count. The cleared entries let free_lists cope with an array that was filled in part.
  if (count <= 0) return nullptr;
  auto **lists = (t_linklist **)sysmem_newptrclear((t_qor_size)count * sizeof(t_linklist *));
  return lists;
}

bool fill_lists(t_linklist **lists, t_qor_int from, t_qor_int to) {
  for (t_qor_int i = from; i < to; i++)
    if (!(lists[i] = data_list())) return false;
  return true;
}

void free_lists(t_linklist **lists, t_qor_int from, t_qor_int to) {
  if (!lists) return;
  for (t_qor_int i = from; i < to; i++)
    if (lists[i]) object_free(lists[i]);
}

bool in_range(t_qor_int index, t_qor_int count) { return index >= 0 && index < count; }

// Source and sink upkeep after the node's degrees changed from the old ones.
void upkeep(t_multigraph *graph, t_multinode *node, t_qor_int oldin, t_qor_int oldout) {
  if (!graph || node->graph != graph) return;
  // Only a change between zero and nonzero matters: an outdegree going from 0 to 1 takes the node
  // off the sinks, 1 to 2 leaves the lists alone. Callers must read the old degrees before
  // altering them, or the change goes unseen.
  if (oldin && !node->indegree) linklist_append(graph->sources, node);
  if (!oldin && node->indegree) linklist_chuckobject(graph->sources, node);
  if (oldout && !node->outdegree) linklist_append(graph->sinks, node);
  if (!oldout && node->outdegree) linklist_chuckobject(graph->sinks, node);
}

// Unlinks a connected edge from its nodes and lowers their degrees.
void unlink_edge(t_multiedge *edge) {
  multiedge_disconnect(edge, nullptr);
  edge->src->outdegree--;
  edge->dst->indegree--;
}

// Disconnects one edge of the graph: notice, out of the edge list, freed.
void graph_disconnect_edge(t_multigraph *graph, t_multiedge *edge) {
  // Nodes and old degrees are copied now because the edge is freed before upkeep needs them.
  t_multinode *src = edge->src, *dst = edge->dst;
  t_qor_int srcin = src->indegree, srcout = src->outdegree;
  t_qor_int dstin = dst->indegree, dstout = dst->outdegree;
  unlink_edge(edge);
  // Clients are told while the edge still exists, though it is already off both nodes' lists.
  object_notify(graph, sym().disconnect, edge);
  linklist_chuckobject(graph->edges, edge);
  object_free(edge);
  upkeep(graph, src, srcin, srcout);
  // For an edge from a node to itself one upkeep call is enough; a second with the same old
  // degrees could append the node to a list twice.
  if (dst != src) upkeep(graph, dst, dstin, dstout);
}

bool holds(t_linklist *list, void *thing) { return list && linklist_objptr2index(list, thing) >= 0; }

// An edge of a list that is being released: through its graph when it has
// one, else at the nodes alone (the edge then stays its maker's).
void release_edge(t_multiedge *edge) {
  t_multigraph *graph = edge->src->graph ? edge->src->graph : edge->dst->graph;
  // An edge made by multinode_connect is absent from graph->edges even if its nodes belong to the
  // graph, so membership is tested before the edge is freed.
  if (graph && holds(graph->edges, edge))
    graph_disconnect_edge(graph, edge);
  else
    unlink_edge(edge);
}

void release_lists_edges(t_linklist **lists, t_qor_int from, t_qor_int to) {
  // Releasing an edge takes it out of the very list being walked, so the loop depends on items
  // tolerating removal. When a node grows, from is not below to and nothing happens.
  for (t_qor_int i = from; i < to; i++)
    for (void *edge : items(lists[i])) release_edge((t_multiedge *)edge);
}

// The first keep lists, then new empty ones up to count; the surplus freed.
bool resize_lists(t_linklist ***lists, t_qor_int *count, t_qor_int newcount) {
  t_linklist **old = *lists;
  t_linklist **fresh = new_lists(newcount);
  if (newcount && !fresh) return false;
  // Growing from 2 to 5 keeps lists 0 and 1 and makes 2 to 4; shrinking from 5 to 2 keeps the same
  // two and frees the old 2 to 4.
  t_qor_int keep = newcount < *count ? newcount : *count;
  for (t_qor_int i = 0; i < keep; i++) fresh[i] = old[i];
  if (!fill_lists(fresh, keep, newcount)) {
    // Just the new lists are freed: the kept ones are still in the old array, which stays in use
    // with its old count.
    free_lists(fresh, keep, newcount);
    sysmem_freeptr(fresh);
    return false;
  }
  free_lists(old, keep, *count);
  sysmem_freeptr(old);
  *lists = fresh;
  *count = newcount;
  return true;
}

}  // namespace

void multigraph_scheduler_initclass(void);

void multigraph_init(void) {
  // Whichever constructor comes first registers the classes, and call_once holds other threads
  // back until the pointers are set.
  std::call_once(s_init_once, [] {
    s_node_class = make_class("multinode", as_method(multinode_new), as_method(multinode_free), sizeof(t_multinode));
    s_edge_class = make_class("multiedge", as_method(multiedge_new), as_method(multiedge_free), sizeof(t_multiedge));
    multigraph_scheduler_initclass();
    s_graph_class = make_class("graph", as_method(multigraph_new), as_method(multigraph_free), sizeof(t_multigraph));
  });
}

// ---- Graph ------------------------------------------------------------------

t_multigraph *multigraph_new(void *owner, t_qor_int flags) {
  multigraph_init();
  auto *graph = s_graph_class ? (t_multigraph *)object_alloc(s_graph_class) : nullptr;
  if (!graph) return nullptr;
  graph->flags = flags;
  graph->owner = owner;
  graph->nodes = linklist_new();
  graph->edges = linklist_new();
  // Sources and sinks repeat nodes that graph->nodes already owns, hence data_list instead of
  // linklist_new; if they freed their items too, a node would be freed twice.
  graph->sources = data_list();
  graph->sinks = data_list();
  if (!graph->nodes || !graph->edges || !graph->sources || !graph->sinks) {
    object_free(graph);
    return nullptr;
  }
  return graph;
}

void multigraph_free(t_multigraph *graph) {
  if (!graph) return;
  // The lists that merely refer to nodes go before the owning ones. Null entries are skipped, as
  // multigraph_new also frees a half-built graph. No disconnect notices are sent, and the graph's
  // owner is not released.
  for (t_linklist **list : {&graph->sources, &graph->sinks, &graph->edges, &graph->nodes}) {
    if (*list) object_free(*list);
    *list = nullptr;
  }
}

t_qor_int multigraph_add(t_multigraph *graph, t_multinode *node) {
  if (!graph || !node || (node->graph && node->graph != graph)) return -1;
  if (node->graph == graph) return linklist_getsize(graph->nodes);
  node->graph = graph;
  linklist_append(graph->nodes, node);
  // The node may already carry edges from multinode_connect, so its degrees decide; an unconnected
  // node enters both lists.
  if (!node->indegree) linklist_append(graph->sources, node);
  if (!node->outdegree) linklist_append(graph->sinks, node);
  object_notify(graph, sym().add, node);
  return linklist_getsize(graph->nodes);
}

t_qor_int multigraph_remove(t_multigraph *graph, t_multinode *node) {
  if (!graph || !node) return -1;
  if (node->graph == graph) {
    // Disconnecting comes first, while node->graph is still set: it updates the neighbours' source
    // and sink entries and may append this node to both lists as its degrees reach zero, which the
    // lines below undo. The node itself is not freed.
    multigraph_disconnectnode(graph, node);
    linklist_chuckobject(graph->nodes, node);
    linklist_chuckobject(graph->sources, node);
    linklist_chuckobject(graph->sinks, node);
    node->graph = nullptr;
    object_notify(graph, sym().remove, node);
  }
  return linklist_getsize(graph->nodes);
}

// The search starts at dst: with edges from a to b and b to c in place, connecting c to a is
// refused because c lies downstream of a.
t_qor_err multigraph_connect(t_multigraph *graph, t_multinode *src, t_qor_int outlet, t_multinode *dst,
                             t_qor_int inlet, void *owner, t_qor_int flags) {
  if (!graph || !src || !dst) return QOR_ERR_GENERIC;
  // An edge from a node to itself closes a cycle as well.
  if (src == dst || multinode_hasdescendant(dst, src)) return QOR_ERR_GENERIC;
  return multigraph_connect_relaxed(graph, src, outlet, dst, inlet, owner, flags);
}

t_qor_err multigraph_connect_relaxed(t_multigraph *graph, t_multinode *src, t_qor_int outlet, t_multinode *dst,
                                     t_qor_int inlet, void *owner, t_qor_int flags) {
  if (!graph || !src || !dst) return QOR_ERR_NONE;
  // Taken before multinode_connect raises them, so upkeep can see which node just got its first
  // edge. It passes over nodes outside this graph.
  t_qor_int srcin = src->indegree, srcout = src->outdegree;
  t_qor_int dstin = dst->indegree, dstout = dst->outdegree;
  t_multiedge *edge = multinode_connect(src, outlet, dst, inlet, owner, flags);
  if (!edge) return QOR_ERR_GENERIC;
  linklist_append(graph->edges, edge);
  upkeep(graph, src, srcin, srcout);
  if (dst != src) upkeep(graph, dst, dstin, dstout);
  object_notify(graph, sym().connect, edge);
  return QOR_ERR_NONE;
}

t_qor_err multigraph_disconnect(t_multigraph *graph, t_multinode *src, t_qor_int outlet, t_multinode *dst,
                                t_qor_int inlet) {
  if (!graph || !src || !dst) return QOR_ERR_NONE;
  if (!in_range(outlet, src->numoutlets)) return QOR_ERR_GENERIC;
  for (void *thing : items(src->outlets[outlet])) {
    auto *edge = (t_multiedge *)thing;
    // One match is removed per call, so duplicate edges take several calls. An inlet out of range
    // just finds no match.
    if (edge->dst == dst && edge->inlet == inlet && edge->outlet == outlet) {
      graph_disconnect_edge(graph, edge);
      return QOR_ERR_NONE;
    }
  }
  return QOR_ERR_GENERIC;
}

t_qor_err multigraph_disconnectnode(t_multigraph *graph, t_multinode *node) {
  if (!graph || !node) return QOR_ERR_NONE;
  // An edge from the node to itself is on an inlet and an outlet list; it goes with the inputs and
  // is already unlinked when the outlets are walked.
  for (t_qor_int i = 0; i < node->numinlets; i++)
    for (void *edge : items(node->inlets[i])) graph_disconnect_edge(graph, (t_multiedge *)edge);
  for (t_qor_int i = 0; i < node->numoutlets; i++)
    for (void *edge : items(node->outlets[i])) graph_disconnect_edge(graph, (t_multiedge *)edge);
  return QOR_ERR_NONE;
}

void multigraph_update(t_multigraph *graph, t_multinode *node) {
  if (!graph || !node) return;
  // Unlike upkeep this compares degrees with real list membership, so no old values are needed and
  // repeated calls add no duplicates. A node outside the graph is taken off both lists.
  bool member = holds(graph->nodes, node);
  bool source = holds(graph->sources, node), sink = holds(graph->sinks, node);
  if (member && !node->indegree && !source) linklist_append(graph->sources, node);
  if ((!member || node->indegree) && source) linklist_chuckobject(graph->sources, node);
  if (member && !node->outdegree && !sink) linklist_append(graph->sinks, node);
  if ((!member || node->outdegree) && sink) linklist_chuckobject(graph->sinks, node);
}

// ---- Nodes --------------------------------------------------------------------

t_multinode *multinode_new(t_qor_int numinlets, t_qor_int numoutlets, void *owner, t_qor_int flags) {
  multigraph_init();
  auto *node = s_node_class ? (t_multinode *)object_alloc(s_node_class) : nullptr;
  if (!node) return nullptr;
  node->flags = flags;
  node->owner = owner;
  numinlets = numinlets < 0 ? 0 : numinlets;
  numoutlets = numoutlets < 0 ? 0 : numoutlets;
  node->inlets = new_lists(numinlets);
  node->outlets = new_lists(numoutlets);
  // A missing array gets count 0, so multinode_free has nothing to walk, and the comparison below
  // tells a failed allocation from a requested zero.
  node->numinlets = node->inlets ? numinlets : 0;
  node->numoutlets = node->outlets ? numoutlets : 0;
  if (node->numinlets != numinlets || node->numoutlets != numoutlets || !fill_lists(node->inlets, 0, numinlets) ||
      !fill_lists(node->outlets, 0, numoutlets)) {
    object_free(node);
    return nullptr;
  }
  return node;
}

void multinode_free(t_multinode *node) {
  if (!node) return;
  free_lists(node->inlets, 0, node->numinlets);
  free_lists(node->outlets, 0, node->numoutlets);
  sysmem_freeptr(node->inlets);
  sysmem_freeptr(node->outlets);
  node->inlets = node->outlets = nullptr;
  node->numinlets = node->numoutlets = 0;
  release_owner(node->owner, node->flags);
  node->owner = nullptr;
}

t_qor_err multinode_resizeio(t_multinode *node, t_qor_int numinlets, t_qor_int numoutlets) {
  if (!node) return QOR_ERR_GENERIC;
  numinlets = numinlets < 0 ? 0 : numinlets;
  numoutlets = numoutlets < 0 ? 0 : numoutlets;
  // Edges leave while the old counts stand, since multiedge_disconnect checks indices against
  // them. Going from 4 inlets to 2 releases the edges on inlets 2 and 3.
  release_lists_edges(node->inlets, numinlets, node->numinlets);
  release_lists_edges(node->outlets, numoutlets, node->numoutlets);
  resize_lists(&node->inlets, &node->numinlets, numinlets);
  resize_lists(&node->outlets, &node->numoutlets, numoutlets);
  return QOR_ERR_GENERIC;
}

t_multiedge *multinode_connect(t_multinode *src, t_qor_int outlet, t_multinode *dst, t_qor_int inlet,
                               void *owner, t_qor_int flags) {
  t_multiedge *edge = multiedge_new(src, outlet, dst, inlet, owner, flags);
  if (!edge) return nullptr;
  src->outdegree++;
  dst->indegree++;
  return edge;
}

t_multiedge *multinode_disconnect(t_multinode *src, t_qor_int outlet, t_multinode *dst, t_qor_int inlet) {
  if (!src || !dst || !in_range(outlet, src->numoutlets)) return nullptr;
  for (void *thing : items(src->outlets[outlet])) {
    auto *edge = (t_multiedge *)thing;
    if (edge->src == src && edge->outlet == outlet && edge->dst == dst && edge->inlet == inlet) {
      // A graph's edge, source and sink lists are not touched here; multigraph_update brings the
      // last two up to date.
      unlink_edge(edge);
      return edge;
    }
  }
  return nullptr;
}

// ---- Edges --------------------------------------------------------------------

t_multiedge *multiedge_new(t_multinode *src, t_qor_int outlet, t_multinode *dst, t_qor_int inlet, void *owner,
                           t_qor_int flags) {
  multigraph_init();
  if (!src || !dst || !in_range(outlet, src->numoutlets) || !in_range(inlet, dst->numinlets) || !s_edge_class)
    return nullptr;
  auto *edge = (t_multiedge *)object_alloc(s_edge_class);
  if (!edge) return nullptr;
  edge->flags = flags;
  edge->owner = owner;
  edge->src = src;
  edge->outlet = outlet;
  edge->dst = dst;
  edge->inlet = inlet;
  // The same pointer goes on both nodes' lists, so multiedge_disconnect must come before freeing
  // the edge while those lists remain in use.
  linklist_append(src->outlets[outlet], edge);
  linklist_append(dst->inlets[inlet], edge);
  return edge;
}

void multiedge_free(t_multiedge *edge) {
  if (!edge) return;
  release_owner(edge->owner, edge->flags);
  edge->owner = nullptr;
}

void multiedge_disconnect(t_multiedge *edge, t_multinode *except) {
  if (!edge) return;
  // The range test keeps a node whose lists were already released, and whose count is 0, from
  // being indexed. Degrees are left to the caller.
  if (edge->src && edge->src != except && in_range(edge->outlet, edge->src->numoutlets))
    linklist_chuckobject(edge->src->outlets[edge->outlet], edge);
  if (edge->dst && edge->dst != except && in_range(edge->inlet, edge->dst->numinlets))
    linklist_chuckobject(edge->dst->inlets[edge->inlet], edge);
}
