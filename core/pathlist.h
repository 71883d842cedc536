// Ordered lists of folders: the search, start-up, help, default and support
// lists, and the named folders found on them.
//
// Lists are changed on the main thread only; readers on other threads take a
// copy (path_copylist) while no change is under way.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// One node of a path list.
typedef struct _pathlink {
  short l_id;              // the folder
  short l_root;            // the folder that was added (l_id for itself)
  t_atom_long l_mark;      // temporary mark of a rescan
  struct _pathlink *l_next;
  short l_parent;          // parent in the tree; 0 for a folder added by itself
  short l_recursive;       // nonzero when the subfolders belong to the list
} t_pathlink;

// List numbers of path_addnamed and path_makefromsymbol.
enum e_pathlist_numbers { PATHLIST_STARTUP = 0, PATHLIST_SEARCH = 1, PATHLIST_STARTUP2 = 2, PATHLIST_HELP = 3 };

// The head of each list (the address is stable for the life of the process).
QOR_API t_pathlink **pathlist_search(void);
QOR_API t_pathlink **pathlist_startup(void);
QOR_API t_pathlink **pathlist_help(void);
QOR_API t_pathlink **pathlist_default(void);
QOR_API t_pathlink **pathlist_support(void);
// The head of a list by number; null for an unknown number.
QOR_API t_pathlink **pathlist_bynumber(long which);

// Binds "__pathlist_search__", "__pathlist_startup__", "__pathlist_help__" and
// "__pathlist_default__" to the heads' addresses.
QOR_API void pathlist_publish(void);
// The start-up lists: the support folder and the application folder go into
// the search list (single-play mode: see the definition).
QOR_API void pathlist_buildstartup(short singleplay);

// ---- Building and changing -----------------------------------------------------

QOR_API void path_build(t_pathlink **list, short path, short recursive);
QOR_API void path_addpath(short path, short recursive, short slot);
QOR_API void path_addnamed(long which, const char *name, short recursive);
QOR_API void path_makefromsymbol(long which, t_symbol *s, short recursive);
QOR_API void path_addsearchpath(short path, short parent);
QOR_API void path_removepath(short path);
QOR_API void path_removenamed(long which, const char *name);
QOR_API void path_remove(t_pathlink **list, short path, short children);
QOR_API void path_setdefaultlist(t_pathlink **list);
QOR_API void path_copylist(t_pathlink **list, t_pathlink **out);
QOR_API void path_freelist(t_pathlink **list);
QOR_API void path_settemp(t_pathlink **list, short path, short children, t_atom_long value);
// Follows a change on disk of a folder of the search list: a folder that is
// gone leaves with everything below it; a recursive one is walked again.
QOR_API void path_pathcache_notifyfolderchanged(short path);
QOR_API void path_addtoskiplist(const char *name);
QOR_API void path_enableskiplist(short on);

// ---- Walking -------------------------------------------------------------------------

QOR_API short path_getnext(t_pathlink **list, short *path);
// *link null gives the first node; otherwise the node after it (null at the end).
QOR_API void path_getnextlink(t_pathlink **list, t_pathlink **link);
QOR_API short path_inlist(t_pathlink **list, short path);
QOR_API long path_listcount(t_pathlink **list);
QOR_API t_pathlink *path_topathlink(short path);
QOR_API void path_printlist(t_pathlink **list);

// ---- Named folders ----------------------------------------------------------------------

QOR_API short nameinpath(const char *name, short *path);
QOR_API short path_nameinpath(const char *name, short root, short *path);
QOR_API short path_sysnameinpath(const char *name, short *path);
QOR_API void path_printnamed(const char *name);

QOR_END_C
