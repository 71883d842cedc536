// The window-manager atoms the toolkit sets on its windows.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Makes them exist on the display before the toolkit opens it: the toolkit
// looks them up only if they exist, and on a screen without a window manager
// they do not, so its property requests would name atom 0 and Xlib would end
// the process. Without a display it does nothing.
QOR_API void window_manager_atoms_intern(void);

QOR_END_C
