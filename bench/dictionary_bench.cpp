// Storing and looking up keys of a dictionary of 10, 1,000 and 100,000 keys:
// filling a new dictionary, storing a present key again (it moves to the
// end), reading a long, and the ordered key list.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/objects/dictionary.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

#include "bench_check.h"

namespace {

const std::vector<t_symbol *> &keys(size_t count) {
  static std::unordered_map<size_t, std::vector<t_symbol *>> made;
  auto &k = made[count];
  if (k.empty()) {
    obex_kernel_startup();
    for (size_t i = 0; i < count; i++) k.push_back(gensym(("dict_bench_key_" + std::to_string(i)).c_str()));
  }
  return k;
}

t_dictionary *filled(const std::vector<t_symbol *> &k) {
  t_dictionary *d = dictionary_new();
  for (size_t i = 0; i < k.size(); i++) dictionary_appendlong(d, k[i], static_cast<t_qor_int>(i));
  return d;
}

// A whole dictionary filled with new keys; the figure is per key stored.
void BM_dictionary_fill(benchmark::State &state) {
  const auto &k = keys(static_cast<size_t>(state.range(0)));
  double entries = 0;
  for (auto _ : state) {
    t_dictionary *d = filled(k);
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    entries += (double)dictionary_getentrycount(d);
    object_free(d);
    state.ResumeTiming();
  }
  bench_check::done(state, "entries", entries);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(k.size()));
}

// A present key stored again: its old entry goes and the new one is appended.
void BM_dictionary_restore(benchmark::State &state) {
  const auto &k = keys(static_cast<size_t>(state.range(0)));
  t_dictionary *d = filled(k);
  size_t i = 0;
  double stored = 0;
  for (auto _ : state) {
    stored += dictionary_appendlong(d, k[i], 1) == QOR_ERR_NONE;
    if (++i == k.size()) i = 0;
  }
  bench_check::done(state, "stored", stored);
  state.SetItemsProcessed(state.iterations());
  object_free(d);
}

void BM_dictionary_getlong(benchmark::State &state) {
  const auto &k = keys(static_cast<size_t>(state.range(0)));
  t_dictionary *d = filled(k);
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    t_qor_int v = 0;
    found += dictionary_getlong(d, k[i], &v) == QOR_ERR_NONE;
    benchmark::DoNotOptimize(v);
    if (++i == k.size()) i = 0;
  }
  bench_check::done(state, "found", found);
  state.SetItemsProcessed(state.iterations());
  object_free(d);
}

// The same look-up on a read-only dictionary, which takes no locks.
void BM_dictionary_getlong_readonly(benchmark::State &state) {
  const auto &k = keys(static_cast<size_t>(state.range(0)));
  t_dictionary *d = filled(k);
  dictionary_readonly(d, 1);
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    t_qor_int v = 0;
    found += dictionary_getlong(d, k[i], &v) == QOR_ERR_NONE;
    benchmark::DoNotOptimize(v);
    if (++i == k.size()) i = 0;
  }
  bench_check::done(state, "found", found);
  state.SetItemsProcessed(state.iterations());
  object_free(d);
}

void BM_dictionary_getkeys_ordered(benchmark::State &state) {
  const auto &k = keys(static_cast<size_t>(state.range(0)));
  t_dictionary *d = filled(k);
  double listed = 0;
  for (auto _ : state) {
    t_qor_int n = 0;
    t_symbol **out = nullptr;
    dictionary_getkeys_ordered(d, &n, &out);
    benchmark::DoNotOptimize(out);
    listed += (double)n;
    dictionary_freekeys(d, n, out);
  }
  bench_check::done(state, "keys", listed);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(k.size()));
  object_free(d);
}

BENCHMARK(BM_dictionary_fill)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_dictionary_restore)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_dictionary_getlong)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_dictionary_getlong_readonly)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_dictionary_getkeys_ordered)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace
