// File search over a tree of 10,000 files in 100 folders: through the
// search-path file cache, and without it (the complete search of every
// folder); and building the cache of the whole tree.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/objects/obex_init.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathcache_private.h"
#include "core/files/pathlist.h"

#include "bench_check.h"

namespace {

constexpr int kFolders = 100, kFilesPerFolder = 100;

struct Tree {
  std::string root;
  std::vector<short> folders;
  Tree() {
    obex_kernel_startup();
    // A writable array, because mkdtemp replaces the X characters in place. canonical then
    // resolves links, as on systems where /tmp is one, so the root is a real path.
    char tmpl[] = "/tmp/qor-pathcache-bench-XXXXXX";
    root = std::filesystem::canonical(mkdtemp(tmpl)).string();
    std::filesystem::create_directories(root + "/home");
    for (int d = 0; d < kFolders; d++) {
      std::string dir = root + "/lib/d" + std::to_string(d);
      std::filesystem::create_directories(dir);
      for (int f = 0; f < kFilesPerFolder; f++) std::ofstream(dir + "/" + name(d, f)) << "x";
    }
    short home = id("/home"), lib = id("/lib");
    path_setdefault(home, 0);
    // Empties the search list and fills it again from lib, so searches run over this tree's
    // folders. The ids are then copied from the list for the benchmarks that fill a cache of their
    // own.
    path_freelist(pathlist_search());
    path_build(pathlist_search(), lib, 1);
    for (t_pathlink *l = *pathlist_search(); l; l = l->l_next) folders.push_back(l->l_id);
  }
  ~Tree() {
    // The cache goes before the files it describes. remove_all takes an error_code so that a
    // failure cannot throw out of the destructor.
    qor_pathcache::free_system_cache();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Folder and file number are both in the name, so it is unique in the whole tree and a search
  // has one right answer.
  static std::string name(int d, int f) { return "file_" + std::to_string(d) + "_" + std::to_string(f) + ".txt"; }
  short id(const std::string &rel) {
    short path = 0;
    char file[QOR_FILENAME_CHARS];
    path_frompathname((root + rel).c_str(), &path, file, sizeof file);
    return path;
  }
};

Tree &tree() {
  static Tree t;
  return t;
}

// Names spread over the tree, by full name or as a bare name with a type.
void run_search(benchmark::State &state, bool bare) {
  std::vector<std::string> names;
  for (int i = 0; i < 97; i++) {
    // 37 and 53 share no factor with 100, so the 97 names fall in 97 different folders. For i = 3
    // this gives 111 % 100 = 11 and 159 % 100 = 59, so file_11_59.txt, or file_11_59 when bare.
    std::string n = Tree::name((i * 37) % kFolders, (i * 53) % kFilesPerFolder);
    names.push_back(bare ? n.substr(0, n.size() - 4) : n);
  }
  const t_qor_uint types[] = {FILETYPE_TEXT};
  size_t i = 0;
  long misses = 0;
  for (auto _ : state) {
    char buf[QOR_PATH_CHARS];
    // A fresh copy each time, so the list stays intact even if the search writes to its buffer.
    // The copy is part of the measured time.
    strcpy(buf, names[i].c_str());
    short path = 0;
    t_qor_uint type = 0;
    // The result is 0 for a found file, so the sum stays 0 when every search succeeds.
    misses += locatefile_extended(buf, &path, &type, bare ? types : nullptr, bare ? 1 : 0);
    if (++i == names.size()) i = 0;
  }
  if (misses) state.SkipWithError("a file was not found");
  bench_check::done(state, "found", (double)state.iterations() - (double)misses);
}

void BM_locate_cached(benchmark::State &state) {
  tree();
  locatefile_setslowsearch(0);
  // Any build happens here, before the timed loop starts.
  if (!path_getcache()) path_buildcache();
  run_search(state, state.range(0) != 0);
}
BENCHMARK(BM_locate_cached)->Arg(0)->Arg(1)->ArgName("bare");

void BM_locate_uncached(benchmark::State &state) {
  tree();
  qor_pathcache::free_system_cache();
  locatefile_setslowsearch(1);
  run_search(state, state.range(0) != 0);
  // The setting outlives this function, so it is put back for whatever runs next.
  locatefile_setslowsearch(0);
}
BENCHMARK(BM_locate_uncached)->Arg(0)->Arg(1)->ArgName("bare")->Unit(benchmark::kMicrosecond);

// The cache's own share of a search: its look-up alone.
void BM_cache_locatefile(benchmark::State &state) {
  Tree &t = tree();
  // A private cache, independent of the system cache that the other benchmarks build or free.
  t_pathcache_fast *x = pathcache_fast_new();
  for (short id : t.folders) pathcache_fast_addfolder(x, id);
  const bool bare = state.range(0) != 0;
  const t_qor_uint types[] = {FILETYPE_TEXT};
  std::vector<std::string> names;
  for (int i = 0; i < 97; i++) {
    std::string n = Tree::name((i * 37) % kFolders, (i * 53) % kFilesPerFolder);
    names.push_back(bare ? n.substr(0, n.size() - 4) : n);
  }
  size_t i = 0;
  long misses = 0;
  for (auto _ : state) {
    char buf[QOR_PATH_CHARS];
    strcpy(buf, names[i].c_str());
    short path = 0;
    t_qor_uint type = 0;
    misses += pathcache_fast_locatefile(x, buf, &path, &type, bare ? types : nullptr, bare ? 1 : 0);
    if (++i == names.size()) i = 0;
  }
  if (misses) state.SkipWithError("a file was not found");
  bench_check::done(state, "found", (double)state.iterations() - (double)misses);
  pathcache_fast_free(x);
}
BENCHMARK(BM_cache_locatefile)->Arg(0)->Arg(1)->ArgName("bare");

// A new cache of every folder of the tree (its files are in the page cache).
void BM_cache_build(benchmark::State &state) {
  Tree &t = tree();
  double files = 0;
  for (auto _ : state) {
    t_pathcache_fast *x = pathcache_fast_new();
    for (short id : t.folders) pathcache_fast_addfolder(x, id);
    state.PauseTiming();
    // Folders count as entries too: 10,000 files plus the 100 subfolders seen in lib make 10,100.
    if (pathcache_fast_getsize(x) != kFolders * kFilesPerFolder + kFolders) state.SkipWithError("files missing");
    files = (double)pathcache_fast_getsize(x);
    pathcache_fast_free(x);
    state.ResumeTiming();
  }
  bench_check::each(state, "files", files);
}
BENCHMARK(BM_cache_build)->Unit(benchmark::kMillisecond);

}  // namespace
