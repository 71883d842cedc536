// The least of the kernel services that start-up and shutdown call and that
// are not built yet: each entry says what it does not do yet.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/files/xpcoll.h"
#include "core/files/filedialogs.h"
#include "core/files/prototype.h"

QOR_BEGIN_C

// Collectives (xpcoll_init, xpcoll_open, xpcoll_load, ...).
// Event reporting.
QOR_API void eventreporter_init(void);
// Shutdown of files and search paths.
QOR_API void path_saveprefpaths(void);
// The start-up progress report (no splash screen in this edition).
QOR_API void sysabout_post(const char *fmt, ...);

QOR_END_C
