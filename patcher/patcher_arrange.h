// Group operations on boxes: moving and sizing sets of boxes, layering
// passes, background, hidden creation, scaling, the containing box's offset
// and border, and the paste offset of new boxes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

// Rectangle symbol, dx, dy, boxes... -1 for fewer than 4 atoms or no memory.
QOR_API t_qor_err jpatcher_moveboxes(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_qor_err jpatcher_sizeboxes(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_qor_err jpatcher_movebox(t_jpatcher *x, t_object *box, t_symbol *rectsym, double dx, double dy);
QOR_API t_qor_err jpatcher_sizebox(t_jpatcher *x, t_object *box, t_symbol *rectsym, double dw, double dh);

// Layering passes over the marked boxes (0).
QOR_API t_qor_err jpatcher_bringtofront(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_qor_err jpatcher_sendtoback(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_qor_err jpatcher_bringforward(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_qor_err jpatcher_sendbackward(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_qor_err jpatcher_includebg(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_qor_err jpatcher_excludebg(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);

// Old-format messages on the first box and the newest box.
QOR_API void jpatcher_background(t_jpatcher *x);
QOR_API void jpatcher_noclick(t_jpatcher *x);
// Sends the patcher the message of the atoms with new boxes hidden.
QOR_API void *jpatcher_hidden(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);

// Factors are clamped to 1..10.
QOR_API void jpatcher_scale(t_jpatcher *x, double factor);
QOR_API void jpatcher_scalefonts(t_jpatcher *x, double factor);

// Forwarded to the containing box when it has the attribute.
QOR_API void jpatcher_offset(t_jpatcher *x, t_qor_int dx, t_qor_int dy);
QOR_API void jpatcher_border(t_jpatcher *x, t_qor_int n);

// Adds the paste offset to a new box; 0 when the offset is zero.
QOR_API t_qor_int jpatcher_offsetobject(t_jpatcher *x, t_object *box);

void jpatcher_arrange_initclass(void);

QOR_END_C
