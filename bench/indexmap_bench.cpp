// Finding a row's position in a row index map of 1,000,000 rows, against
// std::unordered_map<void *, long>::find over the same pointers.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "toolwindows/indexmap.h"

#include "bench_check.h"

namespace {

// Each iteration asks for the position of one row pointer, taken in shuffled order, first from the
// row index map and then from a standard map with the same keys. The rows, the index map and the
// standard map are function statics, built on first use and kept for later runs, so the million
// insertions stay outside the timed loops.
const size_t kRows = 1000000;

struct Rows {
  // One byte per row is enough, as only the addresses serve as keys. The vector must not grow or
  // move once probes and the maps hold pointers into it.
  std::vector<char> storage = std::vector<char>(kRows);
  std::vector<void *> probes;  // the rows in a shuffled order
  Rows() {
    for (size_t i = 0; i < kRows; i++) probes.push_back(&storage[i]);
    // The fixed seed repeats the same probe order from run to run.
    std::shuffle(probes.begin(), probes.end(), std::mt19937(7));
  }
};

Rows &rows() {
  static Rows r;
  return r;
}

t_indexmap *filled_map() {
  static t_indexmap *map = [] {
    obex_kernel_startup();
    t_indexmap *m = indexmap_new();
    for (size_t i = 0; i < kRows; i++) indexmap_append(m, &rows().storage[i]);
    return m;
  }();
  return map;
}

void BM_indexmap_indexfromdata(benchmark::State &state) {
  Rows &r = rows();
  t_indexmap *map = filled_map();
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    t_qor_int position = 0;
    found += indexmap_indexfromdata(map, r.probes[i], &position) == QOR_ERR_NONE;
    benchmark::DoNotOptimize(position);
    if (++i == kRows) i = 0;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_indexmap_indexfromdata);

void BM_unordered_map_find(benchmark::State &state) {
  Rows &r = rows();
  static std::unordered_map<void *, long> map = [] {
    std::unordered_map<void *, long> m;
    for (size_t i = 0; i < kRows; i++) m[&rows().storage[i]] = (long)i;
    return m;
  }();
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    auto it = map.find(r.probes[i]);
    benchmark::DoNotOptimize(it);
    found += it != map.end();
    if (++i == kRows) i = 0;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_unordered_map_find);

}  // namespace
