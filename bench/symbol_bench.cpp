// Symbol look-up: existing static and dynamic names, new names, one and
// eight threads, beside a plain hash-map look-up of the same texts.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/objects/symbol.h"

#include "bench_check.h"

namespace {

constexpr int kNames = 1024;

const std::vector<std::string> &static_names() {
  static const std::vector<std::string> names = {"int", "bang", "float", "list", "set", "anything",
                                                 "symbol", "patcher", "dblclick", "assist", "message",
                                                 "outlet", "inlet", "clear", "append", "prepend"};
  return names;
}

// Names of the length selectors and attribute names usually have.
const std::vector<std::string> &dynamic_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kNames; i++) v.push_back("bench_attr_" + std::to_string(i));
    for (auto &n : v) gensym(n.c_str());
    return v;
  }();
  return names;
}

void BM_GensymStatic(benchmark::State &state) {
  const auto &names = static_names();
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    t_symbol *s = gensym(names[i].c_str());
    benchmark::DoNotOptimize(s);
    found += s->s_name[0] == names[i][0];
    i = (i + 1) % names.size();
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_GensymStatic);
BENCHMARK(BM_GensymStatic)->Threads(8);

void BM_GensymDynamic(benchmark::State &state) {
  const auto &names = dynamic_names();
  size_t i = state.thread_index() * 97;
  double found = 0;
  for (auto _ : state) {
    t_symbol *s = gensym(names[i % kNames].c_str());
    benchmark::DoNotOptimize(s);
    found += s->s_name[0] == 'b';
    i++;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_GensymDynamic);
BENCHMARK(BM_GensymDynamic)->Threads(8);

// One name asked for over and over, as a method called by name each block
// does: the look-up with everything in the first-level cache.
void BM_GensymSameName(benchmark::State &state) {
  static const char *const names[] = {"int", "perform", "bench_attribute_long_name"};
  const char *name = names[state.range(0)];
  t_symbol *const expected = gensym(name);
  double found = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(name);
    t_symbol *s = gensym(name);
    benchmark::DoNotOptimize(s);
    found += s == expected;
  }
  bench_check::done(state, "found", found);
  state.SetLabel(name);
}
BENCHMARK(BM_GensymSameName)->DenseRange(0, 2);

void BM_GensymNew(benchmark::State &state) {
  static std::atomic<int> run{0};
  int prefix = run++;
  char name[64];
  long n = 0;
  double made = 0;
  for (auto _ : state) {
    std::snprintf(name, sizeof name, "bench_new_%d_%d_%ld", prefix, state.thread_index(), n++);
    t_symbol *s = gensym(name);
    benchmark::DoNotOptimize(s);
    made += s->s_name != name;
  }
  bench_check::done(state, "made", made);
}
// A bounded number of names, so that the table stays the size of a large
// program's (about 100,000 symbols) rather than growing with the run time.
BENCHMARK(BM_GensymNew)->Iterations(100000);
BENCHMARK(BM_GensymNew)->Threads(8)->Iterations(12500);

// The cost of making the names alone, to subtract from BM_GensymNew.
void BM_NewNameTextOnly(benchmark::State &state) {
  char name[64];
  long n = 0;
  double made = 0;
  for (auto _ : state) {
    made += std::snprintf(name, sizeof name, "bench_new_%d_%d_%ld", 0, state.thread_index(), n++) > 0;
    benchmark::DoNotOptimize(name);
  }
  bench_check::done(state, "made", made);
}
BENCHMARK(BM_NewNameTextOnly);

// A look-up of the same texts in a plain map, starting from a C string as
// gensym does.
void BM_UnorderedMapLookup(benchmark::State &state) {
  static const auto map = [] {
    std::unordered_map<std::string_view, t_symbol *> m;
    for (auto &n : dynamic_names()) m.emplace(n, gensym(n.c_str()));
    return m;
  }();
  const auto &names = dynamic_names();
  size_t i = state.thread_index() * 97;
  double found = 0;
  for (auto _ : state) {
    auto it = map.find(std::string_view(names[i % kNames].c_str()));
    benchmark::DoNotOptimize(it->second);
    found += it != map.end();
    i++;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_UnorderedMapLookup);
BENCHMARK(BM_UnorderedMapLookup)->Threads(8);

}  // namespace
