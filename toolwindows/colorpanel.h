// The shared colour panel object: one client at a time owns the system
// colour panel and hears every colour the user picks. Clients edit through a
// `colorproxy`, which turns the panel's notices into begin, change, end and
// detached calls of one callback, a whole mouse gesture being one edit.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

enum {
  QOR_COLORPROXY_BEGIN = 1,
  QOR_COLORPROXY_CHANGE = 2,
  QOR_COLORPROXY_END = 3,
  QOR_COLORPROXY_DETACHED = 4,
};

typedef void (*t_colorproxy_callback)(void *userdata, t_qor_int type, const t_jrgba *colour);

// Registers the panel, proxy, popup and selector box classes and makes the
// panel object.
QOR_API void colorpanel_initclass(void);
// The panel object (null before the class set-up).
QOR_API t_object *colorpanel_get(void);
// With a colour: gives the panel to client and shows it with that colour.
// With null: takes the panel from client if client has it.
QOR_API void colorpanel_enable(t_object *client, const t_jrgba *colour);
// Shows a new colour in the panel, only when client owns it.
QOR_API void colorpanel_client_setcolor(t_object *client, const t_jrgba *colour);
QOR_API t_object *colorpanel_getclient(void);
QOR_API void colorpanel_startmousetracktimer(t_object *panel);
// One tick of the mouse-track timer: "colormouseup" once the button is up.
QOR_API void colorpanel_mousetrack_tick(t_object *panel);

QOR_API t_object *colorproxy_new(t_colorproxy_callback callback, void *userdata);
QOR_API void colorproxy_enable(t_object *proxy, const t_jrgba *colour);
QOR_API void colorproxy_setcolor(t_object *proxy, const t_jrgba *colour);
QOR_API t_qor_int colorproxy_getstate(t_object *proxy);

// The colour popup of a view's colour command: edits the colour attribute of
// the boxes or cords as one undoable step per gesture.
QOR_API t_object *colorpopup_new(t_object *view, t_qor_int count, t_object **objects);

QOR_END_C
