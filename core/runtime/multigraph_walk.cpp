// Walks over the multigraph: neighbours, descendants and dependency chains.
// The walks keep their own stacks, so long chains do not deepen the C stack.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/objects/linklist.h"
#include "core/runtime/multigraph.h"
#include "core/runtime/multigraph_private.h"

using multigraph_detail::items;

namespace {

// One node being walked: its edge lists and the position reached in them.
struct frame {
  t_multinode *node;
  t_qor_int list;  // index of the current edge list
  t_llelem *elem;    // next element of that list, or null
};

t_qor_int list_count(const t_multinode *node, bool upstream) {
  return upstream ? node->numinlets : node->numoutlets;
}

t_linklist *edge_list(const t_multinode *node, bool upstream, t_qor_int i) {
  return upstream ? node->inlets[i] : node->outlets[i];
}

// The next edge of the frame's node, or null when it has no more.
t_multiedge *next_edge(frame &f, bool upstream) {
  for (;;) {
    while (f.elem && f.elem->dead) f.elem = f.elem->next;
    if (f.elem) {
      auto *edge = (t_multiedge *)f.elem->thing;
      f.elem = f.elem->next;
      return edge;
    }
    if (++f.list >= list_count(f.node, upstream)) return nullptr;
    t_linklist *list = edge_list(f.node, upstream, f.list);
    f.elem = list ? list->head : nullptr;
  }
}

frame start_frame(t_multinode *node, bool upstream) {
  frame f = {node, 0, nullptr};
  if (list_count(node, upstream) > 0 && edge_list(node, upstream, 0)) f.elem = edge_list(node, upstream, 0)->head;
  return f;
}

struct descendant_search {
  t_multinode *target;
  bool found;
};

t_qor_int note_target(void *item, void *data) {
  auto *search = (descendant_search *)data;
  if (item != search->target) return 0;
  search->found = true;
  return 1;
}

}  // namespace

t_qor_err multinode_iterfun(t_multinode *node, t_qor_int flags, t_multinode_iterfn fn, void *data) {
  if (!node || !fn) return QOR_ERR_NONE;
  const bool upstream = flags & MULTINODE_ITER_UPSTREAM, edges = flags & MULTINODE_ITER_EDGES;
  const bool owners = flags & MULTINODE_ITER_OWNERS, once = flags & MULTINODE_ITER_ONCE;
  const bool stop = flags & MULTINODE_ITER_BREAK, deep = !(flags & MULTINODE_ITER_NEIGHBOURS);
  std::unordered_set<void *> passed, expanded;
  if (once) passed.insert(node), expanded.insert(node);
  if (flags & MULTINODE_ITER_SELF) fn(owners ? node->owner : node, data);
  std::vector<frame> stack{start_frame(node, upstream)};
  while (!stack.empty()) {
    t_multiedge *edge = next_edge(stack.back(), upstream);
    if (!edge) {
      stack.pop_back();
      continue;
    }
    t_multinode *next = upstream ? edge->src : edge->dst;
    void *item = edges ? (void *)edge : (void *)next;
    if (!once || passed.insert(item).second) {
      void *given = owners ? (edges ? edge->owner : next->owner) : item;
      if (fn(given, data) && stop) {
        stack.pop_back();
        continue;
      }
    }
    if (deep && next && (!once || expanded.insert(next).second)) stack.push_back(start_frame(next, upstream));
  }
  return QOR_ERR_NONE;
}

t_qor_int multinode_hasdescendant(t_multinode *node, t_multinode *target) {
  if (!node || !target) return 0;
  descendant_search search = {target, false};
  multinode_iterfun(node, MULTINODE_ITER_ONCE | MULTINODE_ITER_BREAK, note_target, &search);
  return search.found ? 1 : 0;
}

namespace {

// Depth-first up the inlets: every node is appended once all nodes that feed
// it are, so the chain lists feeders first. Meeting a node whose walk is still
// open closes a cycle.
class chain_builder {
 public:
  bool walk(t_multinode *start) {
    if (state_.count(start)) return true;
    std::vector<frame> stack{start_frame(start, true)};
    state_[start] = open;
    while (!stack.empty()) {
      t_multiedge *edge = next_edge(stack.back(), true);
      if (!edge) {
        state_[stack.back().node] = closed;
        order_.push_back(stack.back().node);
        stack.pop_back();
        continue;
      }
      t_multinode *feeder = edge->src;
      if (!feeder) continue;
      auto at = state_.find(feeder);
      if (at == state_.end()) {
        state_[feeder] = open;
        stack.push_back(start_frame(feeder, true));
      } else if (at->second == open) {
        cycle_ = feeder;
        return false;
      }
    }
    return true;
  }

  t_linklist *result(t_multinode **cycle) {
    if (cycle) *cycle = cycle_;
    if (cycle_) return nullptr;
    t_linklist *list = linklist_new();
    if (!list) return nullptr;
    linklist_flags(list, QOR_HOLD_REF);
    for (t_multinode *node : order_) linklist_append(list, node);
    return list;
  }

 private:
  enum mark { open, closed };
  std::unordered_map<t_multinode *, mark> state_;
  std::vector<t_multinode *> order_;
  t_multinode *cycle_ = nullptr;
};

}  // namespace

t_linklist *multinode_dependency_chain(t_multinode *node, t_multinode **cycle) {
  if (cycle) *cycle = nullptr;
  if (!node) return nullptr;
  chain_builder chain;
  chain.walk(node);
  return chain.result(cycle);
}

// From each sink in turn, then from any node left over, so that a cycle
// without a sink is found as well.
t_linklist *multigraph_dependency_chain(t_multigraph *graph, t_multinode **cycle) {
  if (cycle) *cycle = nullptr;
  if (!graph) return nullptr;
  chain_builder chain;
  bool ok = true;
  for (void *node : items(graph->sinks))
    if (ok) ok = chain.walk((t_multinode *)node);
  for (void *node : items(graph->nodes))
    if (ok) ok = chain.walk((t_multinode *)node);
  return chain.result(cycle);
}
