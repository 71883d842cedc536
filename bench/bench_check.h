// What a benchmark measured: the count of what it matched or built, reported
// as a counter per iteration. A count of zero fails the benchmark (its run
// reports the error and the program, through bench_main.cpp, exits 1), so a
// benchmark that times work that did not happen is not read as a figure.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace bench_check {

inline void done(benchmark::State &state, const char *what, double total) {
  state.counters[what] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
  if (total <= 0) state.SkipWithError((std::string("nothing measured: ") + what + " is 0").c_str());
}

// The same for a figure that is already one iteration's, such as a size.
inline void each(benchmark::State &state, const char *what, double per_iteration) {
  state.counters[what] = per_iteration;
  if (per_iteration <= 0) state.SkipWithError((std::string("nothing measured: ") + what + " is 0").c_str());
}

// Runs the benchmarks the command line names; 1 when any reported an error.
int run(int argc, char **argv);

}  // namespace bench_check
