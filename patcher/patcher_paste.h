// Paste from old-format message text, "replace" (a box swapped for one built
// from a dictionary, keeping its id, stacking place and cords) and "imbed"
// (a patcher placed inside a box). Paste from a dictionary is the contents
// reader of patcher_read.h.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

struct binbuf;

// Evaluates the lines of old-format text b that are addressed to the box-
// building receivers "#N", "#P" and "#X", so that its box messages build
// boxes in x (with intopatcher, its own patcher line answers x instead of
// making a new patcher). Lines to any other receiver are skipped and each
// such receiver is reported once. 0.
QOR_API t_qor_err jpatcher_pastefrombinbuf(t_jpatcher *x, struct binbuf *b, t_qor_int intopatcher);
// "replace": argv[0] a replacement dictionary, an optional keep long, then
// the boxes (ids or monikers). -1 for bad arguments; the look-up's error
// without "boxes" or "box"; else 0.
QOR_API t_qor_err jpatcher_replace(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
// "imbed": box becomes x's containing box.
QOR_API void jpatcher_imbed(t_jpatcher *x, t_object *box);
// Calls the box's own "imbed" method, when its class has one, with newbox.
QOR_API t_qor_int jpatcher_imbedboxes(t_object *box, t_object *newbox);

// Adds "replace" and "imbed" to the patcher class.
QOR_API void jpatcher_paste_initclass(void);

QOR_END_C
