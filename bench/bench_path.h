// The path id of a native folder, for benches that build file trees.
#pragma once

#include <string>

#include "core/files/path.h"

inline short id_of(const std::string &native) {
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  path_frompathname(native.c_str(), &id, file, sizeof file);
  return id;
}
