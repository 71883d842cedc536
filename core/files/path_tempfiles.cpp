// Temporary files: fresh names in the application's private temporary
// folder, and the record of files deleted at shutdown. The folder is made
// with mkdtemp (mode 0700) inside the system's temporary folder, so no other
// user can guess, plant or replace a name in it.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/runtime/filehandle.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/files/path_private.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"

namespace {

constexpr size_t kRecordedName = 255;

struct recorded {
  char name[kRecordedName + 1];
  short path;
};

std::mutex s_lock;
std::vector<recorded> s_recorded;
std::string s_folder;  // native path of the private folder, empty until made
short s_folder_id = 0;

constexpr char kOwnerFile[] = ".qor-owner";  // the process id of the folder's run

void write_owner(const std::string &folder) {
  std::ofstream(folder + "/" + kOwnerFile) << (long)getpid() << "\n";
}

// The private folder, made on first use.
bool private_folder(short *id, std::string *native) {
  std::lock_guard<std::mutex> hold(s_lock);
  if (s_folder.empty()) {
    std::string base;
    if (!qor_path::native_folder(path_tempfolder(), base)) return false;
    std::string pattern = base + (base == "/" ? "" : "/") + "qor-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) return false;
    s_folder = buffer.data();
    write_owner(s_folder);
    s_folder_id = qor_path::id_for_native_folder(s_folder);
  }
  if (!s_folder_id) return false;
  if (id) *id = s_folder_id;
  if (native) *native = s_folder;
  return true;
}

}  // namespace

short path_tempfilename(const char *suffix, char *name, short *path) {
  short id = 0;
  if (!name || !private_folder(&id, nullptr)) return -1;
  while (suffix && *suffix == '.') suffix++;
  int n = snprintf(name, QOR_FILENAME_CHARS, "%s.%s", symbol_unique()->s_name, suffix ? suffix : "");
  if (n < 0 || n >= QOR_FILENAME_CHARS) return -1;  // a cut suffix would name another kind of file
  if (path) *path = id;
  return 0;
}

short path_copytotempfile(short path, const char *name, short *outpath, char *outname) {
  if (!name) return -1;
  t_filehandle src = nullptr;
  if (path_opensysfile(name, path, &src, QOR_PERM_READ) || !src) return -1;
  char suffix[QOR_FILENAME_CHARS];
  fileformat_suffix(name, suffix);
  char fresh[QOR_FILENAME_CHARS];
  short folder = 0;
  std::string native;
  if (path_tempfilename(suffix, fresh, &folder) || !private_folder(nullptr, &native)) {
    sysfile_close(src);
    return -1;
  }
  const std::string target = native + "/" + fresh;
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  t_filehandle dst = nullptr;
  if (fd < 0 || sysfile_openref(fd, 0, &dst) || !dst) {
    if (fd >= 0) close(fd);
    unlink(target.c_str());
    sysfile_close(src);
    return -1;
  }
  t_qor_err err = sysfile_spoolcopy(src, dst, 0);
  sysfile_close(src);
  if (sysfile_close(dst) || err) {
    unlink(target.c_str());
    return -1;
  }
  t_fileinfo info;
  if (!path_fileinfo(name, path, &info)) path_setfileinfo(fresh, folder, &info);
  path_appendtempfile(folder, fresh);
  if (outpath) *outpath = folder;
  if (outname) strcpy(outname, fresh);
  return 0;
}

void path_appendtempfile(short path, const char *name) {
  if (!name) return;
  recorded r;
  snprintf(r.name, sizeof r.name, "%s", name);
  r.path = path;
  std::lock_guard<std::mutex> hold(s_lock);
  s_recorded.push_back(r);
}

void path_deletetempfiles(void) {
  std::vector<recorded> files;
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    files.swap(s_recorded);
    folder = s_folder;
  }
  // The latest first: a recorded folder goes after the files recorded in it.
  for (auto r = files.rbegin(); r != files.rend(); ++r) path_deletefile(r->name, r->path);
  // The private folder goes too once nothing else is left in it.
  if (!folder.empty()) unlink((folder + "/" + kOwnerFile).c_str());
  if (!folder.empty() && rmdir(folder.c_str()) == 0) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_folder.clear();
    s_folder_id = 0;
  }
}

void path_removestaletempfolders(void) {
  std::string base;
  if (!qor_path::native_folder(path_tempfolder(), base)) return;
  DIR *d = opendir(base.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != 10 || name.compare(0, 4, "qor-") != 0) continue;
    const std::string folder = base + (base == "/" ? "" : "/") + name;
    struct stat st;
    // Only a folder of this user's own, private as this module makes them.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077))
      continue;
    long pid = 0;
    std::ifstream(folder + "/" + kOwnerFile) >> pid;
    // A folder without an owner is left alone: its run is not known to be over.
    if (pid > 0 && pid != (long)getpid() && kill((pid_t)pid, 0) != 0 && errno == ESRCH) stale.push_back(folder);
  }
  closedir(d);
  for (const std::string &folder : stale) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);  // links inside are removed, not followed
  }
}
