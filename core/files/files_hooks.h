// What the file layer asks of the floors above: the file database and the
// remote path synchroniser following the search list, file kinds, projects,
// the file preferences window, preference options, patchers reloaded after
// a merge and menus of folder items. The application fills the table at
// start-up; an unfilled hook does nothing (no project, no option defined).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qor_fileshooks {
  // Folders joining or leaving the search list (the file database).
  void (*database_addfolder)(short path);
  void (*database_removefolder)(short path, short follow);
  // The remote path synchroniser: its class (made by path_init) and the
  // root folders of the search list joining and leaving.
  void (*sync_initclass)(void);
  void (*sync_added)(short path, short recursive);
  void (*sync_removed)(short path);
  // A registered file type's kind, and a kind's icon file.
  void (*filekind_add)(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *description);
  void (*filekind_iconfileforname)(t_symbol *kind, const char *iconfile);
  // The project of the current event (null: none), and a file found in it.
  t_object *(*event_getproject)(void);
  short (*project_locatefile)(t_object *project, char *name, short *path, t_qor_uint *type,
                              const t_qor_uint *typelist, short numtypes);
  // The file preferences window after a path slot changed (0 when unfilled).
  t_qor_err (*filepreferences_update)(void);
  // Defines a preference option over a char flag unless it exists.
  void (*defineoption)(const char *name, const char *label, const char *category, char *flag);
  // Patchers of that file reload after a collective merge.
  void (*patcher_update)(t_symbol *filename);
  // Menus of folder items: clear the enumerated items, add one (0: added).
  void (*menu_clearenums)(t_object *menu, t_object *item);
  t_qor_int (*menu_addenum)(t_object *menu, t_object *item, const char *label);
} t_qor_fileshooks;

// Copies the table (null: unfilled again); the table in use.
QOR_API void qor_setfileshooks(const t_qor_fileshooks *hooks);
QOR_API const t_qor_fileshooks *qor_fileshooks(void);

QOR_END_C
