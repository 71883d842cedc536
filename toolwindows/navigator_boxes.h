// The least picture box ("fpic") and zoom rectangle ("zoomer") the navigator
// shows, registered in "box" only when no class of that name is there.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void navigator_boxes_initclasses(void);

QOR_END_C
