// The time-code classes: tcin makes no object, timein never sends, and
// timeout makes no object. Their interfaces are kept for patchers that name
// them.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The "tcin" row: parses the MIDI port arguments, makes no object.
QOR_API void *tcin_new(t_symbol *s, long argc, t_atom *argv);
// No row: reporting interval in ms (0 gives 100).
QOR_API void *timein_new(t_qor_int interval);
QOR_API void *timeout_new(void);

QOR_END_C
