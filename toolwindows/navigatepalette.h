// The navigator: one small patcher per run that shows a reduced picture of a
// view. Least for now: its object and an empty navigator patcher; updating
// only gives the holder view the navigator's size (no picture, no zoomer).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Makes the class and its one instance (through the out place) and the
// navigator patcher for the view; answers that patcher (null on failure).
QOR_API t_object *navigatepalette_startup(t_object **palette, t_object *view);
// Shows the view in the navigator's holder view.
QOR_API void navigatepalette_update(t_object *palette, t_object *holderview, t_object *view);

QOR_END_C
