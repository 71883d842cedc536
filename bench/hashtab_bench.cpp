// Look-up in a default-sized hash table (59 chained slots) against
// std::unordered_map, for tables of 10, 1,000 and 100,000 symbol keys.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/objects/hashtab.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

#include "bench_check.h"

namespace {

// Each timed iteration looks up one symbol, walking the key list in insertion order and wrapping
// at its end, first in the hash table and then, as a second benchmark, in the standard map. Key
// lists are made once per size and shared, so both containers see the same symbols. Filling comes
// before the timed loop, and the tally of hits goes to bench_check::done.
const std::vector<t_symbol *> &keys(size_t count) {
  static std::unordered_map<size_t, std::vector<t_symbol *>> made;
  // An unseen count gets an empty vector here. References to elements of an unordered_map survive
  // rehashing, so lists already handed out stay valid.
  auto &k = made[count];
  if (k.empty()) {
    obex_kernel_startup();
    for (size_t i = 0; i < count; i++)
      k.push_back(gensym(("bench_key_" + std::to_string(i)).c_str()));
  }
  return k;
}

void BM_hashtab_lookup(benchmark::State &state) {
  const auto &k = keys(static_cast<size_t>(state.range(0)));
  t_hashtab *x = hashtab_new(0);
  hashtab_flags(x, QOR_HOLD_DATA);
  // Index plus one keeps key 0 from storing null, which would count as a miss below. The values
  // are plain integers cast to pointers and must not be dereferenced.
  for (size_t i = 0; i < k.size(); i++)
    hashtab_store(x, k[i], reinterpret_cast<t_object *>(i + 1));
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    t_object *v = nullptr;
    hashtab_lookup(x, k[i], &v);
    benchmark::DoNotOptimize(v);
    found += v != nullptr;
    if (++i == k.size())
      i = 0;
  }
  bench_check::done(state, "found", found);
  state.SetItemsProcessed(state.iterations());
  object_free(x);
}

void BM_unordered_map_lookup(benchmark::State &state) {
  const auto &k = keys(static_cast<size_t>(state.range(0)));
  std::unordered_map<t_symbol *, t_object *> m;
  for (size_t i = 0; i < k.size(); i++)
    m[k[i]] = reinterpret_cast<t_object *>(i + 1);
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    auto it = m.find(k[i]);
    benchmark::DoNotOptimize(it);
    found += it != m.end();
    if (++i == k.size())
      i = 0;
  }
  bench_check::done(state, "found", found);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_hashtab_lookup)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_unordered_map_lookup)->Arg(10)->Arg(1000)->Arg(100000);
