// The least of temporary copies: the copy is not yet recorded for deletion
// at shutdown (the caller deletes it), and collective entries (positive path
// ids) cannot be read yet, so copying from one fails.
#include "core/files/path_tempcopy.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "core/path.h"

short path_copytotempfile(short path, const char *name, short *newpath, char *newname) {
  static std::atomic<unsigned> s_count{0};
  if (!name || !*name || !newpath || !newname) return -1;
  char last[MAX_PATH_CHARS];
  path_lastname(name, last);
  char made[MAX_FILENAME_CHARS];
  int n = snprintf(made, sizeof made, "qor_temp_%u_%s", s_count++, last);
  if (n < 0 || (size_t)n >= sizeof made) return -1;
  short temp = path_tempfolder();
  if (!temp || path_copyfile(path, name, temp, made)) return -1;
  *newpath = temp;
  strcpy(newname, made);
  return 0;
}
