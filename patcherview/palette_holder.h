// The object palette shown for a view: started once through the hooks, its
// patcher held in a "jpatcherholder" window with the view as target.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Starts the palette with the "objectpalette_rect" preference when it has not
// started, and answers a new view of the palette patcher (null without a
// palette or a display).
QOR_API t_object *patcherview_initpalettepatcher(t_object *view);
// The palette's rectangle once it has started (its "getrect"), else the
// stored preference.
void patcherview_palette_getrect(double *rect);
void patcherview_palette_setrect(const double *rect);

QOR_END_C
