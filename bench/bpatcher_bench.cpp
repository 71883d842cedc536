// A document of 200 bpatchers of one file against 200 object boxes naming the
// same abstraction, loaded side by side from a temporary folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/objects/builtin_table.h"
#include "core/objects/loader.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "patcher/jpatcher.h"

namespace {

constexpr int k_instances = 200;

struct folder {
  std::string root;
  short path = 0;
};

const folder &files() {
  static const folder f = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    builtin_table_bind();
    folder out;
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/qor-bpatcher-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) return out;
    out.root = std::filesystem::canonical(tmpl).string();
    std::ofstream(out.root + "/bench_inner.qorpat")
        << "{\"patcher\":{\"boxes\":["
           "{\"box\":{\"qorclass\":\"inlet\",\"id\":\"i\",\"patching_rect\":[10,10,25,25]}},"
           "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"a\",\"text\":\"+ #1\",\"patching_rect\":[10,50,60,22]}},"
           "{\"box\":{\"qorclass\":\"outlet\",\"id\":\"o\",\"patching_rect\":[10,90,25,25]}}],"
           "\"lines\":[{\"patchline\":{\"source\":[\"i\",0],\"destination\":[\"a\",0]}},"
           "{\"patchline\":{\"source\":[\"a\",0],\"destination\":[\"o\",0]}}]}}";
    std::string bp, ob;
    for (int i = 0; i < k_instances; i++) {
      const std::string id = std::to_string(i);
      const std::string rect = "\"patching_rect\":[" + std::to_string(i % 20 * 140) + "," +
                               std::to_string(i / 20 * 140) + ",128,128]";
      bp += std::string(i ? "," : "") + "{\"box\":{\"qorclass\":\"bpatcher\",\"id\":\"b" + id +
            "\",\"name\":\"bench_inner.qorpat\",\"args\":[" + id + "]," + rect + "}}";
      ob += std::string(i ? "," : "") + "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"b" + id +
            "\",\"text\":\"bench_inner " + id + "\"," + rect + "}}";
    }
    std::ofstream(out.root + "/bench_bpatchers.qorpat") << "{\"patcher\":{\"boxes\":[" << bp << "]}}";
    std::ofstream(out.root + "/bench_objects.qorpat") << "{\"patcher\":{\"boxes\":[" << ob << "]}}";
    char file[QOR_FILENAME_CHARS];
    path_frompathname(out.root.c_str(), &out.path, file, sizeof file);
    return out;
  }();
  return f;
}

void load(benchmark::State &state, const char *name) {
  const folder &f = files();
  if (f.root.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    t_object *p = (t_object *)fileload(name, f.path);
    if (!p) {
      state.SkipWithError("the document did not load");
      return;
    }
    object_free(p);
  }
}

void BM_TwoHundredBpatchers(benchmark::State &state) { load(state, "bench_bpatchers.qorpat"); }
void BM_TwoHundredObjectBoxes(benchmark::State &state) { load(state, "bench_objects.qorpat"); }

BENCHMARK(BM_TwoHundredBpatchers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoHundredObjectBoxes)->Unit(benchmark::kMillisecond);

}  // namespace
