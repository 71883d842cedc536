// Relative paths between folders, and finding a file below a folder.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "projects/project.h"

namespace {

// Empty components vanish: "/a//b/" gives "a" and "b", the same as "a/b".
std::vector<std::string> split(const char *text) {
  std::vector<std::string> parts;
  std::string cur;
  for (const char *c = text; *c; c++) {
    if (*c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += *c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

// base counts as a folder: from "/a/b/c" to "/a/d/e.txt" one component is shared, two are climbed,
// and the result is "../../d/e.txt". out needs room for QOR_PATH_CHARS and comes back empty for
// null input, equal paths or an overlong result. Components are compared with case.
void path_torelativepath(const char *base, const char *target, char *out) {
  if (!out) return;
  out[0] = 0;
  if (!base || !target) return;
  char b[QOR_PATH_CHARS] = "", t[QOR_PATH_CHARS] = "";
  if (path_nameconform(base, b, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT)) snprintf(b, sizeof b, "%s", base);
  if (path_nameconform(target, t, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT)) snprintf(t, sizeof t, "%s", target);
  std::vector<std::string> bp = split(b), tp = split(t);
  size_t common = 0;
  while (common < bp.size() && common < tp.size() && bp[common] == tp[common]) common++;
  if (common == bp.size() && common == tp.size()) return;
  std::string rel;
  for (size_t i = common; i < bp.size(); i++) rel += "../";
  for (size_t i = common; i < tp.size(); i++) {
    rel += tp[i];
    if (i + 1 < tp.size()) rel += "/";
  }
  if (rel.size() >= QOR_PATH_CHARS) return;
  memcpy(out, rel.c_str(), rel.size() + 1);
}

// Returns 0 with the folder in outpath and the last component in name, which needs
// QOR_FILENAME_CHARS. From "/p/q", "../x/y/../z.txt" climbs to "/p", undoes "y" and gives
// "/p/x/z.txt".
short path_fromrelativepath(short path, const char *relative, char *name, short *outpath) {
  if (name) name[0] = 0;
  if (outpath) *outpath = 0;
  if (!relative || !name || !outpath || !path) return -1;
  // Normalised component by component: ".." anywhere undoes the name before
  // it, and climbs one folder only when nothing is left to undo.
  short folder = path;
  std::vector<std::string> below;
  for (const std::string &part : split(relative)) {
    if (part == ".") continue;
    if (part != "..") {
      below.push_back(part);
    } else if (!below.empty()) {
      below.pop_back();
    } else {
      char leaf[QOR_FILENAME_CHARS];
      short parent = 0;
      // Climbing past the topmost folder is an error.
      if (path_getname(folder, leaf, &parent) || !parent) return -1;
      folder = parent;
    }
  }
  char full[QOR_PATH_CHARS];
  if (path_topathname(folder, "", full)) return -1;
  std::string whole = full;
  for (const std::string &p : below) whole += "/" + p;
  if (whole.size() >= QOR_PATH_CHARS) return -1;
  return path_frompathname(whole.c_str(), outpath, name, QOR_FILENAME_CHARS);
}

// Tries the folder itself first, then its subfolders depth first; the first match wins, and 0
// means found. One folder handle stays open per level while it descends.
short path_resolvefile_recursive(const char *name, short path, short *outpath) {
  if (!path || !name || !outpath) return -1;
  char buf[QOR_PATH_CHARS];
  snprintf(buf, sizeof buf, "%s", name);
  short err = path_resolvefile(buf, path, outpath);
  if (!err) return 0;
  t_pathfolder *f = path_openfolder(path);
  if (!f) return err;
  char entry[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, entry, 0)) {
    // Version control data and "_DeletedItems" are skipped, so a file there can't pass for the
    // project's own.
    if (type != QOR_PATH_TYPE_FOLDER || !strcmp(entry, ".git") || !strcmp(entry, ".svn") ||
        !strcmp(entry, "_DeletedItems"))
      continue;
    short sub = 0;
    if (path_getpath(path, entry, &sub) || !sub) continue;
    err = path_resolvefile_recursive(name, sub, outpath);
    // Leaves the loop instead of returning, so that the folder is closed on success too.
    if (!err) break;
  }
  path_closefolder(f);
  return err;
}
