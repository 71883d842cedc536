// What Object Defaults ask of the floors above when a skin is saved: the
// text-entry dialog for its name and refreshing the menu of skins. The
// application fills the table at start-up; unfilled, the dialog is cancelled
// and no menu is refreshed.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qor_settingshooks {
  // Modal text entry: the button pressed, *text the entered text (kept by
  // the dialog until its next call) or null.
  t_qor_int (*showtext)(const char *title, const char *prompt, t_qor_int flags, char **text);
  // The items of a command's menu are made again when next shown.
  void (*command_invalidate)(t_symbol *command, t_object *menu, t_object *owner);
} t_qor_settingshooks;

// Copies the table (null: unfilled again); the table in use.
QOR_API void qor_setsettingshooks(const t_qor_settingshooks *hooks);
QOR_API const t_qor_settingshooks *qor_settingshooks(void);

QOR_END_C
