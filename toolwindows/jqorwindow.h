// The console window.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Opens the console window or brings it to the front (no window yet).
QOR_API void jqorwindow_show(void);
// Writes the console window's settings and frees it (quit).
QOR_API void jqorwindow_shutdown(void);

QOR_END_C
