// A view in its holder window.
#pragma once

#include "core/objects/class.h"
#include "graphics/jgraphics_types.h"
#include "patcherview/patcherview.h"

void patcherview_dovisible(t_patcherview *x, t_qor_int front);
void patcherview_invis(t_patcherview *x);
void patcherview_activate(t_patcherview *x, t_qor_int flag);
// Tells each "active" object of the patcher the activation flag.
void patcherview_runactiveobjects(t_patcherview *x, t_qor_int flag);
// Asks the holder for the window bounds that give the canvas that rectangle.
t_qor_err patcherview_setrect_holder(t_patcherview *x, const t_rect *r);
void patcherview_addwindowmethods(t_class *c);
// Rectangles of the view: the owner answers first ("getrect", "setrect",
// "getwindowrect", "setwindowrect"), then the surface, frame and holder.
t_qor_err patcherview_getrect(t_patcherview *x, t_rect *r);
t_qor_err patcherview_setrect(t_patcherview *x, const t_rect *r);
t_qor_err patcherview_getwindowrect(t_patcherview *x, t_rect *r);
t_qor_err patcherview_setwindowrect(t_patcherview *x, const t_rect *r);
// The canvas area the viewport shows, and the whole content in canvas units.
t_rect patcherview_getvisiblecanvasrect(t_patcherview *x);
t_rect patcherview_getviewspan(t_patcherview *x);
// Zooms and scrolls so that the canvas rectangle fills the viewport.
t_qor_err patcherview_setvisiblecanvasrect(t_patcherview *x, const t_rect *r);
void patcherview_setpresentation(t_patcherview *x, char on);
