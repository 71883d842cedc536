// Path ids, the path table, path names and file operations by path id.
//
// A path id is a signed 16-bit number naming a folder: a negative id indexes
// the path table, 0 is the default path and a positive id names a collective
// opened as a volume: opening, typing, sizes and dates of its entries are
// answered from the collective; other operations fail for positive ids.
// On this system there is a single root; its volume name is the fixed word
// PATH_BOOTVOLUME, so 'Root:/home/a' is the native '/home/a'.
#pragma once

#include <stddef.h>

#include "core/runtime/filehandle.h"
#include "core/files/locatefile.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Path names are UTF-8 of at most 2,047 bytes, file names of at most 511.
// Every out name below is a buffer of QOR_PATH_CHARS bytes unless a size is
// passed; a result that would not fit is an error, never cut or overflowed.
#define QOR_PATH_CHARS 2048
#define QOR_FILENAME_CHARS 512

#define PATH_BOOTVOLUME "Root"

// Permissions of path_opensysfile.
enum e_path_permissions { QOR_PERM_READ = 1, QOR_PERM_WRITE = 2, QOR_PERM_READWRITE = 3 };

// Name styles and kinds of path_nameconform.
enum e_path_styles {
  QOR_PATH_STYLE_QOR = 0,    // treated as slash style
  QOR_PATH_STYLE_NATIVE = 1,
  QOR_PATH_STYLE_COLON = 2,
  QOR_PATH_STYLE_SLASH = 3,
  QOR_PATH_STYLE_BACKSLASH = 4
};
enum e_path_types {
  QOR_PATH_TYPE_IGNORE = 0,
  QOR_PATH_TYPE_ABSOLUTE = 1,
  QOR_PATH_TYPE_RELATIVE = 2,
  QOR_PATH_TYPE_BOOT = 3,
  QOR_PATH_TYPE_K93 = 4,  // relative to the support folder
  QOR_PATH_TYPE_PATH = 5,
  QOR_PATH_TYPE_DESKTOP = 6,
  QOR_PATH_TYPE_TILDE = 7,
  QOR_PATH_TYPE_TEMPFOLDER = 8
};

// A folder reference: the canonical native path of the folder.
typedef struct _pathref {
  char p_native[QOR_PATH_CHARS];
} t_pathref;

// One entry of the path table; never changed or freed once stored.
typedef struct _pathobject {
  short p_id;  // 0 while not in the table
  t_pathref p_ref;
} t_pathobject;

enum e_fileref_flags { FILEREF_FOLDER = 1, FILEREF_PACKAGE_AS_FILE = 2, FILEREF_TYPE_KNOWN = 4 };

// A resolved file or folder.
typedef struct _fileref {
  t_qor_int f_flags;
  short f_parent;  // 0 until asked for
  t_pathref f_ref;
  t_symbol *f_name;  // null until asked for
  t_qor_uint f_type;
  t_qor_uint f_creator;
  char f_package;  // 0 untested, 1 package, 2 plain
} t_fileref;

// A file's type, creator and flags (0 file, 1 alias, 2 folder; +4 bundle).
typedef struct _fileinfo {
  t_qor_uint type;
  t_qor_uint creator;
  t_qor_int flags;
} t_fileinfo;

enum e_fileinfo_flags { PATH_FILEINFO_ALIAS = 1, PATH_FILEINFO_FOLDER = 2, PATH_FILEINFO_PACKAGE = 4 };

#define QOR_PATH_TYPE_FOLDER 0x666F6C64u  // 'fold'

// ---- Start-up and the table -------------------------------------------------

QOR_API void path_getappfileref(void);
QOR_API void path_init(void);

