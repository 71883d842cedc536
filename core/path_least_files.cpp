// File services beside the least path table (see core/path_least_files.h).
#include "core/path_least_files.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

// Resolves and finds files mostly by opening them for reading and closing them again. For a plain
// name, path_topotentialname asks the system which path the open descriptor has, and
// path_deletefile unlinks the path it gets back. The error code is separate state, one value per
// thread, changed only by path_setlasterror.
thread_local short t_lasterror = 0;

// The full path of an open file, through its descriptor.
bool path_of_open_file(t_filehandle fh, char *buffer) {
  if (!fh || fh->f_refnum < 0) return false;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fh->f_refnum);
  ssize_t n = readlink(link, buffer, MAX_PATH_CHARS - 1);
  // readlink cuts a long path without notice, so a count of 2,047, the most it may write, is
  // refused as possibly cut.
  if (n <= 0 || n >= MAX_PATH_CHARS - 1) return false;
  buffer[n] = 0;
  // A descriptor with no path reads as text such as "pipe:[123]", which has no leading slash.
  return buffer[0] == '/';
}

bool file_opens(const char *name, short path) {
  t_filehandle fh = nullptr;
  if (path_opensysfile(name, path, &fh, READ_PERM) || !fh) return false;
  sysfile_close(fh);
  return true;
}

}  // namespace

short path_getlasterror(void) { return t_lasterror; }
void path_setlasterror(short err) { t_lasterror = err; }

short path_topotentialname(short path, const char *name, char *buffer, short flags) {
  if (!name || !*name || !buffer) return -1;
  // A full path is copied without touching the disk, so success here does not mean that the file
  // exists.
  if (name[0] == '/' && (path == 0 || path == path_getdefault())) {
    if (strlen(name) >= MAX_PATH_CHARS) return -1;
    strcpy(buffer, name);
    return 0;
  }
  t_filehandle fh = nullptr;
  if (path_opensysfile(name, path, &fh, READ_PERM) || !fh) return -1;
  bool ok = path_of_open_file(fh, buffer);
  sysfile_close(fh);
  return ok ? 0 : -1;
}

short path_deletefile(const char *name, short path) {
  char full[MAX_PATH_CHARS];
  if (path_topotentialname(path, name, full, 0)) return -1;
  return unlink(full) == 0 ? 0 : -1;
}

short locatefile_extended(char *name, short *path, t_atom_ulong *type, const t_atom_ulong *typelist,
                          short numtypes) {
  if (!name || !*name || !path) return 1;
  if (name[0] == '/') {
    char filename[MAX_FILENAME_CHARS];
    short folder = 0;
    // An empty file name means the path named a folder, which counts as not found.
    if (path_frompathname(name, &folder, filename, sizeof filename) || !*filename) return 1;
    if (!file_opens(filename, folder)) return 1;
    // This fits because the new name is the tail of the old one.
    strcpy(name, filename);
    *path = folder;
  } else {
    short folder = path_getdefault();
    if (!folder || !file_opens(name, folder)) return 1;
    *path = folder;
  }
  if (type) *type = 0;
  return 0;
}
