// The console window: the one console object that takes every posted line,
// its window and sidebar views, and its settings.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct t_jqorwindow;

// The console's classes and preferences.
QOR_API void jqorwindow_initclass(void);
// The console's preferences on the application object's class.
QOR_API void jqorwindow_definepreferences(void);
// Opens the console window or brings it to the front, making the console
// first when it does not exist yet.
QOR_API void jqorwindow_show(void);
// A further view of the console's rows for a patcher window's sidebar (its
// own patcher and box); null when none could be made.
QOR_API t_object *jqorwindow_makeview(t_symbol *kind);
// The console window's view while it is shown, else null.
QOR_API t_object *jqorwindow_windowview(void);
// A name (non-empty) and a size (above 0) replace the console font; a
// console given takes them into its data view.
QOR_API void jqorwindow_setfont(struct t_jqorwindow *x, t_symbol *name, double size);
// Writes the column settings and frees the console (quit).
QOR_API void jqorwindow_shutdown(void);

// Kept for old externals: both outputs 0.
QOR_API void post_getpos(short *x, short *y);

// The console's queue: one entry in, the oldest out (0, or -1 when there is
// none; the text is the caller's to free). Any thread.
QOR_API void jqorwindow_enqueue(struct t_jqorwindow *x, t_object *object, t_symbol *name, t_qor_int kind,
                                t_qor_int flags, const char *text);
QOR_API t_qor_err jqorwindow_dequeue(struct t_jqorwindow *x, t_object **object, t_symbol **name, char *kind,
                                     char *flags, char **text);
// Hands the lines posted before the console to it (run once it exists).
QOR_API void prepost_empty(void);

QOR_END_C