// The entry of an id (0 is first the default path); null when invalid. The
// entry stays valid for the life of the process.
QOR_API t_pathobject *path_indexlookup(short id);
// The id of the entry's folder when it is in the table (stored into it), else 0.
QOR_API short pathobject_lookup(t_pathobject *p);
// Enters a copy of the entry in the lowest free slot, growing the table by
// 512 slots when full; its id, 0 when the table holds 32,768 entries.
QOR_API short path_newfrompathobject(t_pathobject *p);
// The entry's id, looked up or made.
QOR_API short pathobject_genpath_dir(t_pathobject *p);
QOR_API short pathobject_genpath(t_pathobject *p);
QOR_API short pathobject_genpath_pack(t_pathobject *p, short flag);
// Copies of the entry of an id: -1 / null for an invalid id.
QOR_API short pathobject_frompath(t_pathobject *p, short id);
QOR_API t_pathobject *pathobject_newfrompath(short id);  // freed with free()
// The id of a folder reference; 0 when it is not a folder.
QOR_API short path_fromfsref(const t_pathref *ref);
// A folder (not a package) gives its id and an empty name; anything else its
// parent's id and its name (a buffer of QOR_FILENAME_CHARS bytes). 0 or -1.
QOR_API short pathname_fromfsref(short *path, char *name, const t_pathref *ref);

// ---- Folders by role --------------------------------------------------------

QOR_API short path_getapppath(void);
QOR_API short path_contentspath(void);
QOR_API short path_getsupportpath(void);
QOR_API short path_getappresourcespath(short *path);
QOR_API short path_desktopfolder(void);
QOR_API short path_userfolder(void);
QOR_API short path_tempfolder(void);
// The default path: only negative ids are accepted. The list of subfolders
// that recursive asks for comes with the search-path lists.
QOR_API short path_getdefault(void);
QOR_API void path_setdefault(short path, short recursive);
QOR_API void path_restoredefault(short path);

// ---- Folders by name ----------------------------------------------------------

QOR_API short path_getname(short path, char *name, short *parent);  // name: QOR_FILENAME_CHARS
QOR_API short path_getpath(short path, const char *name, short *subpath);
QOR_API short path_isroot(short path);

// ---- Name styles ----------------------------------------------------------------

QOR_API short path_getstyle(const char *name);
QOR_API char path_getseparator(const char *name);
QOR_API short path_nameisrelative(const char *name, short *kind);
QOR_API short path_namehasseparators(const char *name, short *full);

// ---- Path names -------------------------------------------------------------------

QOR_API short path_nameconform(const char *src, char *dst, long style, long type);
QOR_API short path_topotentialname(short path, const char *name, char *buffer, short check);
QOR_API short path_topathname(short path, const char *name, char *buffer);
// The id of the named folder (an empty file name) or of the folder of the
// named file, and the file name into a buffer of size bytes. 0 or -1.
QOR_API short path_frompathname(const char *name, short *path, char *filename, size_t size);
// The same, but the last element need not exist.
QOR_API short path_frompotentialpathname(const char *name, short *path, char *filename, size_t size);
// flags bit 0 leaves a final symbolic link unresolved.
QOR_API short pathobject_parse(const char *name, t_pathobject *folder, char *filename, size_t size, long flags);
QOR_API short fileref_fromstring(t_fileref *ref, const char *name);
QOR_API short fileref_frompath(t_fileref *ref, short path, const char *name);
QOR_API short path_exists(short path, const char *name);
QOR_API short fileref_tostring(const t_fileref *ref, char *name);
QOR_API short pathobject_tostring(const t_pathobject *p, char *name);
QOR_API short pathobject_fromstring(t_pathobject *p, const char *name);
// folder and last: QOR_PATH_CHARS bytes each.
QOR_API void path_splitnames(const char *name, char *folder, char *last);
QOR_API void path_namefrompathname(const char *name, char *last);
QOR_API void path_lastname(const char *name, char *last);
// 0, or -1 when the joined name would not fit.
QOR_API short path_concat(char *out, const char *folder, const char *file, char sep);
QOR_API short path_finalseparator(char *name, long style);
QOR_API short path_tourl(const char *name, char *url);

