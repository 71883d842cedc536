// Fresh folders under /tmp for tests, and their removal.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A new empty folder "/tmp/<prefix>XXXXXX"; empty when it could not be made.
inline std::string make_temp_folder(const std::string &prefix) {
  std::string tmpl = "/tmp/";
  tmpl += prefix;
  tmpl += "XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// Removes the folder with everything in it; true when it is gone.
inline bool remove_folder(const std::string &folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return !ec && !std::filesystem::exists(std::filesystem::symlink_status(folder));
}
