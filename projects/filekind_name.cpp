// The kind of a file on disk: its type and matching suffix through the
// mapping table, then a sub-kind when one of its nearest folders is named
// as a child kind's folder.
#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/objects/linklist.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "projects/filekind.h"
#include "projects/filekind_private.h"

namespace {

// Sub-kinds are recognised by this many folder names, nearest first.
constexpr size_t kFolderDepth = 4;

std::vector<std::string> nearest_folders(short path) {
  std::vector<std::string> names;
  char full[QOR_PATH_CHARS];
  // -1 names a real folder in this path table: only a folder that cannot be
  // named is passed over.
  if (path_topathname(path, "", full)) return names;
  std::string rest = full;
  while (names.size() < kFolderDepth) {
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    size_t slash = rest.rfind('/');
    if (slash == std::string::npos) break;
    names.push_back(rest.substr(slash + 1));
    rest.erase(slash);
  }
  return names;
}

t_filekind *child_for(t_filekind *kind, short path) {
  if (!linklist_getsize(kind->children)) return kind;
  for (const std::string &folder : nearest_folders(path))
    for (t_qor_int i = 0; i < linklist_getsize(kind->children); i++) {
      auto *child = (t_filekind *)linklist_getindex(kind->children, i);
      if (child && child->definedfoldername->s_name[0] && folder == child->definedfoldername->s_name) return child;
    }
  return kind;
}

}  // namespace

short filekind_getname(const char *name, short path, t_symbol **kind) {
  if (!kind) return -1;
  *kind = gensym("file");
  if (!name) return -1;
  t_qor_uint type = 0;
  t_symbol *typesym = gensym("");
  if (fileformat_filetype(name, path, &type, nullptr, 0, 1) && type) fileformat_filetypetosym(type, &typesym);
  char suffix[QOR_PATH_CHARS] = "";
  if (type) fileformat_typesuffix(name, suffix, &type, 1);
  if (!suffix[0]) fileformat_suffix(name, suffix);
  for (char *p = suffix; *p; ++p) *p = (char)tolower((unsigned char)*p);
  t_filekind *found = qor_filekind::lookup_pair(gensym(suffix), typesym);
  if (!found) {
    *kind = gensym(path_namesfolder(path, name, 0) ? "folder" : "file");
    return -1;
  }
  *kind = child_for(found, path)->name;
  return 0;
}
