// The project object, its items, categories and search path entries, and the
// functions the project files share.
#pragma once

#include "core/files/filewatch.h"
#include "core/files/pathcache.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/qor_types.h"
#include "projects/project.h"
#include "timing/systime.h"

#define PROJECT_NUM_CATEGORIES 5
#define PROJECT_NUM_WATCHERS 6

// Bits of the item flags word handed to the project view.
enum e_project_itemflags {
  PROJECT_ITEM_TOPLEVEL = 1,
  PROJECT_ITEM_EXPLICIT = 2,
  PROJECT_ITEM_LOCAL = 4,
  PROJECT_ITEM_MISSING = 8,
  PROJECT_ITEM_MOVED = 16
};

// Answers of an item visitor.
enum e_project_visit { PROJECT_VISIT_GO_ON = 0, PROJECT_VISIT_FREE = 1, PROJECT_VISIT_STOP = 2 };

typedef struct _project_catref {
  t_symbol *name;
  t_linklist *kinds;    // kind-name symbols
  t_linklist *refused;  // or null
} t_project_catref;

typedef struct _project_dataspec {
  t_symbol *name;
  t_symbol *kind;
  t_qor_int toplevel;
  t_qor_int explicit_;
  t_qor_int local;
  t_qor_int missing;
  t_qor_int moved;
  t_linklist *parents;  // references; null while empty
  t_object *patcher;
  t_qor_int reopen;
  t_qor_int nocache;
  t_filewatcher *watcher;
  short singleton;
  // The name lowered, for look-ups; made again whenever name changes.
  t_symbol *lowername;
  t_symbol *lowerfrom;
} t_project_dataspec;

typedef struct _project_searchpath_entry {
  t_object *owner;
  t_symbol *path;  // full path text, or "<none>"
  short folder;
  char recursive;
  char enabled;
  char readonly;
  t_symbol *label;
} t_project_searchpath_entry;

typedef struct _project {
  t_object ob;
  t_symbol *name;
  short folder;
  t_datetime creationdate;
  t_datetime modificationdate;
  t_linklist *searchpaths;  // t_project_searchpath_entry, owned
  t_pathcache_fast *searchcache;
  char searchpathsdirty;
  t_object *projectview;
  t_linklist *items[PROJECT_NUM_CATEGORIES];  // t_project_dataspec, freed by the project
  t_object *window;
  char preferlocal;
  char autoorganize;
  char hideprojectwindow;
  char showdependencies;
  char autolocalize;
  t_qor_int openpatchercount;
  t_filewatcher *watchers[PROJECT_NUM_WATCHERS];
  char noview;
  t_object *searchpatheditor;
  double viewrect[4];
  t_object *detailsbox;
  t_object *separatorbox;
  char detailsvisible;
  t_project_dataspec *cachedselection;
  char fromarchive;  // unpacked from an archive: its open actions need the user's consent
  // Items by lowered name, made again when an item is freed or renamed
  // (project_items_changed) or the number of items changes.
  void *itemindex;
  t_qor_int itemgeneration;
  t_qor_int indexedgeneration;
  t_qor_int indexedcount;
} t_project;

typedef t_qor_int (*t_project_visitor)(t_project *x, t_project_dataspec *item, void *arg);

QOR_BEGIN_C

// ---- Categories and look-ups (project_class.cpp) ----
t_project_catref *project_category_at(t_qor_int index);
t_project_catref *project_category_for_filekind(t_symbol *kind);
t_qor_int project_category_to_index(t_project_catref *cat);
t_qor_int project_resolve_catname(t_project *x, t_symbol *name, t_project_catref **cat);
t_qor_int project_category_accepts_file(t_project_catref *cat, t_symbol *kind);
t_linklist *project_list_for_category(t_project *x, t_project_catref *cat);
t_qor_int project_itemname_is_unique(t_project *x, t_symbol *name, t_project_dataspec **item);
t_qor_int project_iterate_specs(t_project *x, t_project_visitor fn, void *arg);
void project_free_dataspec(t_project *x, t_project_dataspec *item);
// To be called when an item in a list is renamed.
void project_items_changed(t_project *x);
t_qor_int project_spec_ispatcher(t_project_dataspec *item);
t_qor_int project_open_dataspec(t_project *x, t_project_dataspec *item);
t_qor_int project_isregistered(t_object *x);
void project_refreshview(t_project *x);
void string_tolower(const char *src, char *dst, size_t size);
void string_toupper(const char *src, char *dst, size_t size);
void string_firstupper(const char *src, char *dst, size_t size);
void project_reload(t_project *x);
void project_defer_open(t_project *x, t_project_dataspec *item);
t_project *project_newatpath(char *name, short parent, t_qor_int noview, t_qor_int replace);

