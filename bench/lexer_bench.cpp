// Lexing and writing a megabyte of message text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/objects/lexer.h"
#include "core/objects/obex_init.h"
#include "core/runtime/sysmem.h"
#include "core/objects/textwriter.h"

#include "bench_check.h"

namespace {

// Lines of a message script: names, numbers, quoted and escaped symbols,
// dollar arguments, commas and semicolons.
const std::string &message_text() {
  // Made on the first call and shared by the three benchmarks. The kernel is started here, so
  // asking for the text is all the setup they need.
  static const std::string text = [] {
    obex_kernel_startup();
    // A fixed seed repeats the same sequence, so runs of one build work on the same text.
    std::mt19937 rng(7);
    const char *words[] = {"set", "append", "pack", "metro", "route", "gain~", "dac~", "line", "bang", "toggle"};
    std::string s;
    // The size is tested before a line is added, so the text ends with a whole line and is
    // slightly longer than 1,048,576 bytes.
    while (s.size() < (1u << 20)) {
      s += "#P newex ";
      s += std::to_string(rng() % 800) + " " + std::to_string(rng() % 600) + " 62 196617 ";
      s += words[rng() % 10];
      s += " ";
      // The cast comes before the subtraction, as an unsigned value would wrap below zero. The
      // whole part lies between -10000 and 9999, and the fraction is not padded: 7 gives ".7".
      s += std::to_string(static_cast<int>(rng() % 20000) - 10000) + "." + std::to_string(rng() % 1000);
      // About one line in four gets the quoted symbol with a blank inside, the others the dollar
      // argument.
      s += rng() % 4 ? " $1" : " \"two words\"";
      s += rng() % 3 ? ", " : " x\\;y ";
      s += words[rng() % 10];
      // No blank comes before the number, so word and number make one name, such as metro42, out
      // of at most 1,000 different ones.
      s += std::to_string(rng() % 100);
      s += ";\r";
    }
    return s;
  }();
  return text;
}

// Adds up the atoms it is handed and drops them. The context must point to a t_qor_int, as the
// cast is unchecked.
t_qor_int discard(void *context, t_qor_int count, t_atom *atoms) {
  *static_cast<t_qor_int *>(context) += count;
  benchmark::DoNotOptimize(atoms);
  return 0;
}

void BM_LexMegabyte(benchmark::State &state) {
  const std::string &text = message_text();
  cmdlex_setoldreadatom(state.range(0));
  t_qor_int atoms = 0;
  for (auto _ : state) {
    // Set back on each pass, so the figure reported below is that of one pass and not a sum.
    atoms = 0;
    readatom_text(text.data(), static_cast<t_qor_int>(text.size()), 0, discard, &atoms);
  }
  // The setting outlives this function, so it is put back to 0 for the benchmarks that follow.
  cmdlex_setoldreadatom(0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  bench_check::each(state, "atoms", static_cast<double>(atoms));
}
BENCHMARK(BM_LexMegabyte)->Arg(0)->Arg(1)->ArgNames({"older"})->Unit(benchmark::kMillisecond);

// One readatom call per atom, as callers that walk a text do.
void BM_ReadatomLoop(benchmark::State &state) {
  const std::string &text = message_text();
  const char *p = text.data();
  double atoms = 0;
  for (auto _ : state) {
    // readatom moves this position forward from atom to atom, and a new one at 0 starts the text
    // again. The inner loop ends when readatom returns 0.
    t_qor_int pos = 0;
    t_atom a;
    while (readatom(nullptr, 0, &p, &pos, static_cast<t_qor_int>(text.size()), &a)) {
      benchmark::DoNotOptimize(a);
      atoms++;
    }
  }
  bench_check::done(state, "atoms", atoms);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadatomLoop)->Unit(benchmark::kMillisecond);

void BM_WriteMegabyte(benchmark::State &state) {
  const std::string &text = message_text();
  std::vector<t_atom> atoms;
  readatom_text(
      text.data(), static_cast<t_qor_int>(text.size()), 0,
      [](void *c, t_qor_int n, t_atom *a) -> t_qor_int {
        // The lambda captures nothing, so that it can be passed as a plain function, and the
        // vector comes in through the context. Atoms are appended because they may arrive in
        // several batches.
        static_cast<std::vector<t_atom> *>(c)->insert(static_cast<std::vector<t_atom> *>(c)->end(), a, a + n);
        return 0;
      },
      &atoms);
  // One handle takes the output of all iterations and is freed after the loop.
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  for (auto _ : state) textwriter_atoms(static_cast<t_qor_int>(atoms.size()), atoms.data(), h, &size, 0);
  sysmem_freehandle(h);
  bench_check::each(state, "bytes", (double)size);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_WriteMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace
