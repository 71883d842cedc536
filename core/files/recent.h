// The recent-file and recent-project lists, read at first use from
// "recentitems.txt". Nothing is entered in them in this edition.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Makes both lists and reads "recentitems.txt" (once).
QOR_API void recent_init(void);
// The receiver's "recentfile" and "recentproject" lines (type, full path,
// time in seconds or 0 for now): parsed, but entered nowhere.
QOR_API void recent_recentfile(void *x, t_symbol *type, t_symbol *fullpath, t_qor_int when);
QOR_API void recent_recentproject(void *x, t_symbol *type, t_symbol *fullpath, t_qor_int when);
// The full names of the entries as symbol atoms, in list order, freed with
// sysmem_freeptr; a null array and 0 when empty.
QOR_API void recent_getlist(t_qor_int *count, t_atom **atoms);
QOR_API void recent_project_getlist(t_qor_int *count, t_atom **atoms);
// The entry of a full name or of a menu command number (null when none);
// nothing is opened.
QOR_API t_symbol *recent_fromname(t_symbol *fullname);
QOR_API t_symbol *recent_project_fromname(t_symbol *fullname);
QOR_API t_symbol *recent_fromcmd(t_qor_int command);
QOR_API t_symbol *recent_project_fromcmd(t_qor_int command);
// Clear the menu's enumerated items and add one per entry, labelled with
// its file name; each entry keeps its item's command number.
QOR_API void recent_enumerate(t_object *menu, t_object *item);
QOR_API void recent_project_enumerate(t_object *menu, t_object *item);
// Removes the entry with the smallest time (the first of equals).
QOR_API void recent_pruneoldest(void);
QOR_API void recent_project_pruneoldest(void);
// At shutdown: nothing to write in this edition.
QOR_API void recent_save(void);
// Empties both lists.
QOR_API void recent_clear(void);

QOR_END_C
