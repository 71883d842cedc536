// Ordered lists of folders: the search, start-up, help, default and support
// lists, and the named folders found on them.
//
// Lists are changed on the main thread only; readers on other threads take a
// copy (path_copylist) while no change is under way.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// One node of a path list.
typedef struct _pathlink {
  short l_id;              // the folder
  short l_root;            // the folder that was added (l_id for itself)
  t_qor_int l_mark;      // temporary mark of a rescan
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
QOR_API void path_settemp(t_pathlink **list, short path, short children, t_qor_int value);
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
// A new handle holding each folder's full name and "\n", then one 0 byte;
// the caller frees it (sysmem_freehandle).
QOR_API char **path_tobuffer(t_pathlink **list);

// ---- Named folders ----------------------------------------------------------------------

QOR_API short nameinpath(const char *name, short *path);
QOR_API short path_nameinpath(const char *name, short root, short *path);
QOR_API short path_sysnameinpath(const char *name, short *path);
QOR_API void path_printnamed(const char *name);

// ---- Search-path preference slots ---------------------------------------------------------

#define PATH_PREF_NONE "<none>"
// Kinds: 0 start-up (the fixed name "qor-startup"), 1 the search-path slots,
// 3 the help path.
#define PATH_PREF_STARTUP 0
#define PATH_PREF_SEARCH 1
#define PATH_PREF_HELP 3

// Kind 1: sets a slot (numbered from 1; a number past the end grows the
// slots to it, a negative one takes the first free slot, growing by 10 when
// none is free, 0 sets nothing) and answers its number, or for slot 2 and
// up what filepreferences_update answers. Kind 3 sets the help path; other
// kinds change nothing. Names other than "<none>" are conformed first.
QOR_API t_qor_int path_setprefstring(t_qor_int kind, t_qor_int slot, t_symbol *name, t_qor_int flags,
                                       t_symbol *label);
// A slot's name, label or flags (slot numbers clamped to the slots there are).
QOR_API short path_getprefstring(t_qor_int kind, t_qor_int slot, t_symbol **name);
QOR_API short path_getpreflabel(t_qor_int kind, t_qor_int slot, t_symbol **label);
QOR_API short path_getprefflags(t_qor_int kind, t_qor_int slot, t_qor_int *flags);
// Kind 1: the number of the last slot in use, at least 1; 1 for other kinds.
QOR_API t_qor_int path_getprefsize(t_qor_int kind);

// ---- Temporary files ------------------------------------------------------------------------

// A fresh name with the suffix (less its leading dots) in the application's
// private temporary folder, a folder of its own made on first use inside the
// system's temporary folder, open to this user only. 0, or -1 when that
// folder cannot be made.
QOR_API short path_tempfilename(const char *suffix, char *name, short *path);
// Copies a file into the temporary folder under a fresh name with its suffix
// and type and records it for deletion: 0, or -1 when the source cannot be
// opened or the copy not made.
QOR_API short path_copytotempfile(short path, const char *name, short *outpath, char *outname);
// Records a file or an empty-to-be folder for deletion at shutdown (names
// past 255 characters cut).
QOR_API void path_appendtempfile(short path, const char *name);
// Deletes every recorded file, the latest first, and empties the record
// (shutdown).
QOR_API void path_deletetempfiles(void);
// Removes the private temporary folders of this user's runs that ended
// without their clean-up (a run that was killed).
QOR_API void path_removestaletempfolders(void);

QOR_END_C
