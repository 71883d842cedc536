// The Watchpoints window's viewer box ("tapviewer") and its rows
// ("tapdisplay"), one per watchpoint, in a data view.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _jdataview;

typedef struct _tapdisplay {
  t_object d_ob;
  t_object *d_wiretap;
  t_object *d_viewer;
  t_symbol *d_patchertitle;
} t_tapdisplay;

// Registers "tapviewer" in "box" and "tapdisplay" in "nobox" (once).
QOR_API void tapviewer_initclass(void);
// The viewer new watchpoints are added to (the last one made), or null.
QOR_API t_object *tapviewer_current(void);
QOR_API struct _jdataview *tapviewer_dataview(t_object *viewer);
// Shows the whole history, oldest first, in a text editor window titled
// with name; nothing for an empty history.
QOR_API void history_open(struct _history *h, t_symbol *name);

// Adds a row for the watchpoint to the viewer (the current one when null;
// nothing without one).
QOR_API void tapviewer_addwiretap(t_object *watchpoint, t_object *viewer);
// Redraws every row of the current viewer (nothing without one).
QOR_API void tapviewer_redraw(void);

QOR_END_C
