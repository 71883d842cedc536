// Constructors of built-in object table rows whose classes are not built yet
// (the MIDI objects are in midiports.h and midimessages.h; comlet,
// vpreset; the built classes have their own headers), and the start-up calls of
// those classes. Each constructor posts "<name>: not built yet" as an error
// and makes no object.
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
QOR_API void *vpreset_new(t_atom_long n);
// Any arguments; s is the name the row was called under.
QOR_API void *comlet_new(t_symbol *s, long argc, t_atom *argv);

// Start-up calls of classes not built yet; they register nothing.
QOR_API void dictobj_initclass(void);

QOR_END_C
