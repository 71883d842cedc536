// The least picture box ("fpic", which the navigator and the About window
// show) and zoom rectangle ("zoomer", the navigator's), registered in "box"
// only when no class of that name is there.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void navigator_boxes_initclasses(void);

QOR_END_C
