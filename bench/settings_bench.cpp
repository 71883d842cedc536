// Reading a 1,000-line text preference file, and asking a 1,000-entry
// shortcut table for a key.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/files/fontmap.h"
#include "core/files/preferences_path.h"
#include "core/files/shortcut.h"
#include "core/files/textpreferences.h"
#include "core/objects/atom.h"
#include "core/objects/symbol.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"

#include "bench_check.h"
#include "bench_tmp.h"

namespace {

// Times reading a preference file whose lines are run as messages, and looking up a key in a
// shortcut table. Both benchmarks first call this set-up, which does its work once per process: it
// points XDG_CONFIG_HOME at a temporary folder before the start-up call, so the user's own
// settings are not touched, and then writes the file.
void setup_prefs() {
  static bool done = [] {
    const std::string folder = bench_tmp::make("qor-settings-bench");
    if (folder.empty()) abort();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    m_obj_init();
    short prefs = 0;
    preferences_path("", 1, &prefs);
    // An ofstream creates the file but no folders, so the Qor folder has to exist by now.
    std::ofstream out(folder + "/Qor/bench.txt");
    for (int i = 0; i < 1000; ++i) out << "qor fontmap Font" << i << " \"Other Font " << i << "\";\n";
    out.close();
    chmod((folder + "/Qor/bench.txt").c_str(), 0600);
    return true;
  }();
  (void)done;
}

void BM_textpreferences_read_1000_lines(benchmark::State &state) {
  setup_prefs();
  double read = 0;
  for (auto _ : state) {
    short err = textpreferences_read("bench.txt", (t_object *)qor_receiver(), 0);
    benchmark::DoNotOptimize(err);
    read += err == 0;
  }
  bench_check::done(state, "files_read", read);
  t_qor_int found = 0;
  // Font999 is on the file's last line, so finding its mapping shows that reading got to the end.
  fontmap_getmapping(gensym("Font999"), &found);
  if (!found) state.SkipWithError("the last line was not run");
}
BENCHMARK(BM_textpreferences_read_1000_lines)->Unit(benchmark::kMillisecond);

void BM_shortcut_interrogate_1000(benchmark::State &state) {
  setup_prefs();
  shortcut_init();
  // The keys are 0 to 999, and the lookup below asks for 999, the one added last.
  for (t_qor_int i = 0; i < 1000; ++i) {
    t_atom key, word;
    atom_setlong(&key, i);
    atom_setsym(&word, gensym("open"));
    shortcut_addentry(&key, 1, &word);
  }
  t_symbol *message = nullptr;
  double found = 0;
  for (auto _ : state) {
    t_qor_int hit = shortcut_interrogate("999", &message);
    benchmark::DoNotOptimize(hit);
    // Adds up what the calls return, so a miss that returns 0 lowers the total.
    found += hit;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_shortcut_interrogate_1000)->Unit(benchmark::kNanosecond);

}  // namespace
