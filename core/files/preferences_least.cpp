// Least form of the preferences folder: does not fall back to a second folder
// name when making the first one fails.
#include "core/files/preferences_least.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "core/path.h"

short preferences_path(const char *name, short create, short *path) {
  if (!path) return -1;
  *path = 0;
  std::string base;
  if (const char *xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char *home = getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    return -1;
  std::string folder = base + "/Qor";
  if (name && *name) folder += std::string("/") + name;
  if (create) {
    mkdir(base.c_str(), 0700);
    mkdir((base + "/Qor").c_str(), 0700);
    mkdir(folder.c_str(), 0700);
  }
  char file[QOR_FILENAME_CHARS];
  short id = 0;
  if (path_frompathname(folder.c_str(), &id, file, sizeof file) || *file) return -1;
  *path = id;
  return 0;
}
