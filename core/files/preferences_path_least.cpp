// The least of the preferences folder: no older locations or fallback names yet.
#include "core/files/preferences_path.h"

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/files/path.h"

namespace {

// Turns the environment into an absolute folder path, makes that folder on request and hands back
// its path id. XDG_CONFIG_HOME counts only when it starts with a slash; otherwise HOME is used,
// and /tmp when HOME is unset or empty.
std::string config_home() {
  const char *xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char *home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config";
}

bool plain_name(const char *name) {
  return !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

}  // namespace

short preferences_path(const char *name, short create, short *path) {
  if (!path) return -1;
  if (!name) name = "";
  if (*name && !plain_name(name)) return -1;
  std::string folder = config_home() + "/Qor";
  if (*name) folder += std::string("/") + name;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    if (!create) return -1;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) return -1;
  }
  char file[QOR_FILENAME_CHARS];
  short id = 0;
  // A file part left over means the path was not taken whole as a folder. That counts as failure,
  // and *path stays untouched.
  if (path_frompathname(folder.c_str(), &id, file, sizeof file) || file[0]) return -1;
  *path = id;
  return 0;
}
