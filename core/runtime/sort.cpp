#include "core/runtime/sort.h"

#include <string.h>

#include "core/runtime/pstring.h"

namespace {

// The running sort's callbacks and arrays, one set per thread.
struct SortState {
  t_sort_compare compare = nullptr;
  t_sort_swap swap = nullptr;
  unsigned char *strings = nullptr;  // 256-byte slots
  t_handle *handles = nullptr;
  t_qor_int *values = nullptr;
};
thread_local SortState g_sort;

int16_t compare_at(t_qor_int a, t_qor_int b) { return (int16_t)g_sort.compare(a, b); }

void swap_values(t_qor_int a, t_qor_int b) {
  if (!g_sort.values) return;
  t_qor_int t = g_sort.values[a];
  g_sort.values[a] = g_sort.values[b];
  g_sort.values[b] = t;
}

// Runs a sort with the given state and restores the previous one, so that a
// sort started from inside a callback leaves the outer one intact.
void run_sort(const SortState &state, t_qor_int count) {
  SortState saved = g_sort;
  g_sort = state;
  if (g_sort.compare && g_sort.swap && count > 1) qsort1(0, count);
  g_sort = saved;
}

}  // namespace

extern "C" {

void _usort(t_qor_int count, t_sort_compare compare, t_sort_swap swap) {
  SortState state;
  state.compare = compare;
  state.swap = swap;
  run_sort(state, count);
}

void qsort1(t_qor_int first, t_qor_int end) {
  if (!g_sort.compare || !g_sort.swap) return;
  while (end - first > 1) {
    const t_qor_int pivot = first;
    t_qor_int i = first, j = end;
    for (;;) {
      do ++i;
      while (i < end && compare_at(i, pivot) < 0);
      do --j;
      while (j > pivot && compare_at(j, pivot) > 0);
      if (i >= j) break;
      g_sort.swap(i, j);
    }
    if (j != pivot) g_sort.swap(pivot, j);
    // Left part first to j - 1, right part j + 1 to end - 1: recurse into the
    // smaller one, loop on the larger.
    if (j - first < end - (j + 1)) {
      qsort1(first, j);
      first = j + 1;
    } else {
      qsort1(j + 1, end);
      end = j;
    }
  }
}

t_qor_int SPCompare(t_qor_int a, t_qor_int b) {
  return pstrcmp(g_sort.strings + (size_t)a * PSTRING_BUFSIZE, g_sort.strings + (size_t)b * PSTRING_BUFSIZE);
}

void SPSwap(t_qor_int a, t_qor_int b) {
  unsigned char *x = g_sort.strings + (size_t)a * PSTRING_BUFSIZE;
  unsigned char *y = g_sort.strings + (size_t)b * PSTRING_BUFSIZE;
  unsigned char t[PSTRING_BUFSIZE];
  memcpy(t, x, PSTRING_BUFSIZE);
  memcpy(x, y, PSTRING_BUFSIZE);
  memcpy(y, t, PSTRING_BUFSIZE);
  swap_values(a, b);
}

t_qor_int SHCompare(t_qor_int a, t_qor_int b) {
  t_handle x = g_sort.handles[a], y = g_sort.handles[b];
  if (!x || !y || !*x || !*y) return 0;
  return pstrcmp((const unsigned char *)*x, (const unsigned char *)*y);
}

void SHSwap(t_qor_int a, t_qor_int b) {
  t_handle t = g_sort.handles[a];
  g_sort.handles[a] = g_sort.handles[b];
  g_sort.handles[b] = t;
  swap_values(a, b);
}

void SortStringPointers(unsigned char *strings, t_qor_int *values, t_qor_int count) {
  if (!strings) return;
  SortState state;
  state.compare = SPCompare;
  state.swap = SPSwap;
  state.strings = strings;
  state.values = values;
  run_sort(state, count);
}

void SortStringHandles(t_handle *handles, t_qor_int *values, t_qor_int count) {
  if (!handles) return;
  SortState state;
  state.compare = SHCompare;
  state.swap = SHSwap;
  state.handles = handles;
  state.values = values;
  run_sort(state, count);
}

}  // extern "C"
