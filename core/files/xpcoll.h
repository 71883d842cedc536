// Collectives: one file carrying many named files. The file is big-endian and
// chunked ("qv@c" header with the directory offset, entry data back to back,
// a "dlst" directory of "dire" chunks). An open collective is a volume: its
// positive path id makes file operations answer from its entries.
//
// Writing a collective (what builders call):
//   t_xpcoll *c = nullptr;
//   if (!xpcoll_beginwrite("app.qvf", path, &c)) {
//     xpcoll_addfile(c, "a.txt", "a.txt", path, 'TEXT', date, 0);  // answers its error
//     short err = xpcoll_endwrite(c);  // the first write error; a named file is then removed
//     freeobject((t_object *)c);
//   }
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/filehandle.h"

QOR_BEGIN_C

// Four-character codes.
#define XPCOLL_TYPE_COLLECTIVE 0x71764063u  // 'qv@c'
#define XPCOLL_TYPE_EXTERNAL 0x694C6158u    // 'iLaX'
#define XPCOLL_TYPE_FRAGMENT 0x694C6146u    // 'iLaF'
#define XPCOLL_TYPE_RESOURCE 0x72737263u    // 'rsrc'
#define XPCOLL_TYPE_JSON 0x4A534F4Eu
#define XPCOLL_TYPE_TEXT 0x54455854u
#define XPCOLL_TYPE_QORB 0x716F7262u
#define XPCOLL_TYPE_OTHERDLL 0x78646C6Cu   // 'xdll'

// Entry flags ("flag").
enum e_xpcentry_flags {
  XPCENTRY_LOAD = 1,         // loaded with the collective
  XPCENTRY_RESOURCE = 2,     // one resource: never found by name
  XPCENTRY_LEGACY = 4,       // listed from a legacy resource collective
  XPCENTRY_MAIN = 16,        // the main patcher: the entry for no name
  XPCENTRY_LOWPRIORITY = 32  // a file on disk may be preferred
};

// Collective flags.
enum e_xpcoll_flags { XPCOLL_HIDDEN = 1 };  // skipped by lookups by entry name

// Path id of a collective held in memory or in a file the caller opened.
#define XPCOLL_PATH_NOFILE 0x7FFF
#define XPCOLL_FIRST_VOLUME 10

// Merge actions.
enum e_xpcentry_mergeaction {
  XPCENTRY_MERGE_UNDECIDED = 0,
  XPCENTRY_MERGE_NOTHING = 1,
  XPCENTRY_MERGE_USECOLLECTIVE = 2,
  XPCENTRY_MERGE_USEDISK = 3
};

struct xpcoll_index;
struct _clock;

typedef struct _xpcoll {
  t_object c_ob;
  t_symbol *c_name;
  struct _xpcentry **c_entries;  // directory order, owned
  long c_count;
  long c_capacity;
  short c_volume;   // 0 while written
  short c_path;     // folder of the file, or XPCOLL_PATH_NOFILE
  t_filehandle c_file;
  t_qor_int c_loadparam;
  t_atom *c_loadargs;
  short c_resfile;  // legacy resource file: always 0 here
  short c_loading;
  t_qor_int c_refcount;
  t_object *c_client;
  method c_clientfn;
  t_qor_int c_flags;
  long c_conflicts;
  long c_unresolved;
  char c_recount;
  char c_freepending;      // a free is queued for the next main-loop pass
  short c_writeerr;        // the first write error while written
  char c_bynamefile[2048]; // the file written by name, removed on a failed write
  short c_bynamepath;
  struct _clock *c_latefree;  // memory collectives only
  struct xpcoll_index *c_index;
} t_xpcoll;

typedef struct _xpcentry {
  t_object e_ob;
  t_xpcoll *e_coll;
  t_symbol *e_lookup;  // lower-cased name
  t_qor_uint e_offset;
  t_qor_uint e_size;
  t_qor_uint e_type;
  t_qor_uint e_restype;
  t_symbol *e_resname;
  short e_resid;
  t_qor_int e_flags;
  t_qor_int e_version;
  t_symbol *e_author;
  t_qor_uint e_creator;
  t_qor_int e_creatorversion;
  t_qor_int e_compression;
  t_qor_int e_checksum;
  t_symbol *e_description;  // "dcpt"; the empty symbol when absent
  t_symbol *e_name;         // null when the entry has no name
  t_qor_uint e_moddate;
  short e_diskpath;
  t_qor_uint e_diskdate;
  t_qor_uint e_disksize;
  t_qor_int e_mergeaction;
} t_xpcentry;

// ---- Start-up and tools ------------------------------------------------------

QOR_API void xpcoll_init(void);
QOR_API void xpcoll_setdebug(t_qor_int on);
QOR_API t_qor_int xpcoll_getdebug(void);
QOR_API void xpcoll_close(void);  // collectives go by reference count
// The temporary folder that externals are extracted into (0 when none).
QOR_API short xpcoll_tempfolder(void);
// The volume the next collective gets (tests move it near the limit).
QOR_API void xpcoll_setnextvolume(long volume);

// ---- Writing ----------------------------------------------------------------------

QOR_API short xpcoll_beginwrite(const char *name, short path, t_xpcoll **out);
QOR_API short xpcoll_beginwritetofilehandle(const char *name, short path, t_filehandle fh, t_xpcoll **out);
QOR_API t_xpcentry *xpcoll_addhandle(t_xpcoll *x, char **data, const char *name, t_qor_uint type,
                                     t_qor_uint restype, short resid, t_qor_int flags, t_qor_uint moddate);
QOR_API t_xpcentry *xpcoll_addfilehandle(t_xpcoll *x, const char *name, t_filehandle fh, t_qor_uint type,
                                         t_qor_uint moddate, t_qor_int flags);
