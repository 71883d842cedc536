// The binding beside a bare loop of as many dlsym calls on the same framework,
// and calls through the framework's entry points beside direct calls.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/objects/obex_init.h"
#include "core/objects/symbol.h"
#include "system/macho/machoglue.h"
#include "system/macho/machoglue_links.h"

#include "bench_check.h"

namespace {

// Starts the kernel and binds the build's framework ("../Frameworks") once;
// answers the framework bound now (a close and init loads it again).
void *framework() {
  // The lambda runs at the first call alone, so the later calls skip the start-up and go straight
  // to asking which framework is bound.
  static const bool started = [] {
    machoglue_init();
    obex_kernel_startup();
    return true;
  }();
  (void)started;
  return machoglue_executable();
}

// Builds the list for the bare loop from the text file at QOR_EXPORT_TABLE. What stands before the
// first space of a line gets "fset_" in front, so a line starting "gensym " gives "fset_gensym". A
// file that can't be opened gives an empty list.
std::vector<std::string> setter_names() {
  std::vector<std::string> names;
  FILE *f = fopen(QOR_EXPORT_TABLE, "r");
  char line[512];
  while (f && fgets(line, sizeof line, f)) {
    // Comments, "family " headings (7 characters with the space) and blank lines name no entry
    // point.
    if (line[0] == '#' || !strncmp(line, "family ", 7) || line[0] == '\n') continue;
    *strchr(line, ' ') = 0;
    names.push_back(std::string("fset_") + line);
  }
  if (f) fclose(f);
  return names;
}

typedef t_symbol *(*gensym_fn)(const char *);

// Whether the framework's entry points reach the kernel: its gensym answers ours.
bool bound() {
  auto entry = (gensym_fn)dlsym(framework(), "gensym");
  // The comparison is of pointers, not of text: the two agree when both calls end in the same
  // symbol table.
  return entry && entry("bench-known") == gensym("bench-known");
}

void BM_BindAllFamilies(benchmark::State &state) {
  if (!framework()) return state.SkipWithError("no framework");
  for (auto _ : state) machoglue_link_all();
  // The check that follows runs after the timed loop, so its own lookup costs the result nothing.
  bench_check::each(state, "bound", bound());
}
BENCHMARK(BM_BindAllFamilies)->Unit(benchmark::kMicrosecond);

void BM_BareDlsymLoop(benchmark::State &state) {
  void *h = framework();
  if (!h) return state.SkipWithError("no framework");
  // Read before the loop, so that only the lookups are timed and not the file.
  std::vector<std::string> names = setter_names();
  state.counters["names"] = (double)names.size();
  double found = 0;
  for (auto _ : state)
    for (const std::string &n : names) {
      void *f = dlsym(h, n.c_str());
      benchmark::DoNotOptimize(f);
      // Counted over all iterations: 10 iterations over 500 names that are all present would give
      // 5000.
      found += f != nullptr;
    }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_BareDlsymLoop)->Unit(benchmark::kMicrosecond);

// Start-up and shutdown of the binding whole: finding, loading, binding, unloading.
void BM_InitAndClose(benchmark::State &state) {
  if (!framework()) return state.SkipWithError("no framework");
  for (auto _ : state) {
    // Closing comes first because framework() has already bound it. Each iteration thus ends
    // bound, and bound() below asks for the handle afresh instead of using one from before a
    // close.
    machoglue_close();
    machoglue_init();
  }
  bench_check::each(state, "bound", bound());
}
BENCHMARK(BM_InitAndClose)->Unit(benchmark::kMicrosecond);

// The floor for the cost of a call. Without noinline and the clobber the compiler could fold the
// call away, and the direct case would time nothing. The argument comes back so that callers can
// check that the call took place.
__attribute__((noinline)) void *empty_function(void *x) {
  benchmark::ClobberMemory();
  return x;
}

void BM_GensymDirect(benchmark::State &state) {
  // Called for its start-up: the kernel must run before gensym is used.
  framework();
  t_symbol *const known = gensym("bench-known");
  double found = 0;
  for (auto _ : state) {
    t_symbol *s = gensym("bench-known");
    benchmark::DoNotOptimize(s);
    found += s == known;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_GensymDirect);

void BM_GensymThroughEntryPoint(benchmark::State &state) {
  // Looked up once, outside the loop, so the difference from the direct case is the way through
  // the entry point and not dlsym.
  auto entry = (gensym_fn)dlsym(framework(), "gensym");
  if (!entry) return state.SkipWithError("no entry point");
  // Taken from the direct gensym, so a match below also shows that the entry point reaches this
  // kernel's table.
  t_symbol *const known = gensym("bench-known");
  double found = 0;
  for (auto _ : state) {
    t_symbol *s = entry("bench-known");
    benchmark::DoNotOptimize(s);
    found += s == known;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_GensymThroughEntryPoint);

void BM_EmptyDirect(benchmark::State &state) {
  double returned = 0;
  for (auto _ : state) {
    // The address of state serves as a handy non-null value to send through and compare.
    void *r = empty_function(&state);
    benchmark::DoNotOptimize(r);
    returned += r == &state;
  }
  bench_check::done(state, "returned", returned);
}
BENCHMARK(BM_EmptyDirect);

// A private copy of the framework whose "setup" slot holds the empty function.
void BM_EmptyThroughEntryPoint(benchmark::State &state) {
  // Made once and kept for the process. The slot is filled in a copy so that the framework the
  // other benchmarks use keeps its own "setup".
  static void *copy = [] {
    std::string folder = std::filesystem::temp_directory_path() / "qor-bench-qorapi";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(QOR_FRAMEWORK_EXECUTABLE, folder + "/QorAPI",
                               std::filesystem::copy_options::overwrite_existing);
    // RTLD_NOW resolves the symbols before the file goes, and RTLD_LOCAL keeps the copy's names
    // out of the lookups of other images. The loaded image stays usable after its folder is
    // removed.
    void *h = dlopen((folder + "/QorAPI").c_str(), RTLD_NOW | RTLD_LOCAL);
    std::filesystem::remove_all(folder);
    return h;
  }();
  auto set = copy ? (void (*)(void *))dlsym(copy, "fset_setup") : nullptr;
  auto entry = copy ? (void *(*)(void *))dlsym(copy, "setup") : nullptr;
  // A failed dlopen leaves both pointers null, so it ends here too. The slot must be filled before
  // the first call through entry.
  if (!set || !entry) return state.SkipWithError("no framework copy");
  set((void *)&empty_function);
  double returned = 0;
  for (auto _ : state) {
    void *r = entry(&state);
    benchmark::DoNotOptimize(r);
    returned += r == &state;
  }
  bench_check::done(state, "returned", returned);
}
BENCHMARK(BM_EmptyThroughEntryPoint);

}  // namespace
