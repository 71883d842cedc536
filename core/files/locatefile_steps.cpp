// The steps of the file search: path names, one folder, a list, suffix tries.
#include <string.h>

#include "core/files/filetype.h"
#include "core/files/locatefile_private.h"
#include "core/files/path.h"
#include "core/files/xpcoll.h"

namespace qor_locate {

// Reads at most QOR_PATH_CHARS bytes, so an unterminated buffer is refused without reading past
// it: 2,047 characters fit, 2,048 do not. An empty name passes, so callers that need one must test
// for it.
bool name_fits(const char *name) { return name && strnlen(name, QOR_PATH_CHARS) < QOR_PATH_CHARS; }

short collective_filesearch(const char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                            short numtypes, short *lowpriority) {
  return xpcoll_filesearch(name, 0, path, type, typelist, numtypes, lowpriority);
}

}  // namespace qor_locate

namespace {

// The suffixes to try, type by type, unless the name already ends with a
// suffix of one of the types. False when there is nothing to try.
template <typename Fn>
bool each_suffix(const char *name, const t_qor_uint *typelist, short numtypes, Fn try_suffix) {
  // Without a type list there are no suffixes to derive, so the extended searches then find
  // nothing.
  if (!typelist || numtypes <= 0) return false;
  char own[QOR_PATH_CHARS];
  fileformat_typesuffix(name, own, typelist, numtypes);
  if (*own) return false;
  for (short i = 0; i < numtypes; i++) {
    t_symbol *suffixes[FILEFORMAT_MAX_SUFFIXES];
    long count = 0;
    fileformat_typetosuffix(typelist[i], suffixes, &count);
    // The first suffix that try_suffix accepts ends both loops, so the order of typelist is the
    // order of preference.
    for (long k = 0; k < count && k < FILEFORMAT_MAX_SUFFIXES; k++)
      if (suffixes[k] && try_suffix(suffixes[k]->s_name)) return true;
  }
  return false;
}

// The name with a suffix, in a buffer of QOR_FILENAME_CHARS; false when too long.
bool with_suffix(const char *name, const char *suffix, char *out) {
  size_t n = strlen(name), s = strlen(suffix);
  // The sum must leave room for the terminator: 508 + 3 characters fit in 512 bytes, 508 + 4 do
  // not. The second copy takes s + 1 bytes to include it.
  if (n + s >= QOR_FILENAME_CHARS) return false;
  memcpy(out, name, n);
  memcpy(out + n, suffix, s + 1);
  return true;
}

}  // namespace

// Name, path and type are written only after every test has passed. The list searches rely on
// this: they offer the same name buffer to one folder after another.
short path_findfile(char *name, short folder, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                    short numtypes, t_qor_uint creator, short aliases) {
  if (!qor_locate::name_fits(name) || !*name) return 1;
  t_fileinfo info;
  if (path_extendedfileinfo(name, folder, &info, typelist, numtypes, 1)) return 1;
  short found = folder;
  char file[QOR_PATH_CHARS];
  strcpy(file, name);
  if (info.flags & PATH_FILEINFO_ALIAS) {
    if (!aliases) return 1;
    char target[QOR_PATH_CHARS];
    strcpy(target, name);
    // Turns target into the name of the item linked to and found into its folder. The information
    // is then read again, so that the filter judges the target and not the link.
    if (path_resolvefile(target, folder, &found)) return 1;
    if (*target) {
      strcpy(file, target);
      if (path_extendedfileinfo(file, found, &info, typelist, numtypes, 1)) return 1;
    } else {
      // Here file keeps the link's own name while found is already the id of the folder linked to.
      info.type = QOR_PATH_TYPE_FOLDER;  // a link to a plain folder names the folder itself
    }
  }
  // Only a file that still has no type is looked up by its format; a folder keeps what it has.
  if (!info.type && !(info.flags & PATH_FILEINFO_FOLDER)) {
    t_qor_uint t = 0;
    if (fileformat_filetype(file, found, &t, typelist, numtypes, 1)) info.type = t;
  }
  // A creator of 0 accepts any file.
  if (creator && info.creator != creator) return 1;
  if (!typelist_included(info.type, typelist, numtypes)) return 1;
  strcpy(name, file);
  if (path) *path = found;
  if (type) *type = info.type;
  return 0;
}

short path_searchpathname(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                          short numtypes, t_qor_uint creator) {
  if (!qor_locate::name_fits(name) || !path_namehasseparators(name, nullptr)) return 1;
  short folder = 0;
  char file[QOR_PATH_CHARS];
  strcpy(file, name);
  // An empty file means that the name leads to a plain folder, which is no hit; name and *path are
  // still untouched then.
  if (path_resolvefile(file, 0, &folder) || !*file) return 1;
  char found[QOR_PATH_CHARS];
  strcpy(found, file);
  if (!path_findfile(found, folder, path, type, typelist, numtypes, creator, 1)) {
    strcpy(name, found);
    return 0;
  }
  // The item exists but is not wanted: go on with its own name.
  strcpy(name, file);
  // The path is set although the result is 1, so callers must go by the result and not by *path.
  if (path) *path = folder;
  return 1;
}

short path_searchfilelist(t_pathlink **list, char *name, short *path, t_qor_uint *type,
                          const t_qor_uint *typelist, short numtypes, t_qor_uint creator, short aliases) {
  // A null or empty list simply finds nothing.
  for (t_pathlink *l = list ? *list : nullptr; l; l = l->l_next)
    if (!path_findfile(name, l->l_id, path, type, typelist, numtypes, creator, aliases)) return 0;
  return 1;
}

short path_pathlistextendedsearch(t_pathlink **list, char *name, short *path, t_qor_uint *type,
                                  const t_qor_uint *typelist, short numtypes, short aliases) {
  if (!qor_locate::name_fits(name)) return 1;
  bool found = each_suffix(name, typelist, numtypes, [&](const char *suffix) {
    char tried[QOR_PATH_CHARS];
    if (!with_suffix(name, suffix, tried)) return false;
    // No type filter here: the suffix already comes from a requested type. All folders are tried
    // with one suffix before the next suffix, so suffix order outranks folder order.
    if (path_searchfilelist(list, tried, path, type, nullptr, 0, 0, aliases)) return false;
    strcpy(name, tried);
    return true;
  });
  return found ? 0 : 1;
}

short path_xpcollextendedsearch(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                                short numtypes, short *lowpriority) {
  if (!qor_locate::name_fits(name)) return 1;
  bool found = each_suffix(name, typelist, numtypes, [&](const char *suffix) {
    char tried[QOR_PATH_CHARS];
    if (!with_suffix(name, suffix, tried)) return false;
    // Unlike in the list search, the type filter still applies. The first hit ends the tries even
    // when it is marked low priority; weighing that mark is left to the caller.
    if (qor_locate::collective_filesearch(tried, path, type, typelist, numtypes, lowpriority)) return false;
    strcpy(name, tried);
    return true;
  });
  return found ? 0 : 1;
}
