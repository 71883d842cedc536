// Legacy font look-ups beside a std::unordered_map of the same rows.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime/fontinfo.h"
#include "core/objects/symbol.h"

#include "bench_check.h"

namespace {

// Times font look-ups by number and by name against hash maps filled from the same font table. The
// constructor starts the font table, then reads numbers 0 to 315 once into two vectors, which
// supply the questions, and two maps, which answer them. All four benchmarks share that one copy
// through table() and walk it round and round, counting the answers found. The name map is keyed
// by lower-cased names, so its callers must lower-case theirs in the same way.
struct rows {
  std::vector<short> numbers;
  std::vector<t_symbol *> names;
  std::unordered_map<short, t_symbol *> bynumber;
  std::unordered_map<std::string, short> byname;
  rows() {
    fontinfo_init();
    for (short n = 0; n <= 315; ++n) {
      t_symbol *name = fontinfo_getname(n);
      numbers.push_back(n);
      names.push_back(name);
      bynumber[n] = name;
      // If two numbers share a lower-cased name, the later one replaces the earlier here, while
      // the names vector keeps both.
      byname[fontinfo_lowersym(name)->s_name] = n;
    }
  }
};

// Built on the first call, which each benchmark makes before its loop, so filling the maps is
// never timed.
rows &table() {
  static rows r;
  return r;
}

}  // namespace

static void BM_FontinfoGetName(benchmark::State &state) {
  rows &r = table();
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    t_symbol *name = fontinfo_getname(r.numbers[i++ % r.numbers.size()]);
    benchmark::DoNotOptimize(name);
    found += name != nullptr;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_FontinfoGetName);

static void BM_MapGetName(benchmark::State &state) {
  rows &r = table();
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    // The keys come from the vector that filled this map, so the find succeeds and its iterator
    // can be read at once.
    auto it = r.bynumber.find(r.numbers[i++ % r.numbers.size()]);
    benchmark::DoNotOptimize(it->second);
    found += it != r.bynumber.end();
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_MapGetName);

static void BM_FontinfoGetNumber(benchmark::State &state) {
  rows &r = table();
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    short number = fontinfo_getnumber(r.names[i++ % r.names.size()]);
    benchmark::DoNotOptimize(number);
    // Zero counts as not found, so a look-up that answers font number 0 adds nothing to the total.
    found += number != 0;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_FontinfoGetNumber);

// The map's caller lower-cases the name too, as a look-up by any case must.
static void BM_MapGetNumber(benchmark::State &state) {
  rows &r = table();
  size_t i = 0;
  // Kept outside the loop so that its buffer is reused from one name to the next.
  std::string key;
  double found = 0;
  for (auto _ : state) {
    key = r.names[i++ % r.names.size()]->s_name;
    for (char &c : key)
      if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    auto it = r.byname.find(key);
    benchmark::DoNotOptimize(it->second);
    found += it != r.byname.end();
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_MapGetNumber);
