// A filter pass over a catalogue of 5,000 entries in 50 categories with a text
// test, beside grouping the same entries with std::stable_sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "catalogue_file.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/objdata.h"
#include "system/macho/machoglue.h"

#include "bench_check.h"

namespace {

// Compares the catalogue's own filter pass with a plain sort over the same data. setup_once writes
// kEntries records through the loader and keeps a copy of each in s_entries, so both benchmarks
// see equal names, digests and categories. Each applies the same test, a "1" in the name or
// digest, before grouping by category.
constexpr int kEntries = 5000, kCategories = 50;

struct Entry {
  std::string name, digest;
  int category;
};
std::vector<Entry> s_entries;

// The flag keeps the second benchmark from loading again, which would append every entry to
// s_entries twice.
void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  machoglue_init();
  obex_kernel_startup();
  bench_catalogue::load(kEntries, [](int i) {
    // 7919 shares no factor with 5000, so the names are all different but out of order: i = 1
    // gives object2919, i = 2 gives object838. Each category gets 100 entries.
    Entry e{"object" + std::to_string((i * 7919) % kEntries), "Does thing " + std::to_string(i), i % kCategories};
    s_entries.push_back(e);
    return "\"" + e.name + "\" : { \"digest\" : \"" + e.digest + "\", \"category\" : [ \"Category" +
           std::to_string(e.category) + "\" ] }";
  });
}

// The text test: the name or the digest holds "1".
t_qor_int text_test(void *, t_symbol *name, t_symbol *digest, t_qor_int, t_symbol *) {
  return strchr(name->s_name, '1') || (digest && strchr(digest->s_name, '1'));
}

t_qor_int free_record(void *value, void *) {
  object_free(value);
  return 0;
}

void BM_FilterPass(benchmark::State &state) {
  setup_once();
  long kept = 0;
  for (auto _ : state) {
    t_hashtab *pass = objdata_performfilter(text_test, nullptr, 0, 0, nullptr);
    // Read before the records and their table are freed; the last pass's count is reported.
    kept = hashtab_getsize(pass);
    hashtab_objfunall(pass, free_record, nullptr);
    object_free(pass);
  }
  bench_check::each(state, "categories", (double)kept);
}
BENCHMARK(BM_FilterPass)->Unit(benchmark::kMillisecond);

void BM_StableSortGrouping(benchmark::State &state) {
  setup_once();
  double sorted = 0;
  for (auto _ : state) {
    std::vector<const Entry *> kept;
    for (const Entry &e : s_entries)
      if (e.name.find('1') != std::string::npos || e.digest.find('1') != std::string::npos) kept.push_back(&e);
    // Category decides first, then the name without regard to case; equal pairs would keep their
    // s_entries order.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry *a, const Entry *b) {
      if (a->category != b->category) return a->category < b->category;
      return strcasecmp(a->name.c_str(), b->name.c_str()) < 0;
    });
    benchmark::DoNotOptimize(kept.data());
    sorted += (double)kept.size();
  }
  bench_check::done(state, "entries", sorted);
}
BENCHMARK(BM_StableSortGrouping)->Unit(benchmark::kMillisecond);

}  // namespace
