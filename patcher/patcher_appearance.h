// How a patcher looks and how its window opens: colours, grid, rectangles,
// zoom and window options, the class-wide colour of placeholder boxes and
// the answers the inspector asks for.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

QOR_API void jpatcher_setbgcolor(t_jpatcher *x, double r, double g, double b, double a);
// The class-wide colour of placeholder boxes (read once from the Object
// Defaults' "jpatcher_boguscolor" when it has one).
QOR_API void jpatcher_get_boguscolor(t_jrgba *colour);
// The Object Defaults' value of the patcher's attribute, when it has one.
QOR_API void jpatcher_getdefaultcolor(t_jpatcher *x, t_symbol *attrname, t_jrgba *colour);
// Stores each value above 1 when either differs; raises "snaptogrid".
QOR_API void jpatcher_setgridsize(t_jpatcher *x, double gx, double gy);
// The first view's rectangle, else defrect. -1 for a null patcher or rect.
QOR_API t_qor_err jpatcher_setrect(t_jpatcher *x, double left, double top, double width, double height);
QOR_API t_qor_err jpatcher_getrect(t_jpatcher *x, t_rect *rect);
QOR_API void jpatcher_setopenrect(t_jpatcher *x, double left, double top, double width, double height);
// Every view's zoom, else the stored one; the first view's, else the stored.
QOR_API void jpatcher_setzoomfactor(t_jpatcher *x, double zoom);
QOR_API double jpatcher_getzoomfactor(t_jpatcher *x);
QOR_API void jpatcher_setbglocked(t_jpatcher *x, t_qor_int flag);
// "brgb": red, green and blue from 0 to 255; "brgba": a colour.
QOR_API void jpatcher_brgb(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API void jpatcher_brgba(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);

// Adds "brgb", "brgba", "setbglock" and the inspector answers to the class.
QOR_API void jpatcher_appearance_initclass(void);

QOR_END_C
