// Inside the multigraph: walking the element chains of its lists.
#pragma once

#include <vector>

#include "core/objects/linklist.h"
#include "core/runtime/multigraph.h"

namespace multigraph_detail {

// The things of a list, in order (a copy, so the list may change meanwhile).
inline std::vector<void *> items(t_linklist *list) {
  std::vector<void *> out;
  if (!list) return out;
  out.reserve((size_t)list->count);
  for (t_llelem *e = list->head; e; e = e->next)
    if (!e->dead) out.push_back(e->thing);
  return out;
}

// A new list holding its things as plain data (never freed or messaged).
inline t_linklist *data_list() {
  t_linklist *list = linklist_new();
  if (list) linklist_flags(list, QOR_HOLD_DATA);
  return list;
}

}  // namespace multigraph_detail
