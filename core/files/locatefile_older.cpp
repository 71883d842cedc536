// Older searches with narrower contracts: no name as path, aliases not followed.
#include <string.h>

#include "core/runtime/console.h"
#include "core/files/filetype.h"
#include "core/files/locatefile_private.h"
#include "core/files/path.h"

namespace {

// The default list, then the search list (no aliases).
short default_then_search(char *name, short *path, t_qor_uint *type, const t_qor_uint *types, short count,
                          t_qor_uint creator) {
  // The default list comes first, so a file there hides one of the same name on the search list.
  // The final 0 makes path_findfile refuse aliases.
  t_pathlink **lists[] = {pathlist_default(), pathlist_search()};
  for (t_pathlink **list : lists)
    if (!path_searchfilelist(list, name, path, type, types, count, creator, 0)) return 0;
  return 1;
}

}  // namespace

short locatefilelist(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist, short numtypes) {
  if (!qor_locate::name_fits(name) || !path) return 1;
  return default_then_search(name, path, type, typelist, numtypes, 0);
}

short locatefiletype(char *name, short *path, t_qor_uint type, t_qor_uint creator) {
  if (!qor_locate::name_fits(name) || !path) return 1;
  // With type 0 the count is 0, and the address of type passed below then filters nothing.
  const short count = type ? 1 : 0;
  short low = 0;
  t_qor_uint found = 0;
  bool held = false;
  // The creator plays no part here; only the folder searches test it.
  if (!qor_locate::collective_filesearch(name, path, &found, &type, count, &low)) {
    if (!low) return 0;
    held = true;
  }
  if (locatefile_getcollectiveonly()) return held ? 0 : 1;
  if (!default_then_search(name, path, &found, &type, count, creator)) return 0;
  // A failed folder search leaves *path alone, so it still holds the volume of the low-priority
  // hit.
  return held ? 0 : 1;
}

short locatefile(char *name, short *path, short *binary) {
  if (!qor_locate::name_fits(name) || !path) return 1;
  t_qor_uint type = 0;
  short low = 0;
  // Accepts a hit of any type and ignores the low-priority mark, so a collective hit always comes
  // before the folders.
  if (!qor_locate::collective_filesearch(name, path, &type, nullptr, 0, &low)) {
    if (binary) *binary = type == FILETYPE_BINPATCHER;
    return 0;
  }
  if (locatefile_getcollectiveonly()) {
    error("%s: can't find in collective", name);
    return 1;
  }
  const t_qor_uint types[] = {FILETYPE_BINPATCHER, FILETYPE_TEXT};
  if (default_then_search(name, path, &type, types, 2, 0)) return 1;
  // Set to 0 for a text file; after a failed search binary is left unwritten.
  if (binary) *binary = type == FILETYPE_BINPATCHER;
  return 0;
}
