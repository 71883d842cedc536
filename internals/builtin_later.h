// Constructors of built-in object table rows whose classes are not built yet
// (MIDI objects, comlet, seq, follow, setclock, midiparse, stripnote,
// midiformat), and the start-up calls of those classes. Each constructor
// posts "<name>: not built yet" as an error and makes no object. vpreset_new
// is the preset box's (internals/preset_save.cpp).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// No arguments.
QOR_API void *midiparse_new(void);
QOR_API void *stripnote_new(void);
// Optional long.
QOR_API void *vpreset_new(t_atom_long n);
QOR_API void *midiformat_new(t_atom_long channel);
// Any arguments; s is the name the row was called under.
QOR_API void *comlet_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *midi_channel_new(t_symbol *s, long argc, t_atom *argv);  // pgmin .. polyout
QOR_API void *midiin_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *midiout_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *sysexin_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *rtin_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *tcin_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *seq_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *follow_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *setclock_new(t_symbol *s, long argc, t_atom *argv);


QOR_END_C
