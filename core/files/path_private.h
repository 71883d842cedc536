// Helpers shared by the path files.
#pragma once

#include <sys/stat.h>

#include <string>

#include "core/files/path.h"

namespace qor_path {

// The separators any path style may use.
inline bool is_sep(char c) { return c == '/' || c == ':' || c == '\\'; }

// Whether a native path names an existing folder.
inline bool is_dir(const std::string &native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The native folder of an id (0 resolved to the default path); false when invalid.
bool native_folder(short id, std::string &out);
// The id of a native folder, entered when new; 0 when it is not a folder.
short id_for_native_folder(const std::string &native);
// The native path of a name in a folder. A plain name must not leave the
// folder; a name with separators is parsed as a path name only when
// allow_pathname is set. An empty name gives the folder itself when
// allow_empty is set.
bool native_item(const char *name, short path, bool allow_pathname, bool allow_empty, std::string &out);
// Copies a string into a buffer of size bytes; false when it does not fit.
bool copy_bounded(char *dst, size_t size, const std::string &src);
// A folder whose name ends in a bundle suffix.
bool is_package(const std::string &native);
// Number of slots in the table (0 before it is made).
long table_slots();

}  // namespace qor_path
