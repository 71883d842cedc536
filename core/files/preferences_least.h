// The preferences folder, $XDG_CONFIG_HOME/Qor (default ~/.config/Qor).
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// The path id of the preferences folder (a null or empty name) or of a named
// subfolder of it, made when create is nonzero; 0, or -1 when it is missing
// or cannot be made.
QOR_API short preferences_path(const char *name, short create, short *path);

QOR_END_C
