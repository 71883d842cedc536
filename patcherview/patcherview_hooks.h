// What the patcher view asks of the tool windows: the console window goes at
// quit, before the toolkit stops. The application fills the table at
// start-up; unfilled, there is no console window to close.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qor_patcherviewhooks {
  void (*consolewindow_shutdown)(void);
} t_qor_patcherviewhooks;

// Copies the table (null: unfilled again); the table in use.
QOR_API void qor_setpatcherviewhooks(const t_qor_patcherviewhooks *hooks);
QOR_API const t_qor_patcherviewhooks *qor_patcherviewhooks(void);

QOR_END_C
