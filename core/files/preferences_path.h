// The preferences folder: "Qor" in $XDG_CONFIG_HOME (default ~/.config).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The path id of the preferences folder (an empty or null name) or of its
// subfolder of that name, made when missing and create is nonzero. 0, or -1
// (nothing found or made, or a name that is not a plain folder name). When
// the folder "Qor" cannot be made, "Karvo '93" beside it is tried.
QOR_API short preferences_path(const char *name, short create, short *path);

// The older preferences location: none on this platform (-1).
QOR_API short preferences_oldpath(const char *name, short *path);
// The subfolder of a folder, made when missing and create is nonzero. 0 or -1.
QOR_API short preferences_subpath(const char *name, short parent, short create, short *path);

QOR_END_C
