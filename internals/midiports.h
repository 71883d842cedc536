// What the MIDI box classes share: the argument parser, the plug-in
// interface look-up and the input buses.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "internals/sysmidi.h"

QOR_BEGIN_C

// Called by getmidiargs with the class name, the port id, the first and
// second numbers, the count of atoms after the port argument, the port's
// abbreviation and whether the port argument was found.
typedef void *(*t_midiargs_new)(t_symbol *classname, t_qor_int id, t_qor_int n1, t_qor_int n2,
                                t_qor_int count, t_qor_int abbrev, t_qor_int found);
QOR_API void *getmidiargs(t_midiargs_new fn, t_qor_int isinput, t_symbol *classname, long argc, t_atom *argv);

// The plug-in host's port object of the object's patcher, or null.
QOR_API t_object *midi_pluginterface(t_object *x);
// Typed "input" messages name only ports the manager holds.
QOR_API bool midi_heldport(void *port, t_qor_int isinput);
// The port the plug-in interface answers ("midiinport" or "midioutport").
QOR_API t_sysmidi_port *midi_askport(t_object *plug, t_qor_int isinput);

QOR_API void *midiin_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *rtin_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *sysexin_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *midiout_new(t_symbol *s, long argc, t_atom *argv);
// notein .. bendout: the row's name picks the class.
QOR_API void *midi_channel_new(t_symbol *s, long argc, t_atom *argv);
// Clears the port of a channel input object (notein .. bendin) that has no
// plug-in interface: it then listens to every port, told apart by channel.
QOR_API void stdin_noport(t_object *x);

QOR_END_C
