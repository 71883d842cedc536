// Settings: a preference read by name against a std::map look-up of the same
// name, an Object Default read against a std::unordered_map look-up of the
// joined name, and a restore plus save of a 500-key settings file against the
// JSON reader and writer alone on the same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/runtime/qor_receiver.h"
#include "core/objects/symbol.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatcher.h"
#include "projects/defaults.h"
#include "projects/preferences.h"

namespace {

struct setup {
  std::string folder;
  short path = 0;
  setup() {
    char tmpl[] = "/tmp/qor-settings-bench-XXXXXX";
    folder = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    obex_kernel_startup();
    m_obj_init();
    jpatcher_api_init();
    std::ofstream out(folder + "/big.qorpref");
    out << "{\"preferences\":{";
    for (int i = 0; i < 500; i++) out << (i ? "," : "") << "\"bench_key_" << i << "\":" << (i % 3 ? "[1,2,3]" : "7");
    out << "}}";
    out.close();
    char file[QOR_FILENAME_CHARS];
    path_frompathname(folder.c_str(), &path, file, sizeof file);
  }
  ~setup() { std::filesystem::remove_all(folder); }
};

setup &env() {
  static setup s;
  return s;
}

void BM_PreferencesGetLong(benchmark::State &state) {
  env();
  for (auto _ : state) benchmark::DoNotOptimize(preferences_getlong("export_dpi"));
}
BENCHMARK(BM_PreferencesGetLong);

void BM_StdMapLookupOfTheName(benchmark::State &state) {
  std::map<std::string, long> table;
  for (const char *n : {"default_fontname", "default_fontsize", "system_fontname", "export_dpi",
                        "twobytesourcemode", "overdrive", "autofixwidth", "segpatchcords", "assistance"})
    table[n] = 72;
  for (int i = 0; i < 40; i++) table["filler_" + std::to_string(i)] = i;
  for (auto _ : state) benchmark::DoNotOptimize(table.find("export_dpi")->second);
}
BENCHMARK(BM_StdMapLookupOfTheName);

void BM_DefaultsGetAtom(benchmark::State &state) {
  env();
  t_object *defs = defaults_getinstance();
  t_symbol *cls = gensym("jpatcher"), *attr = gensym("bgcolor");
  t_atom a;
  for (auto _ : state) benchmark::DoNotOptimize(defaults_getatom(defs, cls, attr, &a));
}
BENCHMARK(BM_DefaultsGetAtom);

void BM_UnorderedMapLookupOfTheJoinedName(benchmark::State &state) {
  std::unordered_map<std::string, t_atom> table;
  for (int i = 0; i < 60; i++) table["class" + std::to_string(i) + "_attr"] = t_atom{};
  table["jpatcher_bgcolor"] = t_atom{};
  t_symbol *cls = gensym("jpatcher"), *attr = gensym("bgcolor");
  for (auto _ : state) {
    std::string joined = std::string(cls->s_name) + "_" + attr->s_name;
    benchmark::DoNotOptimize(table.find(joined)->second);
  }
}
BENCHMARK(BM_UnorderedMapLookupOfTheJoinedName);

void BM_RestoreAndSave500Keys(benchmark::State &state) {
  setup &s = env();
  t_object *qor = (t_object *)qor_receiver();
  for (auto _ : state) {
    t_dictionary *d = nullptr, *sub = nullptr;
    preferences_restore(qor, "big.qorpref", gensym("preferences"), s.path, &d, &sub);
    preferences_savefile(qor, gensym("preferences"), "out.qorpref", s.path, 0);
    if (d) object_free(d);
  }
}
BENCHMARK(BM_RestoreAndSave500Keys)->Unit(benchmark::kMillisecond);

void BM_JsonReadAndWriteAlone(benchmark::State &state) {
  setup &s = env();
  for (auto _ : state) {
    t_dictionary *d = nullptr;
    dictionary_read("big.qorpref", s.path, &d);
    if (d) {
      dictionary_write(d, "plain.qorpref", s.path);
      object_free(d);
    }
  }
}
BENCHMARK(BM_JsonReadAndWriteAlone)->Unit(benchmark::kMillisecond);

}  // namespace
