// A catalogue file written for a benchmark program into a folder of its own
// (removed at exit), put on the search path and loaded.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "docs/objdata.h"

namespace bench_catalogue {

namespace fs = std::filesystem;

inline fs::path root() { return fs::temp_directory_path() / ("qor_catalogue_bench_" + std::to_string(getpid())); }

// Writes "interfaces/obj-qlookup.json" from one entry text per index; fill
// may write more files beside it.
inline void load(int entries, const std::function<std::string(int)> &entry,
                 const std::function<void(const fs::path &)> &fill = {}) {
  fs::create_directories(root() / "interfaces");
  static struct Remover {
    ~Remover() {
      std::error_code ec;
      fs::remove_all(root(), ec);
    }
  } remover;
  std::ofstream out(root() / "interfaces" / "obj-qlookup.json");
  out << "{\n";
  for (int i = 0; i < entries; i++) out << (i ? ",\n" : "") << entry(i);
  out << "\n}\n";
  out.close();
  if (fill) fill(root());
  short id = 0;
  char name[QOR_PATH_CHARS];
  path_frompathname(root().c_str(), &id, name, sizeof name);
  path_build(pathlist_search(), id, 1);
  objdata_init();
}

}  // namespace bench_catalogue