// ---- File operations ----------------------------------------------------------------

// The last file error that opening or creating a file set (per thread).
QOR_API short path_getlasterror(void);
QOR_API void path_setlasterror(short err);

typedef struct _pathfolder t_pathfolder;
QOR_API t_pathfolder *path_openfolder(short path);
// 1 with the next item (name: QOR_FILENAME_CHARS), 0 at the end. Flags: 1
// reports packages as folders, 2 lets the type registry read contents.
QOR_API short path_foldernextfile(t_pathfolder *f, t_qor_uint *type, char *name, short flags);
QOR_API void path_closefolder(t_pathfolder *f);

QOR_API short path_extendedfileinfo(const char *name, short path, t_fileinfo *info, const t_qor_uint *types,
                                    short numtypes, short sniff);
QOR_API short path_fileinfo(const char *name, short path, t_fileinfo *info);
QOR_API short path_getqorfiletype(const char *name, short path, t_qor_uint *type);
QOR_API short path_setfileinfo(const char *name, short path, const t_fileinfo *info);
QOR_API short path_namesfolder(short path, const char *name, short packages_as_files);
QOR_API short path_getfilesize(const char *name, short path, t_qor_size *size);
// Dates are seconds since the start of 1904.
QOR_API short path_getfilemoddate(const char *name, short path, t_qor_uint *date);
QOR_API short path_getfilecreationdate(const char *name, short path, t_qor_uint *date);
QOR_API short path_setfilemoddate(const char *name, short path, t_qor_uint date);
QOR_API short path_getmoddate(short path, t_qor_uint *date);
QOR_API short path_setcustomiconbit(const char *name, short path, short on);
QOR_API short path_setfilealias(const char *name, short path, short on);
QOR_API short path_infoforopensysfile(t_filehandle fh, char *name, short *path);
QOR_API short path_fileisresource(const char *name, short path);
// The reference of the named item, or of the folder with a null or empty name.
QOR_API short path_tofsref(short path, const char *name, t_pathref *ref);

QOR_API void typelist_make(t_qor_uint *types, long flags, short *count);
QOR_API short typelist_included(t_qor_uint type, const t_qor_uint *types, short count);
QOR_API short getfiletype(const char *name, short path, t_qor_uint *type);

// Opens an existing file: permission 1 reads, 2 writes, 3 both. A name with
// separators is taken as a path name only with the default path (or 0).
// 0 and a new handle; -1 or the file system's code, with a null handle.
QOR_API short path_opensysfile(const char *name, short path, t_filehandle *fh, short perm);
// Creates the named file and opens it for reading and writing; an existing
// file is emptied first; a new one takes the dates of the file remembered by
// path_setexistingfile. File types are not stored on this system. 0 or -1.
QOR_API short path_createsysfile(const char *name, short path, t_qor_int type, t_filehandle *fh);
QOR_API short path_overwritefile(const char *src, short path, const char *dst, t_qor_int type);

QOR_API short path_movefile(short frompath, const char *name, short topath, const char *newname);
QOR_API short path_copyfile(short frompath, const char *name, short topath, const char *newname);
QOR_API short path_renamefile(const char *name, short path, const char *newname);
QOR_API short path_deletefile(const char *name, short path);  // a file or an empty folder

QOR_API short path_createfolder(short path, const char *name, short *newpath);
QOR_API short path_createnewfolder(short path, const char *name, short *newpath);
QOR_API short path_copyfolder(short frompath, short topath, const char *name, short recursive, short *newpath);
QOR_API short path_mergefolder(short frompath, short topath, const char *name, short recursive, short *newpath);
// Deletes the folder (or the named item in it) with everything inside, never
// following symbolic links: a link is removed, not its target. 0 or -1.
QOR_API short path_deletefolder(short path, const char *name);

// Remembers an existing file for the next creation; null or empty forgets it.
QOR_API void path_setexistingfile(const char *name, short path);

QOR_END_C
