// A local page from navigation to its title on a warm web view host: through
// the wrapper, and the host alone on its pipes (xvfb-run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <juce_events/juce_events.h>

#include "docs/qorweb.h"

#include "bench_check.h"
#include "bench_display.h"
#include "bench_tmp.h"

// Times how long a running web view host takes to load a small local page and report its title.
// One benchmark goes through the wrapper, polling until its callback delivers the title; the other
// starts the host itself and speaks to it in lines over two pipes. Both alternate between the same
// two pages and do four loads before timing, so the host's start isn't measured.
extern char **environ;
namespace fs = std::filesystem;

namespace {

// Two pages, loaded in turn so that every load navigates.
std::string page(int i) {
  // The files are written on the first call only; later calls just pick one, so 7 gives p1.html.
  static fs::path root = [] {
    fs::path r = bench_tmp::make("qor-webhost-bench");
    for (int k = 0; k < 2; k++)
      std::ofstream(r / ("p" + std::to_string(k) + ".html"))
          << "<html><head><title>Page " << k << "</title></head><body><p>words</p></body></html>";
    return r;
  }();
  return "file://" + (root / ("p" + std::to_string(i % 2) + ".html")).string();
}

// Returns after at most a second, whether data came, the time ran out or poll failed; the caller
// learns which only by reading.
void wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, 1000);
}

void BM_NavigationToTitleThroughTheWrapper(benchmark::State &state) {
  if (!bench_display::prepare()) {
    state.SkipWithError("no display");
    return;
  }
  juce::ScopedJuceInitialiser_GUI toolkit;
  // The callback writes into s, which is declared before the wrapper and so is still there when
  // the wrapper is freed.
  struct seen {
    std::string title;
  } s;
  QorWeb *web = NewQorWebInstance(QOR_WEBHOST, &s);
  SetTitleCallback(web, [](void *c, const char *t) { ((seen *)c)->title = t; });
  int i = 0;
  auto load = [&] {
    // Made before i is advanced below, so title and page belong together: i = 3 waits for "Page 1"
    // from p1.html.
    std::string want = "Page " + std::to_string(i % 2);
    s.title.clear();
    LoadURL(web, page(i++).c_str());
    while (s.title != want) {
      usleep(200);
      QorWebPoll(web);
    }
  };
  for (int k = 0; k < 4; k++) load();  // warm
  double titles = 0;
  for (auto _ : state) {
    load();
    titles++;  // load returns once the page's title came
  }
  FreeQorWebInstance(web);
  bench_check::done(state, "titles", titles);
}
// Wall time, because the page is loaded in another process while this one mostly sleeps, and its
// own CPU time would miss that.
BENCHMARK(BM_NavigationToTitleThroughTheWrapper)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NavigationToTitleHostAlone(benchmark::State &state) {
  if (!bench_display::prepare()) {
    state.SkipWithError("no display");
    return;
  }
  // The host reads commands from "to" as its standard input and answers on "from" as its standard
  // output.
  int to[2], from[2];
  if (pipe(to) || pipe(from)) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from[1], 1);
  // The child drops this side's ends. If it kept to[1] open, closing ours would never give it end
  // of file.
  posix_spawn_file_actions_addclose(&actions, to[1]);
  posix_spawn_file_actions_addclose(&actions, from[0]);
  pid_t pid;
  char program[] = QOR_WEBHOST;
  char *argv[] = {program, nullptr};
  posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  close(to[0]);
  // With this copy closed, reading ends once the host's own copy is gone.
  close(from[1]);
  FILE *out = fdopen(from[0], "r");
  int i = 0;
  char line[4096];
  // Whether the page's title came.
  auto load = [&] {
    // fgets keeps the newline, so the expected line ends in one too.
    std::string want = "title\tPage " + std::to_string(i % 2) + "\n";
    std::string cmd = "load\t" + page(i++) + "\n";
    if (write(to[1], cmd.data(), cmd.size()) < 0) return false;
    while (fgets(line, sizeof line, out))
      if (want == line) return true;
      else wait_readable(from[0]);
    return false;
  };
  for (int k = 0; k < 4; k++) load();
  double titles = 0;
  for (auto _ : state) titles += load();
  bench_check::done(state, "titles", titles);
  // Closed before waitpid, so that the host sees the end of its input before we block on its exit.
  close(to[1]);
  fclose(out);
  waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_NavigationToTitleHostAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
