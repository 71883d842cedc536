// A table of folders behind negative path ids, and opening files through it.
#include "core/path_least.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex s_lock;
std::vector<std::string> s_folders;  // slot n holds the folder of id -(n + 1)
short s_default;

bool is_folder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The id of a folder (canonical path), entered when new; 0 when the table is full.
short folder_id(const std::string &folder) {
  std::lock_guard<std::mutex> guard(s_lock);
  for (size_t i = 0; i < s_folders.size(); i++)
    if (s_folders[i] == folder) return (short)-(short)(i + 1);
  if (s_folders.size() >= 32767) return 0;
  s_folders.push_back(folder);
  return (short)-(short)s_folders.size();
}

bool folder_of(short path, std::string &folder) {
  std::lock_guard<std::mutex> guard(s_lock);
  if (path == 0) path = s_default;
  if (path >= 0) return false;
  size_t slot = (size_t)(-(int)path) - 1;
  if (slot >= s_folders.size()) return false;
  folder = s_folders[slot];
  return true;
}

bool is_default(short path) {
  if (path == 0) return true;
  std::lock_guard<std::mutex> guard(s_lock);
  return path == s_default;
}

// The full path of a name in a folder. A plain name must stay inside the
// folder; a full path is taken as it is only with the default path.
bool resolve(const char *name, short path, std::string &full) {
  if (!name || !*name || strlen(name) >= MAX_PATH_CHARS) return false;
  if (name[0] == '/') {
    if (!is_default(path)) return false;
    full = name;
    return true;
  }
  if (strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  std::string folder;
  if (!folder_of(path, folder)) return false;
  full = folder + "/" + name;
  return full.size() < MAX_PATH_CHARS;
}

}  // namespace

short path_frompathname(const char *name, short *path, char *filename, size_t size) {
  if (!name || name[0] != '/' || !path || strlen(name) >= MAX_PATH_CHARS) return -1;
  std::string full(name);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  std::string folder, file;
  if (is_folder(full)) {
    folder = full;
  } else {
    size_t slash = full.rfind('/');
    folder = slash == 0 ? "/" : full.substr(0, slash);
    file = full.substr(slash + 1);
  }
  char canonical[PATH_MAX];
  if (!realpath(folder.c_str(), canonical) || !is_folder(canonical)) return -1;
  if (file.size() >= MAX_FILENAME_CHARS || (filename && file.size() >= size)) return -1;
  short id = folder_id(canonical);
  if (!id) return -1;
  *path = id;
  if (filename) memcpy(filename, file.c_str(), file.size() + 1);
  return 0;
}

void path_setdefault(short path, short recursive) {
  std::lock_guard<std::mutex> guard(s_lock);
  if (path < 0 && (size_t)(-(int)path) <= s_folders.size()) s_default = path;
}

short path_getdefault(void) {
  std::lock_guard<std::mutex> guard(s_lock);
  return s_default;
}

short path_opensysfile(const char *name, short path, t_filehandle *fh, short perm) {
  if (!fh) return -1;
  *fh = nullptr;
  std::string full;
  if (!resolve(name, path, full)) return -1;
  int refnum = -1;
  t_max_err err = fm_open(full.c_str(), perm, &refnum);
  if (err) return (short)err;
  if (sysfile_openref(refnum, 0, fh)) {
    fm_close(refnum);
    return -1;
  }
  return 0;
}

short path_createsysfile(const char *name, short path, t_atom_long type, t_filehandle *fh) {
  if (!fh) return -1;
  *fh = nullptr;
  std::string full;
  if (!resolve(name, path, full)) return -1;
  int refnum = -1;
  if (fm_create(full.c_str(), &refnum)) return -1;
  if (sysfile_openref(refnum, 0, fh)) {
    fm_close(refnum);
    return -1;
  }
  return 0;
}
