// The kernel list sort's merge over an array: runs of 1, 2, 4, ... items
// merged pairwise from the left, the front of the earlier run taken whenever
// cmp(front of earlier run, front of later run) is nonzero, else the front of
// the later run. A comparison nonzero for equal items keeps their order, one
// that answers 0 reverses it. An array merges without a list's pointer chase.
#pragma once

#include <vector>

#include "core/objects/linklist.h"

inline void rows_mergesort(void **items, t_qor_int n, t_cmpfn cmp) {
  if (n < 2) return;
  std::vector<void *> scratch((size_t)n);
  void **from = items, **to = scratch.data();
  for (t_qor_int run = 1; run < n; run *= 2) {
    for (t_qor_int start = 0; start < n; start += 2 * run) {
      t_qor_int p = start, pend = start + run < n ? start + run : n;
      t_qor_int q = pend, qend = pend + run < n ? pend + run : n, out = start;
      while (p < pend || q < qend) {
        if (p < pend && (q >= qend || cmp(from[p], from[q])))
          to[out++] = from[p++];
        else
          to[out++] = from[q++];
      }
    }
    void **t = from;
    from = to;
    to = t;
  }
  if (from != items)
    for (t_qor_int i = 0; i < n; i++) items[i] = from[i];
}