// ---- The project file (project_file.cpp) ----
void project_save(t_project *x);
t_dictionary *project_serialize(t_project *x);
void project_initload(t_project *x);
void project_clear(t_project *x);
// The project file as a dictionary: its dates are seconds that may run past
// 2147483647 and are read and written as unsigned numbers.
t_qor_err project_file_read(const char *name, short folder, t_dictionary **d);
t_qor_err project_file_write(t_dictionary *d, const char *name, short folder);

// ---- Search paths (project_searchpath.cpp) ----
t_qor_int project_searchpath_doadd(t_project *x, t_symbol *path, t_qor_int recursive, t_qor_int index,
                                     t_qor_int enabled, t_symbol *label);
void project_searchpath_addself(t_project *x);
void project_searchpath_rebuild(t_project *x);
void project_searchpath_clear(t_project *x);
short project_locatefile(t_project *x, char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                         short numtypes, t_qor_int *local);
short project_locatefile_extended(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                                  short numtypes);
short project_locate_dataspec(t_project *x, t_project_dataspec *item, char *name, short *path, t_qor_int *local);
void project_update_dataspecs(t_project *x);
short project_resolvefile(t_project *x, const char *name, short *path);
// The application-wide search, and the project's search cache alone: 0 when found.
short project_global_search(char *name, short *path);
short project_cache_search(t_project *x, char *name, short *path);
void project_searchpath_class(t_class *c);

// ---- Items and dependencies (project_items.cpp) ----
t_project_dataspec *project_create_dataspec(t_project *x, t_symbol *name, t_symbol *kind, t_qor_int explicit_,
                                            t_qor_int local, t_qor_int toplevel, short singleton);
t_qor_int project_add_dataspec(t_project *x, t_project_dataspec *item);
t_qor_int project_add_file(t_project *x, const char *name, short path, t_qor_int index,
                             t_project_dataspec **out);
void project_delete_dataspec(t_project *x, t_project_dataspec *item, t_qor_int force);
void project_watch_dataspec(t_project *x, t_project_dataspec *item);
void project_add_dependencies_forspec(t_project *x, t_project_dataspec *item);
void project_update_dependencies_forspec(t_project *x, t_project_dataspec *item);
// Closes the item's open patcher and forgets it; false when it stays open
// (the user refused to close it).
bool project_close_dataspec(t_project *x, t_project_dataspec *item);
void project_remove_implicit(t_project *x);
t_qor_int project_add_toplevelpatcher(t_project *x, const char *name, short path);
short project_copylocalfile(t_project *x, t_project_catref *cat, const char *name, short from, short *out);
short project_movelocalfile(t_project *x, t_project_catref *cat, const char *name, short from, short *out);
// The commands "addexistingfile" and "addnewfile" (a category chooses the folder; null: the project folder).
void project_add_existingfile(t_project *x);
void project_do_add_newfile(t_project *x, t_project_catref *cat);
void project_items_class(t_class *c);

// ---- Folder, organisation, watchers, open actions (project_folder.cpp) ----
short project_getprojectfolder(t_project *x);
short project_getpathforcategory(t_project *x, t_project_catref *cat);
short project_managefolders(t_project *x);
void project_organize_setup(t_project *x);
t_qor_int project_organize(t_project *x);
void project_filewatchers_start(t_project *x);
void project_filewatchers_stop(t_project *x);
void project_filewatchers_free(t_project *x);
void project_openactions_read(t_project *x);
t_qor_int project_folder_isempty(short path);
void project_folder_class(t_class *c);

// ---- Consolidation, copies, snapshots and archives (project_archive.cpp) ----
// localize 1 gathers every item file into the project, 0 lets items use the
// global copies; snapshot_it packs a consolidated copy into an archive.
t_qor_int project_consolidate(t_project *x, t_qor_int localize, t_qor_int snapshot_it);
// A copy of the project folder under a new name, without a view and not in
// the registry; null when it cannot be made (an existing folder is never
// replaced).
t_project *project_clone(t_project *x, t_symbol *name, short destination);
// The proposed archive name "%s_%4d%02d%02d_%02d%02d%02d.qorzip" (512 bytes).
void project_snapshot_name(t_project *x, const t_datetime *when, char *out);
// The snapshot once its archive name and folder are chosen: 0 when written.
t_qor_int project_snapshot_write(t_project *x, const char *chosen, short folder);
void project_archive_class(t_class *c);
// "savecoll" (project_savecoll.cpp).
void project_savecoll_class(t_class *c);
// The enable function of the commands that are always enabled.
t_qor_int project_command_enabled(void *x, t_symbol *command);
// The command "projectsearchpaths": opens the search path editor.
t_qor_err project_searchpath_inspector(t_project *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv);
// Loads a project unpacked from an archive: its open actions ask first and
// its search paths stay inside its folder.
t_object *project_load_fromarchive(const char *name, short path);
void qorzlib_initclass(void);

QOR_END_C
