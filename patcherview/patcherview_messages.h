// The view's messages beyond the relay and the window road: accessors of the
// editing surface, owner questions, drawer and bars, listeners, box text,
// images, find and the command table.
#pragma once

#include "core/objects/class.h"
#include "graphics/jgraphics_types.h"
#include "patcherview/patcherview.h"

// Accessors, owner questions, drawer, bars, listeners and images.
void patcherview_addmessages(t_class *c);
// The command table, "command", "anything", "updatecommand" and the tools.
void patcherview_addcommands(t_class *c);
// The find bar's messages and the tinges.
void patcherview_addfindmessages(t_class *c);

// The holder's "assoc" when set, else the view.
t_patcherview *patcherview_rootview(t_patcherview *x);
// The visible canvas area; zeros without an editing surface.
void patcherview_getvisiblecanvasrect(t_patcherview *x, t_rect *r);
// A new image surface of the canvas rectangle (whole content when null or
// empty) at the zoom; null without an editing surface or for an empty picture.
t_jsurface *patcherview_dogetimage(t_patcherview *x, const t_rect *r, double zoom);
// The find results and their lists, emptied.
void patcherview_clearsearchresults(t_patcherview *x);
// The find queue element's search.
void patcherview_findqfn(t_patcherview *x);
// Deletes the view's mouse listeners (unregistering them) and their list.
void patcherview_freemouselisteners(t_patcherview *x);
