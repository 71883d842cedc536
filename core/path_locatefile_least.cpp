// Finding a file: a full path name, or a name in the default folder.
#include "core/path_locatefile_least.h"

#include <string.h>

#include "core/path.h"

// Splits a name with separators into folder and file, or pairs a plain one with the default
// folder, then tests the result by opening it for reading.
short locatefile_extended(char *name, short *path, t_atom_ulong *type, const t_atom_ulong *, short) {
  if (!name || !*name || !path) return 1;
  short folder = 0;
  char filename[MAX_FILENAME_CHARS];
  if (path_namehasseparators(name, nullptr)) {
    if (path_frompathname(name, &folder, filename, sizeof filename) || !*filename) return 1;
  } else {
    folder = path_getdefault();
    if (strlen(name) >= sizeof filename) return 1;
    strcpy(filename, name);
  }
  t_filehandle fh = nullptr;
  if (!folder || path_opensysfile(filename, folder, &fh, READ_PERM) || !fh) return 1;
  sysfile_close(fh);
  // The caller's variables are written only from here on, so a failed search leaves them
  // unchanged.
  strcpy(name, filename);
  *path = folder;
  if (type) *type = 0;
  return 0;
}
