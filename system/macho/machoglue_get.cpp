// Finding the framework in the application's Frameworks folder or the system
// folder, and loading its executable from there by absolute path.
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/macho/machoglue_bind.h"

struct machoglue_bundle {
  char folder[PATH_MAX];      // the Frameworks folder it was found in
  char executable[PATH_MAX];  // folder/NAME.framework/Versions/A/NAME
  void *handle;
};

namespace {

char s_private_folder[PATH_MAX];
char s_system_folder[PATH_MAX];
bool s_private_set = false;
bool s_system_set = false;

bool copy(char *to, size_t size, const char *from) {
  size_t n = strlen(from);
  if (n >= size) return false;
  memcpy(to, from, n + 1);
  return true;
}

// "../Frameworks" seen from the folder of the running executable.
bool default_private_folder(char *folder) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  exe[n] = 0;
  char *slash = strrchr(exe, '/');
  if (!slash) return false;
  *slash = 0;
  char joined[PATH_MAX];
  if ((size_t)snprintf(joined, sizeof joined, "%s/../Frameworks", exe) >= sizeof joined) return false;
  return realpath(joined, folder) != nullptr;
}

bool private_folder(char *folder) {
  if (s_private_set) return copy(folder, PATH_MAX, s_private_folder);
  return default_private_folder(folder);
}

const char *system_folder(void) { return s_system_set ? s_system_folder : MACHOGLUE_SYSTEM_FOLDER; }

// The bundle in `folder` when it holds the executable as a file.
t_machoglue_bundle *bundle_in(const char *folder, const char *name, const char *exec_name) {
  if (folder[0] != '/') return nullptr;
  char path[PATH_MAX];
  size_t n = (size_t)snprintf(path, sizeof path, "%s/%s/" MACHOGLUE_EXECUTABLE_FOLDER "/%s", folder, name, exec_name);
  struct stat st;
  if (n >= sizeof path || stat(path, &st) || !S_ISREG(st.st_mode)) return nullptr;
  auto *b = (t_machoglue_bundle *)calloc(1, sizeof(t_machoglue_bundle));
  if (!b) return nullptr;
  copy(b->folder, sizeof b->folder, folder);
  copy(b->executable, sizeof b->executable, path);
  return b;
}

// Null when `path` is owned by root or the running user and nobody else may
// write to it; else why not.
const char *unsafe(const char *path) {
  struct stat st;
  if (stat(path, &st)) return "cannot be examined";
  if (st.st_uid != 0 && st.st_uid != geteuid()) return "owned by neither root nor the running user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by others than its owner";
  return nullptr;
}

// The Frameworks folder, each folder below it and the executable itself.
bool safe(const t_machoglue_bundle *b) {
  char path[PATH_MAX];
  copy(path, sizeof path, b->executable);
  const size_t top = strlen(b->folder);
  for (;;) {
    if (const char *why = unsafe(path)) {
      fprintf(stderr, "QorAPI: refusing %s: %s is %s\n", b->executable, path, why);
      return false;
    }
    char *slash = strrchr(path, '/');
    if (strlen(path) <= top || !slash) return true;
    *slash = 0;
  }
}

}  // namespace

t_machoglue_bundle *machoglue_get(const char *name) {
  if (!name || !*name || strchr(name, '/')) return nullptr;
  char exec_name[NAME_MAX + 1];
  if (!copy(exec_name, sizeof exec_name, name)) return nullptr;
  if (char *dot = strrchr(exec_name, '.')) *dot = 0;
  char folder[PATH_MAX];
  if (private_folder(folder))
    if (t_machoglue_bundle *b = bundle_in(folder, name, exec_name)) return b;
  return bundle_in(system_folder(), name, exec_name);
}

void machoglue_release(t_machoglue_bundle *b) {
  if (!b) return;
  if (b->handle) dlclose(b->handle);
  free(b);
}

const char *machoglue_executablepath(const t_machoglue_bundle *b) { return b ? b->executable : nullptr; }

int machoglue_load(t_machoglue_bundle *b) {
  if (!b) return 0;
  if (!b->handle && safe(b)) b->handle = dlopen(b->executable, RTLD_NOW | RTLD_LOCAL);
  return b->handle != nullptr;
}

void *machoglue_handle(const t_machoglue_bundle *b) { return b ? b->handle : nullptr; }

const char *machoglue_systemfolder(void) { return system_folder(); }

void machoglue_setfolders(const char *private_folder, const char *system_folder) {
  s_private_set = private_folder && copy(s_private_folder, sizeof s_private_folder, private_folder);
  s_system_set = system_folder && copy(s_system_folder, sizeof s_system_folder, system_folder);
}
