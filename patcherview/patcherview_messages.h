// The view's messages beyond the relay and the window road: accessors of the
// editing surface, owner questions, drawer and bars, listeners, box text,
// images and find (the commands are in patcherview_commands.h).
#pragma once

#include "core/objects/class.h"
#include "graphics/jgraphics_types.h"
#include "graphics/jpopupmenu.h"
#include "patcherview/patcherview.h"

// Accessors, owner questions, drawer, bars, listeners and images.
void patcherview_addmessages(t_class *c);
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
// Shows the main view's find bar for this view; a locked view only through a
// find master that answers "showfind".
void patcherview_find(t_patcherview *x);
// The next and previous buttons.
void patcherview_findnext(t_patcherview *x);
void patcherview_findprev(t_patcherview *x);
// The menu of subpatchers with matches (null without any); the caller
// destroys it.
t_jpopupmenu *patcherview_findsubpatchermenu(t_patcherview *x);
// Deletes the view's mouse listeners (unregistering them) and their list.
void patcherview_freemouselisteners(t_patcherview *x);

// Setters of the bar attributes and "toolbarid": the frame follows.
t_qor_err patcherview_settoolbarvisible(t_patcherview *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err patcherview_setstatusbarvisible(t_patcherview *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err patcherview_setbookmarksbarvisible(t_patcherview *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err patcherview_settoolbarid(t_patcherview *x, t_object *attr, t_qor_int ac, t_atom *av);
// The window frame, made once; freed after the surface.
void patcherview_makeframe(t_patcherview *x);
void patcherview_freeframe(t_patcherview *x);
// The frame's message bar shows the patcher's first obtrusive error.
void patcherview_frame_obtrusiveerrors(t_patcherview *x);
// The frame's toolbar refreshes only outside transactions: restarts its timer.
void patcherview_frame_toolbartimer(t_patcherview *x);

// Operations that no message or command reaches in this edition.
void patcherview_setlocked(t_patcherview *x, t_qor_int flag);  // the view's lock stays fixed
t_qor_int patcherview_windsave(t_patcherview *x);              // saving patchers is not offered: 0
t_qor_int patcherview_windsaveas(t_patcherview *x);
t_qor_int patcherview_windsaveasproject(t_patcherview *x);
// Tells the view's clients that its title changed.
void patcherview_updatetitle(t_patcherview *x);
// The centre of the visible canvas area.
void patcherview_getcenter(t_patcherview *x, double *cx, double *cy);
// The shared tooltip window tracks the box's component in this view.
void patcherview_track_tooltip(t_patcherview *x, t_object *box);
