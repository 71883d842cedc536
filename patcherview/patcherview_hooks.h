// What the patcher view asks of the floors above it: whether a box's object
// is a parameter and the start and end of a gesture on one (parameters), and
// the console window going at quit, before the toolkit stops, and the font
// panel (tool windows), and the object palette's start (documentation). The
// application fills the table at start-up; unfilled, no object is a
// parameter and there is no console window to close, no font panel and no
// palette.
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
  // Starts the palette once: its patcher, the palette object to *palette.
  t_object *(*objectpalette_startup)(t_object **palette, const double *prefrect);
} t_qor_patcherviewhooks;

// Copies the table (null: unfilled again); the table in use.
QOR_API void qor_setpatcherviewhooks(const t_qor_patcherviewhooks *hooks);
QOR_API const t_qor_patcherviewhooks *qor_patcherviewhooks(void);

QOR_END_C
