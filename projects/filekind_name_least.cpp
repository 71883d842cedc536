// Kinds from the file name and type only; file kinds defined by the user's
// preferences are not read yet.
#include "projects/filekind_name.h"

#include <string.h>
#include <strings.h>

#include "core/filetype.h"
#include "core/path.h"
#include "core/symbol.h"
#include "projects/filekind.h"

short filekind_getname(const char *name, short path, t_symbol **kind) {
  if (!name || !kind) return -1;
  static const char kRef[] = ".qorref.xml";
  const size_t n = strlen(name), r = sizeof kRef - 1;
  if (n > r && !strcasecmp(name + n - r, kRef)) {
    *kind = gensym("reffile");
    return 0;
  }
  if (path_namesfolder(path, name, 1)) {
    *kind = gensym("folder");
    return 0;
  }
  char suffix[QOR_FILENAME_CHARS];
  fileformat_suffix(name, suffix);
  t_atom_ulong type = 0;
  t_symbol *typesym = nullptr;
  if (path_getqorfiletype(name, path, &type) == 0) fileformat_filetypetosym(type, &typesym);
  t_symbol *found = suffix[0] && typesym ? filekind_forsuffixtype(gensym(suffix), typesym) : nullptr;
  *kind = found ? found : gensym("file");
  return 0;
}
