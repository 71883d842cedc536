// What the path service uses of the File Preferences window.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Refreshes the window's list of search-path slots when the window exists.
QOR_API t_qor_err filepreferences_update(void);

QOR_END_C
