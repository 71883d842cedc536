// What the patcher model and the window layer use of the tool windows, which
// toolwindows/ defines: shutdown of the colour and font panels, the
// text-entry dialog, showing boxes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void swatches_shutdown(void);
QOR_API void fontpanel_shutdown(void);
// Brings the font panel up to date with the current selection.
QOR_API void fontpanel_refresh(void);
// Adds a favourite font (once); reading the favourites back: the count and
// one by index (null past the end).
QOR_API void fontpanel_addfavorite(t_symbol *name);
QOR_API t_qor_int fontpanel_favoritecount(void);
QOR_API t_symbol *fontpanel_getfavorite(t_qor_int index);
// A modal one-line text prompt: 1 for OK, with *text the entered text (kept
// by the dialog until its next call), 0 for Cancel with *text null.
QOR_API t_qor_int jdialog_showtext(const char *prompt, const char *initial, t_qor_int ignored, char **text);
// Revealing objects in their patchers. A patcher view of the object's
// patcher (opened and brought to the front when open is nonzero), or null.
QOR_API t_object *object_reveal(t_object *x, t_qor_int open);
// Reveals the first object (or only looks for a view it already has) and
// highlights the objects' boxes, each offered the extra object; the view's
// "tinge" answer, or null.
QOR_API void *object_show(t_qor_int count, t_object **objects, t_object *extra);
QOR_API void *object_show_ifvisible(t_qor_int count, t_object **objects, t_object *extra);
QOR_API void *object_tinge(t_object *view, t_qor_int count, t_object **objects, t_object *extra);
// Opens the inspector on the objects' boxes in the first object's patcher.
QOR_API void object_inspect(t_qor_int count, t_object **objects);

QOR_END_C
