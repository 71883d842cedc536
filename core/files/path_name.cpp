// Path names to path ids and back, and the helpers that split and join names.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "core/files/path_private.h"
#include "core/objects/symbol.h"

namespace {

using qor_path::is_sep;

// "/a/b" gives "/a". "/a" gives "/", because cutting at index 0 would leave an empty string.
std::string parent_of(const std::string &native) {
  size_t slash = native.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : native.substr(0, slash);
}

// Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string base_of(const std::string &native) { return native.substr(native.rfind('/') + 1); }

// A name of any kind and style as a native path.
bool to_native(const char *name, std::string &out) {
  char native[QOR_PATH_CHARS];
  if (!name || !*name || path_nameconform(name, native, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_PATH) || !*native) return false;
  // Trailing slashes come off next, so that "/a/b/" has the base name "b" and not an empty one,
  // and so that lstat sees a link itself. The root "/" is kept.
  out = native;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return true;
}

// The absolute slash-style name of a native path.
bool to_absolute(const std::string &native, char *out) {
  return native.size() < QOR_PATH_CHARS && !path_nameconform(native.c_str(), out, QOR_PATH_STYLE_QOR, QOR_PATH_TYPE_ABSOLUTE);
}

}  // namespace

namespace qor_path {

// A plain item need not exist: only its folder is looked up, and callers that need the item itself
// test it with stat or lstat.
bool native_item(const char *name, short path, bool allow_pathname, bool allow_empty, std::string &out) {
  // strnlen stops at the limit, so an overlong name is refused without being read to its end.
  if (!name || strnlen(name, QOR_PATH_CHARS) >= QOR_PATH_CHARS) return false;
  if (path > 0) return false;  // collectives do not exist yet
  if (!*name) return allow_empty && native_folder(path, out);
  if (path_namehasseparators(name, nullptr)) {
    if (!allow_pathname) return false;
    // A name with separators carries its own folder, so path plays no part here. That is why
    // callers set allow_pathname only for path 0 or the default path.
    short folder = 0;
    char file[QOR_FILENAME_CHARS];
    if (path_frompotentialpathname(name, &folder, file, sizeof file) || !native_folder(folder, out)) return false;
    // file is empty when the name is itself a folder. The root already ends in a slash, so none is
    // added there: "/" and "a" give "/a", not "//a".
    if (*file) out += (out == "/" ? "" : "/") + std::string(file);
    return true;
  }
  // "." and ".." hold no separator but would still name another item than one inside the folder.
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strlen(name) >= QOR_FILENAME_CHARS) return false;
  if (!native_folder(path, out)) return false;
  out += (out == "/" ? "" : "/") + std::string(name);
  return out.size() < QOR_PATH_CHARS;
}

}  // namespace qor_path

// The absolute slash-style name ("Volume:/..."); callers that hand it to the
// C library conform it to the native style.
short path_topotentialname(short path, const char *name, char *buffer, short check) {
  // native keeps the C library's form of the folder while folder is conformed to the slash style;
  // both are needed below.
  std::string native;
  if (!buffer || !qor_path::native_folder(path, native)) return -1;
  char folder[QOR_PATH_CHARS], joined[QOR_PATH_CHARS];
  if (native.size() >= sizeof folder) return -1;
  strcpy(folder, native.c_str());
  if (path_nameconform(folder, folder, QOR_PATH_STYLE_QOR, QOR_PATH_TYPE_ABSOLUTE)) return -1;
  // An empty name asks for the folder itself.
  if (!name || !*name) return qor_path::copy_bounded(buffer, QOR_PATH_CHARS, folder) ? 0 : -1;
  // The test joins the name to the native folder, because lstat cannot use the conformed one. A
  // link with a missing target counts as existing.
  if (check) {
    struct stat st;
    if (path_concat(joined, native.c_str(), name, '/') || lstat(joined, &st)) return -1;
  }
  if (path_concat(joined, folder, name, '/') || path_nameconform(joined, joined, QOR_PATH_STYLE_QOR, QOR_PATH_TYPE_ABSOLUTE))
    return -1;
  // The result is built in joined and copied last, so buffer may be the same memory as name.
  return qor_path::copy_bounded(buffer, QOR_PATH_CHARS, joined) ? 0 : -1;
}

short path_topathname(short path, const char *name, char *buffer) { return path_topotentialname(path, name, buffer, 1); }

