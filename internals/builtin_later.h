// Constructors of built-in object table rows whose classes are not built yet
// Constructors of built-in object table rows whose classes are not built yet
// (comlet; the built classes have their own headers). Each constructor posts
// "<name>: not built yet" as an error and makes no object. vpreset_new is the
// preset box's (internals/preset_save.cpp).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "internals/follow.h"
#include "internals/midimessages.h"
#include "internals/midiports.h"
#include "internals/seq.h"
#include "internals/setclock.h"
#include "internals/timecode.h"

QOR_BEGIN_C

// Optional long.
QOR_API void *vpreset_new(t_qor_int n);
// Any arguments; s is the name the row was called under.
QOR_API void *comlet_new(t_symbol *s, long argc, t_atom *argv);


QOR_END_C
