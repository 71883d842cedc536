// The MIDI Setup window: one row a port of the MIDI port manager, editing
// the ports' enabled flag, abbreviation and channel offset in place.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _jdataview;

// Registers "devdisplay", "deviceviewer" and "midisetup" (once).
QOR_API void midisetup_initclass(void);
// Opens the window, making it on first use, and brings it to the front.
QOR_API void midisetup_show(void);
// Redraws the rows of the open window.
QOR_API void midisetup_invalidate(void);
// Takes the row of a port record the manager deletes out of the window.
QOR_API void midisetup_portdeleted(void *port);
// The window and its patcher while it exists, else null.
QOR_API t_object *midisetup_current(void);
QOR_API t_object *midisetup_patcher(void);
// The viewer box made last (cleared when it is freed) and its data view.
QOR_API t_object *deviceviewer_current(void);
QOR_API struct _jdataview *deviceviewer_dataview(t_object *viewer);
// The viewer's rows in order.
QOR_API t_qor_int deviceviewer_rowcount(t_object *viewer);
QOR_API t_object *deviceviewer_row(t_object *viewer, t_qor_int index);
// The remembered rectangle of the next opening.
QOR_API void midisetup_getrect(double *x, double *y, double *width, double *height);

QOR_END_C
