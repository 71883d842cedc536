// What the patcher view asks of the floors above it: whether a box's object
// is a parameter and the start and end of a gesture on one (parameters); the
// console window going at quit, before the toolkit stops, the font panel and
// the navigator (tool windows); the object explorer's option, the files and
// reference entries objects offer, the object palette's start and the tab
// action menu (documentation); the key commands (the application). The application fills
// the table at start-up; unfilled, no object is a parameter, there is no
// console window to close, no font panel, no navigator, no palette and no key
// commands, the explorer makes no box of its own, objects offer no files or
// reference entries and a tab has no action menu.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qor_patcherviewhooks {
  t_qor_int (*is_parameter)(t_object *object);
  void (*gesture_begin)(t_object *object);
  void (*gesture_end)(t_object *object);
  void (*consolewindow_shutdown)(void);
  t_object *(*fontpanel)(void);
  // Makes the navigator once: its object through the out place, and the
  // patcher it shows.
  t_object *(*navigatepalette_startup)(t_object **palette, t_object *view);
  // Shows the view in the navigator's holder view.
  void (*navigatepalette_update)(t_object *palette, t_object *holderview, t_object *view);
  // Whether the object explorer always makes a new object box.
  t_qor_int (*explorer_createobjectbox)(void);
  // The file entries an object offers for dragging and the message of each
  // (two new arrays of *count symbols, the caller's).
  t_qor_err (*getdragfiles)(t_object *target, long *count, t_symbol ***names, t_symbol ***messages);
  // The "See Also" entries of a class's reference information (a new block
  // of *count entry records of the t_objectinfo layout, the caller's, freed
  // with sysmem_freeptr), and opening one entry (a record of that block).
  void (*objectinfo_getseealsos)(t_object *info, t_qor_int *count, t_object ***infos);
  void (*objectinfo_open)(t_object *info);
  // The key commands of a context offered in a namespace (the application's
  // receiver): two new arrays of *count symbols, the caller's.
  void (*getkeycommands)(t_symbol *name_space, t_symbol *context, t_qor_int *count, t_symbol ***keys,
                         t_symbol ***instructions);
  // Starts the palette once: its patcher, the palette object to *palette.
  t_object *(*objectpalette_startup)(t_object **palette, const double *prefrect);
  // A one-line text edited at the box in a modal window: 0 when confirmed,
  // with *text a copy the caller frees.
  t_qor_int (*boxeditorwindow)(t_object *box, t_object *view, const char *label, const char *initial,
                               t_qor_int returncommits, char **text);
  // Shows the patcher's dependency list window.
  void (*dependencies_show)(t_object *patcher);
  // Pops up the tab action menu of the view at the screen point.
  void (*tabmenu_popup)(t_object *view, const char *text, t_qor_int x, t_qor_int y);
} t_qor_patcherviewhooks;

// Copies the table (null: unfilled again); the table in use.
QOR_API void qor_setpatcherviewhooks(const t_qor_patcherviewhooks *hooks);
QOR_API const t_qor_patcherviewhooks *qor_patcherviewhooks(void);

QOR_END_C
