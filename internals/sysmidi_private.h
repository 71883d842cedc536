// What the port manager's files share.
#pragma once

#include "internals/sysmidi.h"

// The sequencer driver stands for the default driver name.
#define SYSMIDI_DEFAULT_DRIVER "alsaseq"
// The older preference file, read for the default driver.
#define SYSMIDI_OLD_PREFS "qormidiprefs.txt"

struct linklist;

// The input list when isinput, else the output list.
struct linklist *sysmidi_list(t_sysmidi *x, t_qor_int isinput);
// Sends the selector without arguments to every driver that has it.
void sysmidi_eachdriver(t_sysmidi *x, t_symbol *sel);
// The driver of that name, compared without regard to case.
t_sysmidi_driver *sysmidi_findriver(t_sysmidi *x, t_symbol *name);
// "createinport"/"createoutport" name [driver]: to that driver, or with a
// null driver to the one named by the second argument.
void sysmidi_requestport(t_sysmidi *x, t_symbol *s, long argc, t_atom *argv, t_sysmidi_driver *driver);
// Creates the ring's mutex.
void sysmidi_ring_init(void);
// Nonzero while received packets wait in the ring.
t_qor_int sysmidi_ring_waiting(void);
// Takes the port out of its list and, for an input, out of the records
// still in the ring, under the ring's mutex: no packet for it is queued after.
void sysmidi_ring_remove(struct linklist *list, t_sysmidi_port *port, t_qor_int isinput);
// Frees a deleted port's record at the next take from the ring, once the
// dispatch of the packet taken before is through with it.
void sysmidi_ring_retire(t_sysmidi_port *port);
// A MIDI object holding a port: told of a deleted port even when the walk of
// the open patchers does not reach it. Unwatched when it is freed.
void sysmidi_watch(t_object *o);
void sysmidi_unwatch(t_object *o);
