// Gathering the prototype catalogue from 1,000 prototype files (ten classes
// of 100 files, half of them dictionaries, half older message files).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/files/prototype.h"
#include "core/objects/symbol.h"

#include "bench_check.h"
#include "bench_tmp.h"

namespace {

// Builds a tree of 1,000 small prototype files once and times how long the catalogue takes to
// gather them. This function writes the files, odd numbers as dictionaries and even ones as text,
// and returns the folder's path id, aborting on failure. The benchmark puts that folder on the
// search path before each timed gathering.
short make_tree() {
  const std::string folder = bench_tmp::make("qor-prototype-bench");
  if (folder.empty()) abort();
  for (int c = 0; c < 10; ++c) {
    const std::string dir = folder + "/object-prototypes/class" + std::to_string(c);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 100; ++i) {
      const std::string name = dir + "/proto" + std::to_string(i);
      if (i % 2)
        std::ofstream(name + ".qorproto") << "{\"box\":{}}";
      else
        std::ofstream(name + ".txt") << "#P fontsize 12;";
    }
  }
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  if (path_frompathname(folder.c_str(), &id, file, sizeof file)) abort();
  return id;
}

void BM_prototype_gather_1000_files(benchmark::State &state) {
  fileformat_init();
  // Static because the library may call this function several times while it settles the iteration
  // count.
  static const short root = make_tree();
  for (auto _ : state) {
    state.PauseTiming();
    // Emptied outside the timing, so each pass gathers from nothing.
    prototype_reset();
    path_freelist(pathlist_search());
    path_build(pathlist_search(), root, 1);
    state.ResumeTiming();
    prototype_init5();
  }
  if (prototype_count(gensym("class9")) != 100) state.SkipWithError("catalogue incomplete");
  double found = 0;
  for (int c = 0; c < 10; ++c) found += (double)prototype_count(gensym(("class" + std::to_string(c)).c_str()));
  bench_check::each(state, "prototypes", found);
}
BENCHMARK(BM_prototype_gather_1000_files)->Unit(benchmark::kMillisecond);

}  // namespace
