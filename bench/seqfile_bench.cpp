// Reading a 1 MB Standard MIDI File with seq's reader; mido reading the same
// file is timed once beside it (counter mido_ms, when the system's Python
// has mido).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "internals/seq.h"

#include "bench_check.h"

namespace {

// Makes a MIDI file in memory, times seq_readmidi on it, and then times mido once on the same
// bytes. The fixed seed gives the same events on each run, and the events are counted at four
// bytes each: 262,144 of them for 1 MB.
std::vector<unsigned char> big_file() {
  std::mt19937 rng(11);
  std::vector<t_seqevent> ev;
  while (ev.size() * 4 < (1u << 20)) ev.push_back({(uint16_t)(rng() % 50), 0x90, {(unsigned char)(rng() % 128), 100, 0}});
  return seq_writemidi(ev);
}

double mido_ms(const std::vector<unsigned char> &file) {
  const char *path = "/tmp/qor_seqfile_bench.mid";
  std::ofstream(path, std::ios::binary).write((const char *)file.data(), (std::streamsize)file.size());
  FILE *p = popen("/usr/bin/python3 -c \"import time, mido; t = time.perf_counter(); "
                  "mido.MidiFile('/tmp/qor_seqfile_bench.mid'); print((time.perf_counter() - t) * 1000)\" 2>/dev/null",
                  "r");
  double ms = -1;
  if (p) {
    // Python's errors are discarded, so when it or mido is missing nothing is printed and the
    // result is -1.
    if (fscanf(p, "%lf", &ms) != 1) ms = -1;
    pclose(p);
  }
  remove(path);
  return ms;
}

void BM_ReadMidiFile(benchmark::State &state) {
  const std::vector<unsigned char> file = big_file();
  std::vector<t_seqevent> ev;
  for (auto _ : state) {
    // The vector is reused, so later iterations can write into memory it already holds.
    seq_readmidi(file.data(), file.size(), false, ev);
    benchmark::DoNotOptimize(ev.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
  state.counters["file_bytes"] = (double)file.size();
  bench_check::each(state, "events", (double)ev.size());
  // Called after the loop, so the Python process is not in the timing.
  state.counters["mido_ms"] = mido_ms(file);
}
BENCHMARK(BM_ReadMidiFile)->Unit(benchmark::kMillisecond);

}  // namespace
