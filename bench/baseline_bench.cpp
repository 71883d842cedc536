/*
 * Times finds in a hash map of 1000 string keys, cycling through them so that each lookup hits.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "bench_check.h"

// Reference figure for comparisons in other benchmarks.
static void BM_UnorderedMapLookup(benchmark::State &state) {
  std::unordered_map<std::string_view, int> m;
  // The map's views point into these strings, so each is set before its emplace.
  static std::string keys[1000];
  for (int i = 0; i < 1000; ++i) {
    keys[i] = "key" + std::to_string(i);
    m.emplace(keys[i], i);
  }
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    auto it = m.find(keys[i++ % 1000]);
    benchmark::DoNotOptimize(it);
    found += it != m.end();
  }
  bench_check::done(state, "found", found);
}

BENCHMARK(BM_UnorderedMapLookup);
