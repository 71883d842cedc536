// File operations kept for external code and old formats: resource files
// (which this system has not: each call fails with -1 and hands out no
// file), the folders and files of application bundles, the older name-based
// file record, 1904-based date widths, and the resource copiers.
#pragma once

#include "core/files/path.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// ---- Resource files: -1, *fh null and *refnum -1 -------------------------
QOR_API short path_createressysfile(const char *name, short path, t_qor_int type, t_filehandle *fh);
QOR_API short path_openressysfile(const char *name, short path, t_filehandle *fh, short perm);
QOR_API short path_createresfile(const char *name, short path, t_qor_int type, short *refnum);
QOR_API short path_openresfile(const char *name, short path, short *refnum, short perm);
QOR_API short path_createdataforkresfile(const char *name, short path, t_qor_int type, short *refnum);
QOR_API short path_opendataforkresfile(const char *name, short path, short *refnum, short perm);

// ---- Bundles (NAME.qvo/Contents/...) --------------------------------------
// Each gives the name (QOR_FILENAME_CHARS) and folder of an existing file of
// the bundle: 0, or -1 when it is missing.
// The information file, Contents/Info.json.
QOR_API short path_getbundleplist(const char *bundle, short path, char *name, short *outpath);
// The executable, Contents/Linux/NAME.so.
QOR_API short path_getbundleexecutable(const char *bundle, short path, char *name, short *outpath);
// The resource file Contents/Resources/NAME.rsrc (NAME less the bundle's suffix).
QOR_API short path_getbundleresfile(const char *bundle, short path, char *name, short *outpath);
// The plain files of Contents/Resources in iteration order, as a new array of
// name symbols that the caller frees (sysmem_freeptr); *count 0 when none.
QOR_API short path_getbundlenamedresfiles(const char *bundle, short path, t_symbol ***names, long *count,
                                          short *outpath);

// ---- The older file record ------------------------------------------------
typedef struct _path_spec_obsolete {
  short s_path;                    // the folder
  char s_name[QOR_FILENAME_CHARS];  // the item in it
} t_path_spec_obsolete;

// The record of an existing file: 0, or -1.
QOR_API short path_tospec_obsolete(short path, const char *name, t_path_spec_obsolete *spec);
// The path id and name of the item a record names (a link followed with
// resolve set); a folder that is no package gives its own id and an empty
// name. 0, or -1.
QOR_API short path_translate_obsolete(const t_path_spec_obsolete *spec, char *name, short *path, short resolve);

// ---- Dates ----------------------------------------------------------------
QOR_API uint64_t Date32ToDate64(t_qor_uint date);
QOR_API t_qor_uint Date64ToDate32(uint64_t date);

// ---- Resource copiers: all answer 0 ---------------------------------------
// "STR#" lists come from the open resource files, of which there are none;
// any other type is reported as no longer supported.
QOR_API short rescopy(t_qor_int type, short id);
QOR_API short resnamecopy(t_qor_int type, const char *name);
QOR_API short residcopy(t_qor_int type, short id, short newid);

QOR_END_C
