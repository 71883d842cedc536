// Resource files, bundles, the older file record, dates and resource copiers.
#include "core/files/path_legacy.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/runtime/console.h"
#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Clears the caller's handle when one was passed, so code that ignores the -1 finds null and not a
// stale value.
short no_resource_file(t_filehandle *fh) {
  if (fh) *fh = nullptr;
  return -1;
}

short no_resource_refnum(short *refnum) {
  if (refnum) *refnum = -1;
  return -1;
}

// The bundle's name less its external-bundle suffix.
std::string bundle_stem(const char *bundle) {
  // snprintf cuts a longer name to QOR_FILENAME_CHARS - 1 characters. The suffix is then removed
  // in this terminated copy, and the caller's string stays as it was.
  char stem[QOR_FILENAME_CHARS];
  snprintf(stem, sizeof stem, "%s", bundle);
  static const t_qor_uint types[] = {FILETYPE_EXTERNAL_BUNDLE};
  fileformat_stripsuffix(stem, types, 1);
  return stem;
}

// The folder id of a subfolder path below the bundle, and its native path.
bool bundle_folder(const char *bundle, short path, const char *sub, short *id, std::string &native) {
  std::string root;
  // With both flags false, native_item refuses a name with separators, so the bundle must be a
  // direct child of the folder that path names.
  if (!bundle || !*bundle || !qor_path::native_item(bundle, path, false, false, root) || !qor_path::is_dir(root))
    return false;
  // sub brings its own leading slash: "/x/foo.qvo" and "/Contents" join to "/x/foo.qvo/Contents".
  native = root + sub;
  if (!qor_path::is_dir(native)) return false;
  *id = qor_path::id_for_native_folder(native);
  // Id 0 names no folder entry, so it counts as a failure even though the folder was just seen on
  // disk.
  return *id != 0;
}

// A plain file of a bundle folder.
short bundle_file(const char *bundle, short path, const char *sub, const std::string &file, char *name,
                  short *outpath) {
  short id = 0;
  std::string folder;
  struct stat st;
  // stat follows links, so a link to a regular file passes. The size test keeps the strcpy below
  // within a name buffer of QOR_FILENAME_CHARS.
  if (!bundle_folder(bundle, path, sub, &id, folder) || stat((folder + "/" + file).c_str(), &st) ||
      !S_ISREG(st.st_mode) || file.size() >= QOR_FILENAME_CHARS)
    return -1;
  // Both outputs are optional and are written only after all checks have passed, so a failed call
  // leaves them as they were.
  if (name) strcpy(name, file.c_str());
  if (outpath) *outpath = id;
  return 0;
}

}  // namespace

short path_createressysfile(const char *, short, t_qor_int, t_filehandle *fh) { return no_resource_file(fh); }
short path_openressysfile(const char *, short, t_filehandle *fh, short) { return no_resource_file(fh); }
short path_createresfile(const char *, short, t_qor_int, short *refnum) { return no_resource_refnum(refnum); }
short path_openresfile(const char *, short, short *refnum, short) { return no_resource_refnum(refnum); }
short path_createdataforkresfile(const char *, short, t_qor_int, short *refnum) {
  return no_resource_refnum(refnum);
}
short path_opendataforkresfile(const char *, short, short *refnum, short) { return no_resource_refnum(refnum); }

short path_getbundleplist(const char *bundle, short path, char *name, short *outpath) {
  return bundle_file(bundle, path, "/Contents", "Info.json", name, outpath);
}

short path_getbundleexecutable(const char *bundle, short path, char *name, short *outpath) {
  // Needed here because bundle_stem reads the name before bundle_file gets to test it for null.
  if (!bundle) return -1;
  // For "foo.qvo" this looks up "/Contents/Linux" and "foo.so".
  return bundle_file(bundle, path, "/Contents/Linux", bundle_stem(bundle) + ".so", name, outpath);
}

short path_getbundleresfile(const char *bundle, short path, char *name, short *outpath) {
  if (!bundle) return -1;
  return bundle_file(bundle, path, "/Contents/Resources", bundle_stem(bundle) + ".rsrc", name, outpath);
}

