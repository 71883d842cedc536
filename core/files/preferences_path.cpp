// The preferences folder, its subfolders and the older location.
#include "core/files/preferences_path.h"

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/files/path.h"

namespace {

// Turns the preferences folder and its subfolders into path ids, making them on disk when asked.
// preferences_path works out a full name from the environment and checks the disk before folder_id
// converts it, while preferences_subpath starts from a parent's id. Both write the caller's path
// only on success.
constexpr const char *kFolderName = "Qor";
constexpr const char *kFallbackName = "Karvo '93";

std::string config_home() {
  const char *xdg = getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as if it were not set.
  if (xdg && xdg[0] == '/') return xdg;
  const char *home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config";
}

bool plain_name(const char *name) {
  // The name must not be null; callers deal with null and empty names themselves.
  return !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool make_folder(const std::string &folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  return !ec && std::filesystem::is_directory(folder, ec);
}

short folder_id(const std::string &folder, short *path) {
  char file[QOR_FILENAME_CHARS];
  short id = 0;
  if (path_frompathname(folder.c_str(), &id, file, sizeof file) || file[0]) return -1;
  *path = id;
  return 0;
}

}  // namespace

short preferences_path(const char *name, short create, short *path) {
  if (!path) return -1;
  if (!name) name = "";
  if (*name && !plain_name(name)) return -1;
  std::string folder = config_home() + "/" + kFolderName;
  if (*name) folder += std::string("/") + name;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    if (!create) return -1;
    if (!make_folder(folder)) {
      // The second name stands in for the preferences folder itself only; a subfolder that cannot
      // be made is a failure.
      if (*name) return -1;
      folder = config_home() + "/" + kFallbackName;  // a second name when the first cannot be made
      if (!make_folder(folder)) return -1;
    }
  }
  return folder_id(folder, path);
}

short preferences_oldpath(const char *, short *) { return -1; }

short preferences_subpath(const char *name, short parent, short create, short *path) {
  if (!name || !*name || !plain_name(name) || !path) return -1;
  short id = 0;
  // Creation is tried only after the lookup has failed, so an existing subfolder is simply
  // returned.
  if (path_getpath(parent, name, &id) && (!create || path_createfolder(parent, name, &id))) return -1;
  *path = id;
  return 0;
}
