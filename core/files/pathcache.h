// The search-path file cache: every visible file of a set of folders, found
// by lower-case full name or by base name and type without listing folders.
//
// A cache is guarded by its own lock, so readers on other threads (folder
// dates and signatures) may use it while the main thread changes it.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _pathcache_fast t_pathcache_fast;
typedef struct _folder_entry t_folder_entry;

// Called with (user data, path id) when a cached folder changes on disk.
typedef void (*t_pathcache_folderchanged)(void *data, short path);

QOR_API t_pathcache_fast *pathcache_fast_new(void);
QOR_API void pathcache_fast_free(t_pathcache_fast *x);

// 0; -1 when the folder cannot be iterated (nothing is cached for it).
QOR_API short pathcache_fast_addfolder(t_pathcache_fast *x, short path);
QOR_API void pathcache_fast_removefolder(t_pathcache_fast *x, short path);
// 0 with the folder, type and stored name (in name) of the file; nonzero when
// the cache does not hold it. A type count of 0 or less applies no filter.
QOR_API short pathcache_fast_locatefile(t_pathcache_fast *x, char *name, short *path, t_qor_uint *type,
                                        const t_qor_uint *typelist, short numtypes);
QOR_API void pathacache_fast_setfolderchangedcallback(t_pathcache_fast *x, t_pathcache_folderchanged fn,
                                                       void *data);
// Reports a change of a cached folder to the cache's callback.
QOR_API void pathcache_fast_folderchanged(t_pathcache_fast *x, short path);

QOR_API t_folder_entry *pathcache_fast_getfolderentry(t_pathcache_fast *x, short path);
QOR_API short pathcache_fast_getfolderlatestmoddate(t_pathcache_fast *x, short path, t_qor_uint *date);
QOR_API void folder_entry_getlatestmoddate(t_folder_entry *f, t_qor_uint *date);
// 0 with 32 lower-case hex digits in a new block (sysmem_freeptr); -1 for an
// unknown or empty folder.
QOR_API short pathcache_fast_getfoldersignature(t_pathcache_fast *x, short path, char **text);
// The number of full names cached.
QOR_API long pathcache_fast_getsize(t_pathcache_fast *x);

QOR_API void pathcache_fast_dump(t_pathcache_fast *x);
QOR_API void pathcache_fast_dumpfolder(t_pathcache_fast *x, short path);
QOR_API void pathcache_fast_dumpsignatures(t_pathcache_fast *x);

// The system's cache of the search list.
QOR_API void path_buildcache(void);
QOR_API t_pathcache_fast *path_getcache(void);
QOR_API void path_dumppathcache(void);

QOR_END_C
