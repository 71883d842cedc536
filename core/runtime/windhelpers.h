// Window helpers of the kernel: cleaning windows so closing them asks
// nothing, moving the mouse pointer and the legacy cursor kinds.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Sets "dirty" of the window's patcher to 0; nothing without a patcher.
QOR_API void wind_clean(t_object *window);
// Cleans every window through the class method "iterate" of "jwind".
QOR_API void wind_allclean(void);
// Moves the pointer to x (high 16 bits) and y (low 16 bits, signed).
QOR_API void movecursor(t_qor_int position);
// Kinds 1 to 10 report that the cursor is not supported; others do nothing.
QOR_API void wind_setcursor(t_qor_int kind);

QOR_END_C
