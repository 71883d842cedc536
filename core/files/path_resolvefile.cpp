// Resolving a name at a path id to the item's folder and name.
#include <string.h>

#include "core/files/locatefile.h"
#include "core/files/path.h"

short path_resolvefile(char *name, short path, short *outpath) {
  if (!name || strnlen(name, QOR_PATH_CHARS) >= QOR_PATH_CHARS) return -1;
  char full[QOR_PATH_CHARS];
  const char *parsed = name;
  if (!path_namehasseparators(name, nullptr)) {
    if (path_topathname(path, name, full)) return -1;
    parsed = full;
  }
  short folder = 0;
  char item[QOR_FILENAME_CHARS];
  if (path_frompathname(parsed, &folder, item, sizeof item)) return -1;
  strcpy(name, item);
  if (outpath) *outpath = folder;
  return 0;
}
