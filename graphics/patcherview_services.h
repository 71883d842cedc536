// What the patcher model and the drawing helpers use of the patcher view,
// which patcherview/ defines.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

// The drawing context a view holds while one of its boxes or cords paints
// (null at other times); the view's paint sets it around each box and cord.
QOR_API t_jgraphics *patcherview_get_jgraphics(t_object *view);
// 0; -1 for a null view.
QOR_API t_qor_err patcherview_set_jgraphics(t_object *view, t_jgraphics *g);
// The view whose editing surface is at a global screen point, or holds the
// component there; null when none.
QOR_API t_object *patcherview_findpatcherview(t_qor_int x, t_qor_int y);

// The component that shows a bpatcher box in one view of the enclosing
// patcher (patcherview/bpatcher_component.h).
struct _jbpatcher;

// A new component for the box in `parentview`; the view becomes its owner.
QOR_API void *bpatchercomponent_new(struct _jbpatcher *x, t_object *parentview);
// The component, when c is one; else null.
QOR_API void *bpatchercomponent_cast(void *c);
QOR_API void bpatchercomponent_attach(void *c, t_object *patcher);
QOR_API void bpatchercomponent_resize(void *c);
QOR_API void bpatchercomponent_updateoffset(void *c);
QOR_API void bpatchercomponent_zoomto(void *c, double zoom);
QOR_API t_object *bpatchercomponent_parentview(void *c);
QOR_API t_object *bpatchercomponent_innerview(void *c);
// The inner view's scroll bars follow the box's settings.
QOR_API void jbpatcher_updatecomponentscrollbars(void *c);
// The holder's "vis" and "invis": the inner view's surface into the host
// component, filling it, or out of its parent.
QOR_API void bpatchercomponent_showsurface(void *host, t_object *innerview);
QOR_API void bpatchercomponent_hidesurface(t_object *innerview);

QOR_END_C
