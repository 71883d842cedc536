// The type of a file by name and path id: folders, packages, suffixes and
// sniffing.
#include <string.h>

#include "core/files/filetype_private.h"
#include "core/objects/symbol.h"

using namespace qor_filetype;

// Decides the type of a file from its name and path id. fileformat_filetype runs the folder test
// first: a package goes on with its own suffix, while a plain folder ends the search with the
// folder type. The suffix is then looked up in the registry, and sniffing comes in for ambiguous
// or unregistered suffixes when the caller allows it. Result pointers may be null.
short fileformat_ispackage(const t_fileref *ref, t_symbol **extension, t_qor_uint *type) {
  if (extension) *extension = nullptr;
  if (type) *type = 0;
  if (!ref) return 0;
  short package = ref->f_package == 1 ? 1 : 0;
  std::string suffix = suffix_of(ref->f_ref.p_native);
  // A suffix of just "." yields no symbol; otherwise the dot is dropped, so ".app" gives "app".
  if (extension && suffix.size() > 1) *extension = gensym(suffix.c_str() + 1);
  if (type && package) *type = fileformat_suffixtotype(suffix.c_str());
  return package;
}

// On a 0 result the suffix buffer is left untouched, while type has already been cleared.
short fileformat_ispkg(const char *name, short path, char *suffix, t_qor_uint *type) {
  t_fileref ref;
  if (type) *type = 0;
  if (fileref_frompath(&ref, path, name)) return 0;
  t_symbol *extension = nullptr;
  if (!fileformat_ispackage(&ref, &extension, type)) return 0;
  // A package without an extension gets an empty suffix.
  if (suffix) copy_out(suffix, extension ? std::string(".") + extension->s_name : std::string());
  return 1;
}

short fileformat_typeisfolder(t_qor_uint type) {
  // No bundle declares document types on this system: only applications.
  return type == FILETYPE_APPLICATION ? 1 : 0;
}

// The types list narrows only the general sniffing; a registered suffix is accepted even when its
// type is not listed.
short fileformat_filetype_foldertest(const char *name, short path, t_qor_uint *type, const t_qor_uint *types,
                                     short count, short sniff, short foldertest) {
  if (!registry() || !name) return 0;
  std::string suffix;
  t_qor_uint package_type = 0;
  bool package = false;
  if (foldertest) {
    char ext[QOR_PATH_CHARS];
    if (fileformat_ispkg(name, path, ext, &package_type)) {
      package = true;
      suffix = ext;
      // A package is a folder and has no first bytes to read, so from here its suffix alone
      // decides.
      sniff = 0;
    } else if (path_namesfolder(path, name, 1)) {
      if (type) *type = QOR_PATH_TYPE_FOLDER;
      return 1;
    }
  }
  if (!package) suffix = suffix_of(name);
  if (suffix.empty()) return sniff ? fileformat_sniff(name, path, type, types, count) : 0;
  for (char &c : suffix) c = (char)tolower((unsigned char)c);
  if (const t_fileformat_entry *e = fileformat_lookup(suffix.c_str())) {
    t_qor_uint sniffed = 0;
    // When no sniffer of the suffix's types matches, the first registered row decides, which makes
    // ".pat" a "qorb".
    if (e->ambiguous && sniff && fileformat_sniffambiguous(name, path, e, &sniffed)) {
      if (type) *type = sniffed;
    } else if (type) {
      *type = e->type;
    }
    return 1;
  }
  if (sniff) return fileformat_sniff(name, path, type, types, count);
  // An unregistered suffix still returns 1, so callers must test for type 0 as well.
  if (type) *type = package ? package_type : 0;
  return 1;
}

short fileformat_filetype(const char *name, short path, t_qor_uint *type, const t_qor_uint *types, short count,
                          short sniff) {
  return fileformat_filetype_foldertest(name, path, type, types, count, sniff, 1);
}