// Splits an existing item into a canonical folder and a name within it. A plain folder gives
// itself and an empty name; a file or package gives its parent and its own name.
short pathobject_parse(const char *name, t_pathobject *folder, char *filename, size_t size, long flags) {
  std::string native;
  struct stat st;
  if (!folder || !to_native(name, native) || lstat(native.c_str(), &st)) return -1;
  std::string dir, file;
  // With bit 0 of flags set, a link is kept as the item. Otherwise realpath below follows it, and
  // a link with no target fails.
  if (S_ISLNK(st.st_mode) && (flags & 1)) {
    dir = parent_of(native);
    file = base_of(native);
  } else {
    char canonical[PATH_MAX];
    if (!realpath(native.c_str(), canonical)) return -1;
    std::string item = canonical;
    struct stat target;
    if (stat(canonical, &target)) return -1;
    // "/a/sub" gives the folder "/a/sub" and an empty name, while the package "/a/foo.qvo" gives
    // "/a" and "foo.qvo".
    if (S_ISDIR(target.st_mode) && !qor_path::is_package(item)) {
      dir = item;
    } else {
      dir = parent_of(item);
      file = base_of(item);
    }
  }
  char canonical[PATH_MAX];
  // In the link branch the parent has not been resolved yet and may itself pass through links.
  if (!realpath(dir.c_str(), canonical)) return -1;
  if (filename && !qor_path::copy_bounded(filename, size, file)) return -1;
  // A caller that passes no name buffer can accept only a plain folder, so the name of a file is
  // not dropped silently.
  if (!filename && !file.empty()) return -1;
  t_pathobject p = {};
  if (!qor_path::copy_bounded(p.p_ref.p_native, sizeof p.p_ref.p_native, canonical)) return -1;
  *folder = p;
  return 0;
}

short path_frompathname(const char *name, short *path, char *filename, size_t size) {
  t_pathobject p;
  // Flags of 0 mean that a link is followed to its target.
  if (!path || pathobject_parse(name, &p, filename, size, 0)) return -1;
  short id = pathobject_genpath_dir(&p);
  if (!id) return -1;
  *path = id;
  return 0;
}

// Tries the name as an existing item first. Failing that, only the last part may be missing: for
// "/a/new.txt" the folder "/a" must exist, and "new.txt" is handed back.
short path_frompotentialpathname(const char *name, short *path, char *filename, size_t size) {
  if (!path_frompathname(name, path, filename, size)) return 0;
  if (!name || !path || strnlen(name, QOR_PATH_CHARS) >= QOR_PATH_CHARS) return -1;
  char folder[QOR_PATH_CHARS], last[QOR_PATH_CHARS], rest[QOR_FILENAME_CHARS];
  path_splitnames(name, folder, last);
  short id = 0;
  // path_splitnames leaves last empty when there is no inner separator, so a bare "new.txt" fails.
  // A non-empty rest means that the folder part is a file or package.
  if (!*last || path_frompathname(folder, &id, rest, sizeof rest) || *rest) return -1;
  // last can hold far more than the caller's buffer, so its length is tested before the copy.
  if (filename && strlen(last) >= size) return -1;
  if (filename) strcpy(filename, last);
  *path = id;
  return 0;
}

