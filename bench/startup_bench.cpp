// Time from starting the Qor application, without a display, until its
// start-up sequence has announced its last step; the application is given a
// message file that quits it, and is waited for after each run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_check.h"
#include "bench_tmp.h"

// Starts the application as a child process with its output in a pipe and measures how long the
// last start-up line takes to appear. The path of the application is derived from this
// executable's place, and a small script file makes the application quit once it is up. The
// child's output is read to its end and the child is waited for before the next start, so runs do
// not overlap.
extern char **environ;

namespace {

std::string qor_path() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  exe[n] = 0;
  std::string path(exe);
  // For an executable /build/bench/run this gives /build/bench/../app/Qor.
  return path.substr(0, path.rfind('/')) + "/../app/Qor";
}

std::string quit_script() {
  // Written once and reused by later runs; an empty string stands for failure.
  static std::string path = [] {
    const std::string folder = bench_tmp::make("qor-startup-bench");
    if (folder.empty()) return std::string();
    const std::string name = folder + "/quit.txt";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return std::string();
    const char text[] = "qor quit;\n";
    if (write(fd, text, sizeof text - 1) != (ssize_t)(sizeof text - 1)) {
      close(fd);
      return std::string();
    }
    close(fd);
    return name;
  }();
  return path;
}

// Seconds until the last start-up line, or a negative number on failure.
double one_start(const std::string &qor, const std::string &script) {
  int out[2];
  if (pipe(out)) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char *> env;
  // Copies the pointers, not the strings, and leaves out DISPLAY so that the child finds no X
  // display.
  for (char **e = environ; *e; ++e)
    if (strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
  env.push_back(nullptr);
  const char *argv[] = {qor.c_str(), script.c_str(), nullptr};
  pid_t pid = 0;
  auto start = std::chrono::steady_clock::now();
  int err = posix_spawn(&pid, qor.c_str(), &actions, nullptr, const_cast<char *const *>(argv), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's writing end must be closed, or the read loop would never see the end of the
  // output.
  close(out[1]);
  if (err) {
    close(out[0]);
    return -1;
  }
  static const char kLast[] = "startup call: eventcontext_end\n";
  std::string seen;
  double elapsed = -1;
  char buffer[4096];
  ssize_t got;
  // Goes on reading after the line was found, since a full pipe would block the child before it
  // could quit.
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
    seen.append(buffer, (size_t)got);
    // The line may be split between two reads, so the search covers the whole text so far. The
    // test on elapsed keeps the first time found.
    if (elapsed < 0 && seen.find(kLast) != std::string::npos)
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return elapsed;
}

void BM_ProcessStartToEndOfStartup(benchmark::State &state) {
  const std::string qor = qor_path(), script = quit_script();
  if (access(qor.c_str(), X_OK) || script.empty()) {
    state.SkipWithError("the Qor application is not built beside the benchmarks");
    return;
  }
  double started = 0;
  for (auto _ : state) {
    double seconds = one_start(qor, script);
    if (seconds < 0) {
      state.SkipWithError("the application did not finish its start-up");
      return;
    }
    // Reports the time up to the line alone; quitting and waiting are left out.
    state.SetIterationTime(seconds);
    started++;
  }
  bench_check::done(state, "started", started);
}
BENCHMARK(BM_ProcessStartToEndOfStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
