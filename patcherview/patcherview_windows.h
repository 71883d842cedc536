// A view in its holder window.
#pragma once

#include "core/objects/class.h"
#include "graphics/jgraphics_types.h"
#include "patcherview/patcherview.h"

void patcherview_dovisible(t_patcherview *x, t_atom_long front);
void patcherview_invis(t_patcherview *x);
void patcherview_activate(t_patcherview *x, t_atom_long flag);
// Asks the holder for the window bounds that give the canvas that rectangle.
t_qor_err patcherview_setrect_holder(t_patcherview *x, const t_rect *r);
void patcherview_addwindowmethods(t_class *c);