short fileref_frompath(t_fileref *ref, short path, const char *name) {
  std::string native;
  struct stat st;
  // Path names are accepted only with path 0 or the default path, and an empty name stands for the
  // folder itself. lstat lets a link with a missing target through.
  if (!ref || !qor_path::native_item(name, path, path == 0 || path == path_getdefault(), true, native) ||
      lstat(native.c_str(), &st))
    return -1;
  t_fileref f = {};
  if (!qor_path::copy_bounded(f.f_ref.p_native, sizeof f.f_ref.p_native, native)) return -1;
  struct stat target;
  // stat follows links, so a link to a folder is marked as a folder, and one with a missing target
  // is not.
  bool dir = stat(native.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  bool package = dir && qor_path::is_package(native);
  f.f_flags = dir ? FILEREF_FOLDER : 0;
  // 1 marks a package and 2 anything else, so 0 does not occur in a filled record.
  f.f_package = package ? 1 : 2;
  if (dir) {
    f.f_type = QOR_PATH_TYPE_FOLDER;
    f.f_flags |= FILEREF_TYPE_KNOWN;
  }
  char last[QOR_PATH_CHARS];
  // An empty name has no last part, so the name is then taken from the folder's native path.
  path_lastname(name && *name ? name : native.c_str(), last);
  f.f_name = gensym(last);
  *ref = f;
  return 0;
}

short fileref_fromstring(t_fileref *ref, const char *name) { return fileref_frompath(ref, 0, name); }

short path_exists(short path, const char *name) {
  t_fileref f;
  // Follows the rules of fileref_frompath, so a link with a missing target exists.
  return fileref_frompath(&f, path, name) == 0 ? 1 : 0;
}

short fileref_tostring(const t_fileref *ref, char *name) {
  if (!ref || !name) return -1;
  return to_absolute(ref->f_ref.p_native, name) ? 0 : -1;
}

short pathobject_tostring(const t_pathobject *p, char *name) {
  if (!p || !name) return -1;
  return to_absolute(p->p_ref.p_native, name) ? 0 : -1;
}

short pathobject_fromstring(t_pathobject *p, const char *name) {
  char file[QOR_FILENAME_CHARS];
  t_pathobject found;
  // A non-empty file means that the name led to a file or package, which a folder object cannot
  // hold. file is read only after a successful parse.
  if (!p || pathobject_parse(name, &found, file, sizeof file, 0) || *file) return -1;
  *p = found;
  return 0;
}

void path_splitnames(const char *name, char *folder, char *last) {
  if (folder) *folder = 0;
  if (last) *last = 0;
  if (!name || !folder || !last) return;
  size_t len = strnlen(name, QOR_PATH_CHARS);
  if (len >= QOR_PATH_CHARS) return;
  // Starting before the last character keeps a trailing separator from being the split point:
  // "/a/b/" gives "/a" and "b". The signed index lets an empty name start at -2 and skip the scan.
  long i = (long)len - 2;
  while (i >= 0 && !is_sep(name[i])) i--;
  if (i < 0) {
    // With no inner separator the whole name goes to folder and last stays empty: "a/" gives "a".
    size_t keep = len && is_sep(name[len - 1]) ? len - 1 : len;
    memcpy(folder, name, keep);
    folder[keep] = 0;
    return;
  }
  memcpy(folder, name, i);
  folder[i] = 0;
  size_t n = len - i - 1;
  if (n && is_sep(name[len - 1])) n--;
  memcpy(last, name + i + 1, n);
  last[n] = 0;
}

void path_namefrompathname(const char *name, char *last) {
  if (!last) return;
  *last = 0;
  if (!name) return;
  size_t len = strnlen(name, QOR_PATH_CHARS);
  if (len >= QOR_PATH_CHARS) return;
  const char *from = name;
  for (long i = (long)len - 1; i >= 1; i--) {
    if (is_sep(name[i])) {
      from = name + i + 1;
      break;
    }
  }
  memmove(last, from, strlen(from) + 1);
}

void path_lastname(const char *name, char *last) {
  if (!last) return;
  *last = 0;
  if (!name) return;
  char copy[QOR_PATH_CHARS];
  size_t len = strnlen(name, QOR_PATH_CHARS);
  if (len >= QOR_PATH_CHARS) return;
  memcpy(copy, name, len + 1);
  // path_namefrompathname gives an empty name after a trailing separator, so one is removed first:
  // "a/b/" gives "b". A lone "/" is kept.
  if (len > 1 && is_sep(copy[len - 1])) copy[len - 1] = 0;
  path_namefrompathname(copy, last);
}

short path_concat(char *out, const char *folder, const char *file, char sep) {
  if (!out || !folder || !file) return -1;
  // The result is complete before out is written, so out may be the buffer of folder or file.
  std::string joined = folder;
  if (joined.empty() || !is_sep(joined.back())) joined += sep;
  joined += file;
  if (joined.size() >= QOR_PATH_CHARS) return -1;
  memmove(out, joined.c_str(), joined.size() + 1);
  return 0;
}

short path_finalseparator(char *name, long style) {
  if (!name) return -1;
  size_t len = strnlen(name, QOR_PATH_CHARS);
  // Any separator at the end will do, whatever style was asked for.
  if (len && is_sep(name[len - 1])) return 0;
  // Both the separator and the NUL must still fit.
  if (len + 1 >= QOR_PATH_CHARS) return -1;
  name[len] = style == QOR_PATH_STYLE_COLON ? ':' : style == QOR_PATH_STYLE_BACKSLASH ? '\\' : '/';
  name[len + 1] = 0;
  return 0;
}

short path_tourl(const char *name, char *url) {
  if (!name || !url) return -1;
  *url = 0;
  std::string file(name, strnlen(name, QOR_PATH_CHARS)), tail;
  size_t cut = file.find('#');
  if (cut == std::string::npos) cut = file.find('?');
  // The tail is set aside because the lookup needs the file name alone: "doc.html#part" is
  // searched as "doc.html".
  if (cut != std::string::npos) {
    tail = file.substr(cut);
    file.erase(cut);
  }
  char found[QOR_PATH_CHARS], full[QOR_PATH_CHARS], absolute[QOR_PATH_CHARS];
  if (file.size() >= QOR_PATH_CHARS) return -1;
  strcpy(found, file.c_str());
  short path = 0;
  t_qor_uint type = 0;
  // The steps depend on each other: the search gives a folder id, path_topathname joins it to the
  // name and checks that the item exists, and the last conversion reuses full for the form the URL
  // needs.
  if (locatefile_extended(found, &path, &type, nullptr, 0) || path_topathname(path, found, full) ||
      !to_absolute(full, absolute) || path_nameconform(absolute, full, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT))
    return -1;
  std::string out = "file://";
  out.reserve(out.size() + strlen(full) + tail.size() + 16);
  for (const char *s = full; *s; s++) {
    // "/a b" becomes "/a%20b". The tail is added after this loop and so stays as it was given.
    if (*s == ' ') out.append("%20", 3);
    else out.push_back(*s);
  }
  out += tail;
  // Each space grows by two characters, so a path that fitted before can be too long as a URL.
  return qor_path::copy_bounded(url, QOR_PATH_CHARS, out) ? 0 : -1;
}
