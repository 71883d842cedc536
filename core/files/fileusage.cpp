// File usage declarations appended to a dependency scanner's message list.
#include "core/files/fileusage.h"

#include <string.h>

#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/binbuf.h"
#include "core/objects/symbol.h"
#include "core/runtime/strutil.h"

// Appends "#CX" messages that declare needed files and folders to a message list. Each public
// function ignores a null list or name and otherwise adds one message, its format string giving
// the atoms in order, s for a symbol and l for an integer. fileusage_addfile and
// fileusage_addfiletype first let prepare settle the name and path id; the others pass the name on
// as given.
#define FILEUSAGE_NAME_CHARS 512

namespace {

t_symbol *cx() {
  static t_symbol *const s = gensym("#CX");
  return s;
}

// The name and path id to declare: the last component for a known folder,
// else the folder where the search path finds the name.
void prepare(const char *name, short *path, char *out) {
  // A known folder makes leading folders in the name needless: "dir/a.pat" is declared as "a.pat"
  // and the path id stays.
  if (*path) {
    char last[QOR_PATH_CHARS] = "";
    path_lastname(name, last);
    strncpy_zero(out, last, FILEUSAGE_NAME_CHARS);
    return;
  }
  strncpy_zero(out, name, FILEUSAGE_NAME_CHARS);
  char search[QOR_PATH_CHARS];
  // The search gets its own copy, so whatever it does to its buffer cannot change the declared
  // name.
  strncpy_zero(search, out, sizeof search);
  short found = 0;
  t_qor_uint type = 0;
  // Zero means found. Otherwise the path id stays 0 and the file is still declared.
  if (!locatefile_extended(search, &found, &type, nullptr, 0)) *path = found;
}

}  // namespace

void fileusage_addfile(void *list, t_qor_int flags, const char *name, short path) {
  if (!list || !name) return;
  char prepared[FILEUSAGE_NAME_CHARS];
  // prepare changes the local copy of path, which is then the id written into the message.
  prepare(name, &path, prepared);
  binbuf_vinsert((t_binbuf *)list, "sslsl", cx(), gensym("addfile"), flags, gensym(prepared), (t_qor_int)path);
}

void fileusage_addfiletype(void *list, t_qor_int flags, const char *name, short path, t_qor_uint type) {
  if (!list || !name) return;
  char prepared[FILEUSAGE_NAME_CHARS];
  prepare(name, &path, prepared);
  t_symbol *typesym = nullptr;
  fileformat_filetypetosym(type, &typesym);
  // The empty symbol stands in for a missing type symbol, so the message keeps its six atoms.
  binbuf_vinsert((t_binbuf *)list, "sslsls", cx(), gensym("addfiletype"), flags, gensym(prepared),
                 (t_qor_int)path, typesym ? typesym : gensym(""));
}

void fileusage_addfilename(void *list, t_qor_int flags, const char *name) {
  if (list && name) binbuf_vinsert((t_binbuf *)list, "ssls", cx(), gensym("addfilename"), flags, gensym(name));
}

void fileusage_addpathname(void *list, t_qor_int flags, const char *name) {
  if (list && name) binbuf_vinsert((t_binbuf *)list, "ssls", cx(), gensym("addpathname"), flags, gensym(name));
}

// The flag follows the name here, while the file messages put their flags before it.
void fileusage_copyfolder(void *list, const char *name, t_qor_int flag) {
  if (list && name) binbuf_vinsert((t_binbuf *)list, "sssl", cx(), gensym("copyfolder"), gensym(name), flag);
}

void fileusage_makefolder(void *list, const char *name) {
  if (list && name) binbuf_vinsert((t_binbuf *)list, "sss", cx(), gensym("makefolder"), gensym(name));
}
