// The least of the patcher's Dependencies window.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Shows the patcher's dependency list; for now as its file list in a text
// window (the patcher's "listfiles"), not yet the Dependencies window.
QOR_API void dependencies_show(t_object *patcher);

QOR_END_C
