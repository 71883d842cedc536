// The shared font panel object: follows the active window, shows the common
// font of its font targets in the system font panel and applies the user's
// choice to them, and keeps the recent and favourite font lists.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;

enum { QOR_FONTMIXED_NAME = 1, QOR_FONTMIXED_FACE = 2, QOR_FONTMIXED_SIZE = 4 };

QOR_API t_object *fontpanel_getinstance(void);
// Gives a window class the font-target attributes and the commands
// "showfontpanel" and "hidefontpanel".
QOR_API void fontpanel_clientwindow_initclass(struct mclass *c);
QOR_API void fontpanel_clientwindow_getfontinfo(t_object *window, t_symbol **name, double *size, t_qor_int *face);
QOR_API void fontpanel_clientwindow_setfontinfo(t_object *window, t_symbol *name, double size, t_qor_int face);
QOR_API t_symbol *fontpanel_enforce_fixedwidth(t_symbol *name);
QOR_API void fontpanel_addrecent(t_symbol *name);
QOR_API struct dictionary *fontpanel_getrecent(void);
QOR_API struct dictionary *fontpanel_getfavorites(void);
QOR_API t_qor_int fontpanel_isvisible(void);
QOR_API void fontpanel_hide(void);
// The mixed flags of the current targets (names, faces, sizes differing).
QOR_API t_qor_int fontpanel_getmixed(void);
// The targets the panel now applies to, and the window it follows.
QOR_API t_qor_int fontpanel_gettargets(t_object ***targets);
QOR_API t_object *fontpanel_getwindow(void);
// Applies a font attribute to the targets; 1 when something changed.
QOR_API t_qor_int fontpanel_setattr(t_symbol *attribute, t_qor_int count, t_atom *values);
// Forgets the instance's lists and targets (for tests; the object stays).
QOR_API void fontpanel_reset(void);

QOR_END_C
