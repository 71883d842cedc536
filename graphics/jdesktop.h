// Floating desktop windows painted by an owner object, monitors, the mouse
// pointer and cursors, and two helpers that place a rectangle on screen.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

typedef struct _jdesktopui t_jdesktopui;
typedef struct _jdesktopui_timer t_jdesktopui_timer;

// Standard cursors; any other value gives the arrow.
enum e_jmouse_cursortype {
  JMOUSE_CURSOR_NONE = 0,
  JMOUSE_CURSOR_ARROW = 1,
  JMOUSE_CURSOR_WAIT = 2,
  JMOUSE_CURSOR_IBEAM = 3,
  JMOUSE_CURSOR_CROSSHAIR = 4,
  JMOUSE_CURSOR_COPYING = 5,
  JMOUSE_CURSOR_POINTINGHAND = 6,
  JMOUSE_CURSOR_DRAGGINGHAND = 7,
  JMOUSE_CURSOR_RESIZE_LEFTRIGHT = 8,
  JMOUSE_CURSOR_RESIZE_UPDOWN = 9,
  JMOUSE_CURSOR_RESIZE_FOURWAY = 10,
  JMOUSE_CURSOR_RESIZE_TOPEDGE = 11,
  JMOUSE_CURSOR_RESIZE_BOTTOMEDGE = 12,
  JMOUSE_CURSOR_RESIZE_LEFTEDGE = 13,
  JMOUSE_CURSOR_RESIZE_RIGHTEDGE = 14,
  JMOUSE_CURSOR_RESIZE_TOPLEFTCORNER = 15,
  JMOUSE_CURSOR_RESIZE_TOPRIGHTCORNER = 16,
  JMOUSE_CURSOR_RESIZE_BOTTOMLEFTCORNER = 17,
  JMOUSE_CURSOR_RESIZE_BOTTOMRIGHTCORNER = 18
};

// Milliseconds between fade steps.
#define JDESKTOPUI_FADE_INTERVAL 33

// ---- Desktop windows (rectangles truncated to whole pixels) ------------------------
// A hidden, transparent, temporary window that ignores keys. The owner gets
// "paint" (owner, window) and "hittest" (owner, window, x, y) when it has
// them, and the mouse messages (owner, window, x, y, modifiers, wheel x,
// wheel y) as doubles but for the modifier bits.
QOR_API t_jdesktopui *jdesktopui_new(t_object *owner, t_qor_int flags, t_rect rect);
QOR_API void jdesktopui_destroy(t_jdesktopui *x);
QOR_API void jdesktopui_setvisible(t_jdesktopui *x, t_qor_int visible);
QOR_API t_jdesktopui *jdesktopui_setfadetimes(t_jdesktopui *x, t_qor_int fadein, t_qor_int fadeout);
QOR_API void jdesktopui_setposition(t_jdesktopui *x, double px, double py);
QOR_API void jdesktopui_setrect(t_jdesktopui *x, t_rect rect);
QOR_API void jdesktopui_setalwaysontop(t_jdesktopui *x, t_qor_int ontop);
QOR_API void jdesktopui_redraw(t_jdesktopui *x);
QOR_API void jdesktopui_redrawrect(t_jdesktopui *x, t_rect rect);
QOR_API void jdesktopui_getrect(t_jdesktopui *x, t_rect *rect);
// The context while the window paints (inside the owner's "paint"), else null.
QOR_API t_jgraphics *jdesktopui_get_jgraphics(t_jdesktopui *x);
// The window's opacity now (1 unless fading).
QOR_API double jdesktopui_getopacity(t_jdesktopui *x);
// Timers call the owner's method of the selector with (owner, timer, value).
QOR_API t_jdesktopui_timer *jdesktopui_createtimer(t_jdesktopui *x, t_symbol *selector, t_qor_int value);
QOR_API void jdesktopui_starttimer(t_jdesktopui_timer *t, t_qor_int interval);
QOR_API void jdesktopui_stoptimer(t_jdesktopui_timer *t, t_qor_int free);
QOR_API void jdesktopui_destroytimer(t_jdesktopui_timer *t);

// ---- Monitors ("usable" leaves out panels and docks) ----------------------------------
QOR_API t_qor_int jmonitor_getnumdisplays(void);
QOR_API void jmonitor_getdisplayrect(t_qor_int usable, t_qor_int index, t_rect *rect);
QOR_API void jmonitor_getdisplayrect_foralldisplays(t_qor_int usable, t_rect *rect);
QOR_API void jmonitor_getdisplayrect_forpoint(t_qor_int usable, double px, double py, t_rect *rect);

// ---- Mouse ---------------------------------------------------------------------------
QOR_API void jmouse_getposition_global(int32_t *px, int32_t *py);
QOR_API void jmouse_setposition_global(double px, double py);
QOR_API void jmouse_setposition_view(t_object *view, double cx, double cy);
QOR_API void jmouse_setposition_box(t_object *view, t_object *box, double bx, double by);
QOR_API t_object *jmouse_getobject(void);
QOR_API void jmouse_setcursor(t_object *view, t_object *box, t_qor_int type);
QOR_API void jmouse_setcursor_surface(t_object *view, t_object *box, t_jsurface *surface, int32_t hotx, int32_t hoty);

// ---- Placement -----------------------------------------------------------------------
QOR_API void jgraphics_position_one_rect_near_another_rect_but_keep_inside_a_third_rect(t_rect *r, const t_rect *anchor,
                                                                                        const t_rect *bounds);
// Flag bits, applied in this order: 1 centre x on the point, 2 centre y, 4
// below, 8 above, 16 left of, 32 right of (by offset), 64 right edges, 256
// left edges, 512 top edges, 128 bottom edges aligned with the reference;
// then kept 10 pixels inside the usable monitor of the point. x = y = -1
// takes the reference's centre.
QOR_API void rect_positionrect(const t_rect *reference, double px, double py, t_rect *r, t_qor_int flags,
                               t_qor_int offset);

QOR_END_C