short path_getbundlenamedresfiles(const char *bundle, short path, t_symbol ***names, long *count, short *outpath) {
  // Cleared before any check, so each failure below leaves a count of 0 and a null array.
  if (count) *count = 0;
  if (names) *names = nullptr;
  short id = 0;
  std::string folder;
  if (!names || !count || !bundle_folder(bundle, path, "/Contents/Resources", &id, folder)) return -1;
  std::vector<t_symbol *> found;
  if (t_pathfolder *f = path_openfolder(id)) {
    char item[QOR_PATH_CHARS];
    t_qor_uint type = 0;
    while (path_foldernextfile(f, &type, item, 0)) {
      struct stat st;
      // The item is tested by its full native path, since the iterator gives only its name.
      // Subfolders are left out.
      if (!stat((folder + "/" + item).c_str(), &st) && S_ISREG(st.st_mode)) found.push_back(gensym(item));
    }
    path_closefolder(f);
  }
  // The array is made only when something was found, so result 0 with a null array means there was
  // nothing to list.
  if (!found.empty()) {
    *names = (t_symbol **)sysmem_newptr((t_qor_size)(found.size() * sizeof(t_symbol *)));
    if (!*names) return -1;
    memcpy(*names, found.data(), found.size() * sizeof(t_symbol *));
    *count = (long)found.size();
  }
  if (outpath) *outpath = id;
  return 0;
}

short path_tospec_obsolete(short path, const char *name, t_path_spec_obsolete *spec) {
  std::string native;
  struct stat st;
  // The length test guards the strcpy into s_name. lstat does not follow links, so a link whose
  // target is gone still gets a record.
  if (!spec || !name || strlen(name) >= QOR_FILENAME_CHARS || !qor_path::native_item(name, path, false, false, native) ||
      lstat(native.c_str(), &st))
    return -1;
  std::string folder;
  if (!qor_path::native_folder(path, folder)) return -1;
  // Path 0 is turned into the id of the current default folder, so the record does not change its
  // meaning when the default does.
  spec->s_path = qor_path::id_for_native_folder(folder);
  strcpy(spec->s_name, name);
  return 0;
}

short path_translate_obsolete(const t_path_spec_obsolete *spec, char *name, short *path, short resolve) {
  if (!spec || !name || !path) return -1;
  if (resolve) {
    // path_resolvefile replaces the name in the buffer it is given, so it works on a copy and the
    // const record is not touched.
    char buffer[QOR_PATH_CHARS];
    snprintf(buffer, sizeof buffer, "%s", spec->s_name);
    if (path_resolvefile(buffer, spec->s_path, path)) return -1;
    strcpy(name, buffer);
    return 0;
  }
  std::string native;
  struct stat st;
  if (!qor_path::native_item(spec->s_name, spec->s_path, false, false, native) || lstat(native.c_str(), &st))
    return -1;
  // lstat reports a link as a link, so a link to a folder does not enter this branch and is
  // returned by name, as a package is.
  if (S_ISDIR(st.st_mode) && !qor_path::is_package(native)) {
    *path = qor_path::id_for_native_folder(native);
    *name = 0;
    // The folder's own id was needed here; if it came out as 0, the call fails.
    return *path ? 0 : -1;
  }
  *path = spec->s_path;
  strcpy(name, spec->s_name);
  return 0;
}

// Going through uint32_t leaves the upper 32 bits zero, so a date with its top bit set is not
// sign-extended.
uint64_t Date32ToDate64(t_qor_uint date) { return (uint64_t)(uint32_t)date; }
// Keeps the low 32 bits only: 0x100000005 becomes 5.
t_qor_uint Date64ToDate32(uint64_t date) { return (t_qor_uint)(uint32_t)date; }

short rescopy(t_qor_int type, short id) {
  if ((t_qor_uint)type == 0x53545223u) return 0;  // 'STR#': no resource file is ever open here
  // Four characters of the type code and the final NUL.
  char code[5];
  fileformat_typetostring((t_qor_uint)type, code);
  bug("rescopy is no longer supported (called with %s %d)", code, (int)id);
  return 0;
}

short resnamecopy(t_qor_int type, const char *name) {
  char code[5];
  fileformat_typetostring((t_qor_uint)type, code);
  // A null name is printed as empty text, because %s needs a string.
  bug("resnamecopy is no longer supported (called with %s %s)", code, name ? name : "");
  return 0;
}

short residcopy(t_qor_int, short, short) { return 0; }
