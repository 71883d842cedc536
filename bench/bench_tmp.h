// Scratch folders for benchmark programs: made under the temporary folder,
// each removed with what it holds when the program exits.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench_tmp {

struct Folders {
  std::vector<std::string> made;
  ~Folders() {
    std::error_code ec;
    for (const std::string &f : made) std::filesystem::remove_all(f, ec);
  }
};

inline Folders &folders() {
  static Folders f;
  return f;
}

// A new folder "<temporary folder>/<prefix>-XXXXXX", its real path; empty
// when it cannot be made. The folders go after the exit work of whatever
// starts after the first one is made (such as a kernel writing into them).
inline std::string make(const char *prefix) {
  Folders &all = folders();
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  std::error_code ec;
  std::string real = std::filesystem::canonical(tmpl, ec).string();
  if (ec) real = tmpl;
  all.made.push_back(real);
  return real;
}

}  // namespace bench_tmp
