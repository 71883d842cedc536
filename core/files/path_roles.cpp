// Folders known by role, the default path and start-up of the path system.
// The application "bundle" is the executable; its folder is the application
// path, which also serves as contents and resources folder.
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "core/files/locatefile.h"
#include "core/files/path_private.h"
#include "core/files/pathlist.h"
#include "core/files/files_hooks.h"
#include "core/objects/symbol.h"

namespace {

std::once_flag s_app_once;
std::string s_app_folder;  // written once under s_app_once

using qor_path::is_dir;

const std::string &app_folder() {
  std::call_once(s_app_once, [] {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = 0;
    std::string path(exe);
    size_t slash = path.rfind('/');
    s_app_folder = slash == 0 ? "/" : path.substr(0, slash);
  });
  return s_app_folder;
}

std::string home_folder() {
  const char *home = getenv("HOME");
  if (home && *home) return home;
  struct passwd pw, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found) return found->pw_dir;
  return {};
}

short id_if_folder(const std::string &native) { return is_dir(native) ? qor_path::id_for_native_folder(native) : 0; }

// True when the default list is the one node a non-recursive build of path
// makes, so building it again would give the same list.
bool default_is_single(short path) {
  const t_pathlink *head = *pathlist_default();
  return head && !head->l_next && head->l_id == path && head->l_root == path && !head->l_parent &&
         !head->l_recursive && !head->l_mark;
}

}  // namespace

bool qor_path::is_package(const std::string &native) {
  static const char kSuffix[] = ".qvo";
  size_t n = native.size(), k = sizeof kSuffix - 1;
  return n > k && native.compare(n - k, k, kSuffix) == 0 && is_dir(native);
}

void path_getappfileref(void) { app_folder(); }

short path_getapppath(void) { return id_if_folder(app_folder()); }
short path_contentspath(void) { return path_getapppath(); }

short path_getsupportpath(void) {
  short support = id_if_folder(app_folder() + "/Karvo '93");
  return support ? support : path_getapppath();
}

short path_getappresourcespath(short *path) {
  short id = path_getapppath();
  if (!path || !id) return -1;
  *path = id;
  return 0;
}

short path_desktopfolder(void) {
  std::string home = home_folder();
  return home.empty() ? 0 : id_if_folder(home + "/Desktop");
}

short path_userfolder(void) { return id_if_folder(home_folder()); }

short path_tempfolder(void) {
  const char *tmp = getenv("TMPDIR");
  short id = tmp && *tmp ? id_if_folder(tmp) : 0;
  return id ? id : id_if_folder("/tmp");
}

short path_getdefault(void) {
  t_pathlink *head = *pathlist_default();
  return head ? head->l_id : 0;
}

void path_setdefault(short path, short recursive) {
  // Either way the list stays as it is: it already is that folder alone, or
  // the id names no folder.
  if (!recursive && default_is_single(path)) return;
  if (path >= 0 || !path_indexlookup(path)) return;
  path_freelist(pathlist_default());
  path_build(pathlist_default(), path, recursive);
}

void path_restoredefault(short path) { path_setdefault(path, 0); }

void path_init(void) {
  path_getappfileref();
  if (qor_fileshooks()->sync_initclass) qor_fileshooks()->sync_initclass();
  gensym("addpath");
  gensym("removepath");
  gensym("<none>");
  gensym("##temppath##")->s_thing = reinterpret_cast<t_object *>(&path_tempfolder);
  path_setexistingfile(nullptr, 0);
  path_setdefault(path_getapppath(), 0);
  // Single-play mode is not detected yet: the application always runs as itself.
  pathlist_buildstartup(0);
  pathlist_publish();
  gensym("__locatefile_extended_flags__")->s_thing = reinterpret_cast<t_object *>(&locatefile_extended_flags);
}