QOR_API short xpcoll_addfile(t_xpcoll *x, const char *filename, const char *entryname, short path,
                             t_qor_uint type, t_qor_uint moddate, t_qor_int flags);
// Writes the directory and closes the file: 0, or the first write error of
// the whole collective (a collective written by name is then removed).
QOR_API short xpcoll_endwrite(t_xpcoll *x);

// ---- Reading ------------------------------------------------------------------------

// Reads the header and directory of the collective's open file: 0, -1 for a
// malformed or foreign file, or the read error.
QOR_API short xpcoll_loaddirectory(t_xpcoll *x);

// ---- Opening -------------------------------------------------------------------------

// load: load the collective's patchers; the parameter and atoms go with them.
QOR_API t_xpcoll *xpcoll_open(const char *name, short path, t_qor_uint type, t_qor_int load,
                              t_qor_int loadparam, t_atom *loadargs);
QOR_API t_xpcoll *xpcoll_opensysfile(const char *name, t_qor_uint type, t_filehandle fh, t_qor_int load,
                                     t_qor_int loadparam, t_atom *loadargs);
QOR_API t_xpcoll *xpcoll_fromnameddata(char **data, t_qor_int flags, const char *name);
QOR_API t_xpcentry *xpcoll_addentry(t_xpcoll *x, const char *name, t_qor_uint type, t_qor_uint offset,
                                    t_qor_uint size, t_qor_int flags, t_qor_uint moddate);

// ---- Finding ------------------------------------------------------------------------------

QOR_API t_xpcoll *xpcoll_fromvolid(short volume);
QOR_API t_xpcoll *xpcoll_fromname(const char *name);
QOR_API t_xpcoll *xpcoll_resfile(short resfile);
QOR_API short xpcoll_getvol(t_xpcoll *x);
QOR_API short xpcoll_voltoname(short volume, t_symbol **name);
QOR_API t_xpcentry *xpcoll_getnamedentry(t_xpcoll *x, const char *name);
QOR_API t_xpcentry *xpcoll_gettypenamedentry(t_xpcoll *x, const char *name, t_qor_uint type);
QOR_API short xpcoll_hasname(t_xpcoll *x, const char *name, t_qor_uint type);
// A new array (freed with sysmem_freeptr) of the entries whose lookup name
// contains the text; none when the count is 0.
QOR_API void xpcoll_getmatchingentries(t_xpcoll *x, const char *text, t_xpcentry ***entries, long *count);

// ---- The file layer's services ------------------------------------------------------------------

QOR_API short xpcoll_filesearch(const char *name, short volume, short *outvolume, t_qor_uint *type,
                                const t_qor_uint *typelist, short numtypes, short *lowpriority);
struct _fileinfo;
QOR_API short xpcoll_gettype(const char *name, short volume, const t_qor_uint *typelist, short numtypes,
                             struct _fileinfo *info);
QOR_API short xpcoll_openfile(const char *name, short volume, t_filehandle *fh, short perm);
QOR_API short xpcoll_sourcetype(short volume);
// The size and date of the named entry of a volume: 0 or -1.
QOR_API short xpcoll_entrysize(const char *name, short volume, t_qor_uint *size);
QOR_API short xpcoll_entrydate(const char *name, short volume, t_qor_uint *date);

// ---- Entries as files, references -----------------------------------------------------------------

// A read-only file limited to the entry's bytes; closing it drops the
// reference the opening took.
QOR_API short xpcoll_openentry(t_xpcoll *x, t_xpcentry *e, t_filehandle *fh);
QOR_API void xpcoll_reference(t_object *x);
QOR_API void xpcoll_dereference(t_object *x);
QOR_API void xpcoll_latefree(t_xpcoll *x);
QOR_API void xpcoll_free(t_xpcoll *x);

// ---- Loading ----------------------------------------------------------------------------------------

QOR_API void xpcoll_load(t_xpcoll *x, t_qor_int loadparam, t_atom *loadargs);
QOR_API void xpcoll_setclientcallback(t_xpcoll *x, t_object *client, method fn);
QOR_API short xpcoll_extload(const char *name, t_symbol *classname, short path);
// Extracts the external bundle of the placeholder entry into the folder as
// "<file name>/Contents/...": 0 or -1.
QOR_API short xpcoll_writemachoextern(t_xpcoll *x, t_xpcentry *placeholder, const char *lookupname,
                                      const char *filename, short folder, short setdate);
// Whether externals may be loaded from collectives (the "collectiveexternals"
// preference; off unless the user turns it on).
QOR_API short xpcoll_externalsallowed(void);

// ---- Merging ----------------------------------------------------------------------------------------

QOR_API t_qor_int xpcoll_initmerge(t_xpcoll *x, t_qor_int options);
QOR_API t_qor_int xpcoll_numconflicts(t_xpcoll *x);
QOR_API t_qor_int xpcoll_numunresolvedconflicts(t_xpcoll *x);
QOR_API t_qor_int xpcoll_nummergeaction(t_xpcoll *x, t_qor_int action);
QOR_API t_qor_int xpcoll_haslowpriority(t_xpcoll *x);
QOR_API t_qor_int xpcoll_merge(t_xpcoll *x, t_object *asker, short parent, t_symbol *foldername,
                                 t_qor_int options);
QOR_API t_qor_int xpcentry_mergestate(t_xpcentry *e);
QOR_API t_qor_int xpcentry_isconflict(t_xpcentry *e);
QOR_API t_qor_int xpcentry_isunresolvedconflict(t_xpcentry *e);
QOR_API t_qor_int xpcentry_mergeaction(t_xpcentry *e);
QOR_API void xpcentry_setmergeaction(t_xpcentry *e, t_qor_int action);

QOR_END_C
