// The one-object inspector window.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Registers "singleinspector" in "nobox" (once).
QOR_API void singleinspector_initclass(void);
// The window inspecting the object: made, or the open one brought forward.
QOR_API t_object *singleinspector_new_for(t_object *o);
// The preferences window: the one inspecting the application object.
QOR_API t_object *singleinspector_show(void);

QOR_END_C
