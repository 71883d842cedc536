// Reading a 1,000-line text preference file, and asking a 1,000-entry
// shortcut table for a key.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/files/preferences_path.h"
#include "core/files/shortcut.h"
#include "core/files/textpreferences.h"
#include "core/objects/atom.h"
#include "core/objects/symbol.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"

namespace {

void setup_prefs() {
  static bool done = [] {
    char folder[] = "/tmp/qor-settings-bench-XXXXXX";
    if (!mkdtemp(folder)) abort();
    setenv("XDG_CONFIG_HOME", folder, 1);
    m_obj_init();
    short prefs = 0;
    preferences_path("", 1, &prefs);
    std::ofstream out(std::string(folder) + "/Qor/bench.txt");
    for (int i = 0; i < 1000; ++i) out << "qor fontmap Font" << i << " \"Other Font " << i << "\";\n";
    out.close();
    chmod((std::string(folder) + "/Qor/bench.txt").c_str(), 0600);
    return true;
  }();
  (void)done;
}

void BM_textpreferences_read_1000_lines(benchmark::State &state) {
  setup_prefs();
  for (auto _ : state) benchmark::DoNotOptimize(textpreferences_read("bench.txt", (t_object *)qor_receiver(), 0));
}
BENCHMARK(BM_textpreferences_read_1000_lines)->Unit(benchmark::kMillisecond);

void BM_shortcut_interrogate_1000(benchmark::State &state) {
  setup_prefs();
  shortcut_init();
  for (t_qor_int i = 0; i < 1000; ++i) {
    t_atom key, word;
    atom_setlong(&key, i);
    atom_setsym(&word, gensym("open"));
    shortcut_addentry(&key, 1, &word);
  }
  t_symbol *message = nullptr;
  for (auto _ : state) benchmark::DoNotOptimize(shortcut_interrogate("999", &message));
}
BENCHMARK(BM_shortcut_interrogate_1000)->Unit(benchmark::kNanosecond);

}  // namespace
