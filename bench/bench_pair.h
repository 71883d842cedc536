// The two sides of a ratio timed in turns inside one benchmark: a block of
// calls of the reference, then a block of the measured side, again and
// again, each side keeping its fastest block. Load on a shared machine that
// comes and goes thus weighs on both sides alike; run the program pinned to
// one processor (taskset -c N). The counters give each side's best time of
// one call in nanoseconds and the ratio of the two.
//
// A benchmark that measured no work fails the program: bench_fail reports
// the error, and the benchmark programs' main (bench_run.cpp) answers 1.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace bench_pair {

constexpr int kBlock = 2000;  // calls in one timed block

template <class F>
inline double block_ns(F &call) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBlock; i++) call();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / kBlock;
}

// Times ref and side in turns, the first of each pair alternating.
template <class Ref, class Side>
void run(benchmark::State &state, const std::string &ref_name, Ref ref, const std::string &side_name, Side side) {
  double best_ref = 1e300, best_side = 1e300;
  bool ref_first = true;
  for (auto _ : state) {
    if (ref_first) best_ref = std::min(best_ref, block_ns(ref));
    best_side = std::min(best_side, block_ns(side));
    if (!ref_first) best_ref = std::min(best_ref, block_ns(ref));
    ref_first = !ref_first;
  }
  state.counters[ref_name + "_ns"] = best_ref;
  state.counters[side_name + "_ns"] = best_side;
  state.counters["ratio"] = best_side / best_ref;
}

}  // namespace bench_pair

// Marks the benchmark as failed: the program's exit status is then 1.
inline void bench_fail(benchmark::State &state, const char *why) { state.SkipWithError(why); }
