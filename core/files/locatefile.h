// Finding a file by name: as a path name, in the collectives, in the default
// folder, through the search-path file cache, on the search path and, in
// collective-only mode, in the support folders.
//
// Name buffers are QOR_PATH_CHARS bytes. On success a name becomes the found
// file's own name; on failure it is left as passed. A name that does not end
// within the buffer is not searched for (result 1, buffer untouched).
#pragma once

#include "core/files/pathlist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Flags of locatefile_extended_flags.
enum e_locatefile_flags { LOCATEFILE_SKIP_COLLECTIVES = 1, LOCATEFILE_COLLECTIVE_ONLY = 2 };

// 0 when found, with the folder's path id and the file's type; nonzero when not.
// A type count of 0 or less accepts every type.
QOR_API short locatefile_extended(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                                  short numtypes);
QOR_API short locatefile_extended_flags(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                                        short numtypes, long flags);
// The search restricted to one list.
QOR_API short locatefile_pathlist(t_pathlink **list, char *name, short *path, t_qor_uint *type,
                                  const t_qor_uint *typelist, short numtypes);
// The default list, then the search list; aliases are not followed.
QOR_API short locatefilelist(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                             short numtypes);
// One type (0: any) and, when nonzero, one creator.
QOR_API short locatefiletype(char *name, short *path, t_qor_uint type, t_qor_uint creator);
// A patcher file; binary is set for a "qorb" file.
QOR_API short locatefile(char *name, short *path, short *binary);

// Collective-only mode (option "searchformissingfiles" 0) and slow but
// complete searching ("useslowbutcompletesearching"); both off by default.
// Resolves a name at a path id, following a link, to the folder that holds
// the item (*outpath) and the item's name (in name, a buffer of
// QOR_PATH_CHARS); a folder that is no package gives its own id and an empty
// name. A name with separators is read as a path name. 0, or -1 when the
// item does not exist.
QOR_API short path_resolvefile(char *name, short path, short *outpath);

QOR_API void locatefile_setcollectiveonly(short on);
QOR_API short locatefile_getcollectiveonly(void);
QOR_API void locatefile_setslowsearch(short on);
QOR_API short locatefile_getslowsearch(void);

// ---- The steps of the search, each with the outputs above ----------------------

// A name holding separators, resolved as a path name (relative to the
// application folder). When the item exists but fails the filter, the name
// becomes its last element and path its folder (result 1).
QOR_API short path_searchpathname(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                                  short numtypes, t_qor_uint creator);
// One folder: the file exists, passes the creator test and the filter; an
// alias is followed only when asked (else it fails).
QOR_API short path_findfile(char *name, short folder, short *path, t_qor_uint *type,
                            const t_qor_uint *typelist, short numtypes, t_qor_uint creator, short aliases);
// The folder test in each folder of a list, in order.
QOR_API short path_searchfilelist(t_pathlink **list, char *name, short *path, t_qor_uint *type,
                                  const t_qor_uint *typelist, short numtypes, t_qor_uint creator,
                                  short aliases);
// The list search for the name with each suffix of each requested type.
QOR_API short path_pathlistextendedsearch(t_pathlink **list, char *name, short *path, t_qor_uint *type,
                                          const t_qor_uint *typelist, short numtypes, short aliases);
// The same over the open collectives; reports the low-priority mark of a hit.
QOR_API short path_xpcollextendedsearch(char *name, short *path, t_qor_uint *type,
                                        const t_qor_uint *typelist, short numtypes, short *lowpriority);

QOR_END_C
