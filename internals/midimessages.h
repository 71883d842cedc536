// Constructors of the MIDI message classes that work on numbers only.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Optional channel (1 when 0).
QOR_API void *midiformat_new(t_qor_int channel);
QOR_API void *midiparse_new(void);
QOR_API void *stripnote_new(void);
// No row of the built-in table: initial velocity and sustain switch.
QOR_API void *sustain_new(t_qor_int velocity, t_qor_int on);

QOR_END_C
