// The Watchpoints window: a locked patcher holding the viewer box, its
// rectangle ("tapwindow_rect") and its column widths ("tapwindow.qorpref").
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Registers "tapcontroller" and publishes tapcontroller_show as the thing of
// the symbol "tapcontroller_show" (once).
QOR_API void tapcontroller_initclass(void);
// Opens the window, making it when there is none.
QOR_API void tapcontroller_show(void);
// The window's controller and its patcher while the window exists, else null.
QOR_API t_object *tapcontroller_current(void);
QOR_API t_object *tapcontroller_patcher(void);
QOR_API void tapcontroller_definepreferences(void);

QOR_END_C
