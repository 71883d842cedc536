// The Dependencies window of a patcher.
#pragma once

#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Opens the patcher's window (or brings it forward) and updates its table;
// the controller, or null.
t_object *dependencies_show(t_object *patcher);
// The window's dpviewer box, or null.
t_object *dependencies_viewer(t_object *controller);

QOR_END_C
