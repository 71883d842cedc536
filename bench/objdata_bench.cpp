// A filter pass over a catalogue of 5,000 entries in 50 categories with a text
// test, beside grouping the same entries with std::stable_sort.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/objdata.h"
#include "system/macho/machoglue.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 5000, kCategories = 50;

struct Entry {
  std::string name, digest;
  int category;
};
std::vector<Entry> s_entries;

fs::path root() { return fs::temp_directory_path() / ("qor_objdata_bench_" + std::to_string(getpid())); }

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  machoglue_init();
  obex_kernel_startup();
  fs::create_directories(root() / "interfaces");
  static struct Remover {
    ~Remover() {
      std::error_code ec;
      fs::remove_all(root(), ec);
    }
  } remover;
  std::ofstream out(root() / "interfaces" / "obj-qlookup.json");
  out << "{\n";
  for (int i = 0; i < kEntries; i++) {
    Entry e{"object" + std::to_string((i * 7919) % kEntries), "Does thing " + std::to_string(i), i % kCategories};
    s_entries.push_back(e);
    out << (i ? ",\n" : "") << "\"" << e.name << "\" : { \"digest\" : \"" << e.digest << "\", \"category\" : [ \"Category"
        << e.category << "\" ] }";
  }
  out << "\n}\n";
  out.close();
  short id = 0;
  char name[QOR_PATH_CHARS];
  path_frompathname(root().c_str(), &id, name, sizeof name);
  path_build(pathlist_search(), id, 1);
  objdata_init();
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
    kept = hashtab_getsize(pass);
    hashtab_objfunall(pass, free_record, nullptr);
    object_free(pass);
  }
  state.SetLabel("categories=" + std::to_string(kept));
}
BENCHMARK(BM_FilterPass)->Unit(benchmark::kMillisecond);

void BM_StableSortGrouping(benchmark::State &state) {
  setup_once();
  for (auto _ : state) {
    std::vector<const Entry *> kept;
    for (const Entry &e : s_entries)
      if (e.name.find('1') != std::string::npos || e.digest.find('1') != std::string::npos) kept.push_back(&e);
    std::stable_sort(kept.begin(), kept.end(), [](const Entry *a, const Entry *b) {
      if (a->category != b->category) return a->category < b->category;
      return strcasecmp(a->name.c_str(), b->name.c_str()) < 0;
    });
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK(BM_StableSortGrouping)->Unit(benchmark::kMillisecond);

}  // namespace
