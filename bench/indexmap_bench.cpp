// Finding a row's position in a row index map of 1,000,000 rows, against
// std::unordered_map<void *, long>::find over the same pointers.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "toolwindows/indexmap.h"

namespace {

const size_t kRows = 1000000;

struct Rows {
  std::vector<char> storage = std::vector<char>(kRows);
  std::vector<void *> probes;  // the rows in a shuffled order
  Rows() {
    for (size_t i = 0; i < kRows; i++) probes.push_back(&storage[i]);
    std::shuffle(probes.begin(), probes.end(), std::mt19937(7));
  }
};

Rows &rows() {
  static Rows r;
  return r;
}

void BM_indexmap_indexfromdata(benchmark::State &state) {
  obex_kernel_startup();
  Rows &r = rows();
  t_indexmap *map = indexmap_new();
  for (size_t i = 0; i < kRows; i++) indexmap_append(map, &r.storage[i]);
  size_t i = 0;
  for (auto _ : state) {
    t_qor_int position = 0;
    indexmap_indexfromdata(map, r.probes[i], &position);
    benchmark::DoNotOptimize(position);
    if (++i == kRows) i = 0;
  }
  object_free(map);
}
BENCHMARK(BM_indexmap_indexfromdata);

void BM_unordered_map_find(benchmark::State &state) {
  Rows &r = rows();
  std::unordered_map<void *, long> map;
  for (size_t i = 0; i < kRows; i++) map[&r.storage[i]] = (long)i;
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(r.probes[i]);
    benchmark::DoNotOptimize(it);
    if (++i == kRows) i = 0;
  }
}
BENCHMARK(BM_unordered_map_find);

}  // namespace
