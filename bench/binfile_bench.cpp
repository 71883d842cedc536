// Reading and writing a binary message file of about 10 MB: patcher-like
// messages of symbols from a vocabulary of a few hundred names, longs of
// every width, floats and separators; to and from a file and a handle.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/binfile.h"
#include "core/objects/obex_init.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"

#include "bench_check.h"

namespace {

// Multiplied by 10 / 24 in data(), this asks for 4,369,066 atoms. Messages are added whole, eight
// atoms each, so the corpus ends at 546,134 messages or 4,369,072 atoms.
constexpr size_t kTargetBytes = 10u << 20;

// Built before main, thus before data() registers remove_folder with atexit; exit work runs in
// reverse order, so the string still exists when the handler reads it.
std::string g_folder;

// rmdir removes only an empty folder, so both files go first. A benchmark file added to the folder
// has to be unlinked here too.
void remove_folder() {
  if (g_folder.empty()) return;
  unlink((g_folder + "/bench.qorb").c_str());
  unlink((g_folder + "/out.qorb").c_str());
  rmdir(g_folder.c_str());
}

struct corpus {
  std::vector<t_atom> atoms;
  size_t bytes = 0;  // of the written file
  std::string folder;
  short path = 0;
};

void put(std::vector<t_atom> &v, t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  v.push_back(a);
}

// Builds the corpus and "bench.qorb" on the first call. The benchmarks call it ahead of their
// loops, which keeps this work out of the timing.
const corpus &data() {
  static corpus c = [] {
    obex_kernel_startup();
    corpus k;
    std::vector<t_symbol *> words;
    for (int i = 0; i < 400; i++) words.push_back(gensym(("bench_word_" + std::to_string(i)).c_str()));
    t_symbol *poundp = gensym("#P"), *newex = gensym("newex");
    uint32_t seed = 12345;
    // The unsigned product wraps at 32 bits, and the fixed seed gives the same atoms in each run
    // of the program.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // About 2.4 bytes per atom.
    size_t want = kTargetBytes * 10 / 24;
    while (k.atoms.size() < want) {
      t_atom a;
      atom_setsym(&a, poundp);
      k.atoms.push_back(a);
      atom_setsym(&a, newex);
      k.atoms.push_back(a);
      put(k.atoms, (t_qor_int)(next() % 1000));
      put(k.atoms, (t_qor_int)(next() % 100000));
      put(k.atoms, (t_qor_int)(next() % 16));
      atom_setsym(&a, words[next() % words.size()]);
      k.atoms.push_back(a);
      // Eighths from 0 to 124.875 (999 / 8), which binary floats hold exactly.
      atom_setfloat(&a, (double)(next() % 1000) / 8.0);
      k.atoms.push_back(a);
      // Only the type changes; the atom still carries the float's bits.
      a.a_type = A_SEMI;
      k.atoms.push_back(a);
    }
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char templ[] = "/tmp/qor_binfile_bench_XXXXXX";
    if (mkdtemp(templ)) k.folder = g_folder = templ;
    atexit(remove_folder);
    char name[QOR_FILENAME_CHARS];
    path_frompathname(k.folder.c_str(), &k.path, name, sizeof name);
    bf_opentowrite("bench.qorb", k.path, 1);
    for (const t_atom &x : k.atoms) bf_putatom(&x);
    bf_closewrite();
    // The same atoms are written once more, to a handle, just to learn the encoded size that the
    // byte rates use.
    t_handle h = sysmem_newhandle(0);
    bf_writetohandle(h);
    for (const t_atom &x : k.atoms) bf_putatom(&x);
    bf_closewrite();
    k.bytes = sysmem_handlesize(h);
    sysmem_freehandle(h);
    return k;
  }();
  return c;
}

void BM_binfile_write_file(benchmark::State &state) {
  const corpus &c = data();
  double written = 0;
  for (auto _ : state) {
    bool opened = bf_opentowrite("out.qorb", c.path, 1) == 0;
    for (const t_atom &a : c.atoms) bf_putatom(&a);
    // The bf calls take no stream argument, so a pass is open, put, close in that order. The close
    // stands first in the test and runs even when the open failed; a failed pass adds no atoms to
    // the count.
    if (bf_closewrite() == QOR_ERR_NONE && opened) written += (double)c.atoms.size();
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * c.bytes));
  bench_check::done(state, "atoms", written);
  state.counters["file_MB"] = (double)c.bytes / (1 << 20);
}

void BM_binfile_read_file(benchmark::State &state) {
  const corpus &c = data();
  double read = 0;
  for (auto _ : state) {
    // Reopening puts each pass back at the first atom; the reads then go on until bf_getatom
    // returns nonzero.
    bf_opentoread("bench.qorb", c.path, 1);
    t_atom a;
    size_t n = 0;
    while (bf_getatom(&a) == 0) n++;
    bf_closeread();
    benchmark::DoNotOptimize(n);
    read += (double)n;
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * c.bytes));
  bench_check::done(state, "atoms", read);
}

void BM_binfile_write_handle(benchmark::State &state) {
  const corpus &c = data();
  t_handle h = sysmem_newhandle(0);
  double written = 0;
  for (auto _ : state) {
    bf_writetohandle(h);
    for (const t_atom &a : c.atoms) bf_putatom(&a);
    if (bf_closewrite() == QOR_ERR_NONE) written += (double)c.atoms.size();
  }
  sysmem_freehandle(h);
  bench_check::done(state, "atoms", written);
  state.SetBytesProcessed((int64_t)(state.iterations() * c.bytes));
}

void BM_binfile_read_handle(benchmark::State &state) {
  // Filled once before the loop and wrapped in a new toolfile for each pass, so the handle has to
  // stay valid until the loop ends.
  const corpus &c = data();
  t_handle h = sysmem_newhandle(0);
  bf_writetohandle(h);
  for (const t_atom &a : c.atoms) bf_putatom(&a);
  bf_closewrite();
  double read = 0;
  for (auto _ : state) {
    bf_openfromtoolfile(toolfile_fromhandle(h, sysmem_handlesize(h)), 1);
    t_atom a;
    size_t n = 0;
    while (bf_getatom(&a) == 0) n++;
    bf_closeread();
    benchmark::DoNotOptimize(n);
    read += (double)n;
  }
  sysmem_freehandle(h);
  bench_check::done(state, "atoms", read);
  state.SetBytesProcessed((int64_t)(state.iterations() * c.bytes));
}

BENCHMARK(BM_binfile_write_file)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_binfile_read_file)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_binfile_write_handle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_binfile_read_handle)->Unit(benchmark::kMillisecond);

}  // namespace
