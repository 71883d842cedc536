// Folders found by name on the search list, and the lists made at start-up.
#include <string.h>

#include "core/runtime/console.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"

namespace {

// Finds folders of the search list by their last name, compared with letter case, and fills the
// search and support lists at start-up. The lookups take the first match in list order and see
// only what has been listed, so the order in which pathlist_buildstartup adds folders decides
// which of two equal names wins. path_sysnameinpath narrows this by trying the application and
// support folders before the whole list.
bool last_name_is(short id, const char *name) {
  char last[QOR_FILENAME_CHARS];
  short parent = 0;
  return !path_getname(id, last, &parent) && !strcmp(last, name);
}

}  // namespace

short nameinpath(const char *name, short *path) {
  if (!name || !path) return -1;
  for (t_pathlink *l = *pathlist_search(); l; l = l->l_next)
    if (last_name_is(l->l_id, name)) {
      *path = l->l_id;
      return 0;
    }
  return -1;
}

short path_nameinpath(const char *name, short root, short *path) {
  if (!name || !path || !root) return -1;
  // Matches the root itself and its direct subfolders only: with 7 under root 5 and 9 under 7, 9
  // is not considered.
  for (t_pathlink *l = *pathlist_search(); l; l = l->l_next)
    if ((l->l_id == root || l->l_parent == root) && last_name_is(l->l_id, name)) {
      *path = l->l_id;
      return 0;
    }
  return -1;
}

short path_sysnameinpath(const char *name, short *path) {
  if (!name || !path) return -1;
  if (!path_nameinpath(name, path_getapppath(), path)) return 0;
  short support = 0;
  short contents = path_contentspath();
  if (contents && !path_getpath(contents, "support", &support) && !path_nameinpath(name, support, path)) return 0;
  short own = path_getsupportpath();
  if (own && !path_nameinpath(name, own, path)) return 0;
  return nameinpath(name, path);
}

void path_printnamed(const char *name) {
  short id = 0;
  char full[QOR_PATH_CHARS];
  if (!path_sysnameinpath(name, &id) && !path_topathname(id, "", full))
    post(" %s", full);
  else
    post(" <no named path>");
}

void pathlist_buildstartup(short singleplay) {
  if (!singleplay) {
    if (short support = path_getsupportpath()) {
      path_addtoskiplist("images");
      path_addtoskiplist("translations");
      path_enableskiplist(1);
      // Built before the application folder: if it lies inside that folder, the later build finds
      // it listed and does not enter it, so the skipped names stay out.
      path_build(pathlist_search(), support, 1);
      path_enableskiplist(0);
    }
  }
  short app = path_getapppath();
  if (!app || path_isroot(app)) return;
  path_build(pathlist_search(), app, singleplay ? 0 : 1);
  if (singleplay) {
    short contents = path_contentspath(), support = 0;
    // Outside a bundle the contents folder is the application's "support" folder.
    if (contents == app && path_getpath(app, "support", &support)) support = 0;
    short own = contents == app ? support : contents;
    if (own) {
      path_build(pathlist_search(), own, 1);
      path_build(pathlist_support(), own, 1);
    }
  }
}
