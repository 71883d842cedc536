// What opening documents uses of the file layer's dialogs and recent files.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/files/filedialogs.h"

QOR_BEGIN_C

// Enters a file in the recent list: records nothing in this edition.
QOR_API void recent_add(const char *name, short path);

QOR_END_C
