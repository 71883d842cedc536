// The circle track box: a ring of six segments drawn while the pointer is
// over the box; segments 3 to 5 carry a caption and a menu of placeholder
// items. Its caption window and segment hit test serve the circular menu
// over boxes too.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jdesktop.h"
#include "graphics/jgraphics_types.h"
#include "graphics/jpopupmenu.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

// The floating caption below a ring: a rounded label of a title in a colour.
// Its owner also hears "track" from the window's timer and hands it on.
typedef struct _circlecaption t_circlecaption;

typedef struct _circletrack {
  t_jbox t_box;
  int32_t t_segment;  // lit segment 0..5, -1 for none
  t_circlecaption *t_caption;
  char t_hover;
  char t_popupdepth;
  t_qor_int t_thickness;
  t_jpath *t_paths[6];
  double t_cachedwidth, t_cachedheight;
  double t_popupx, t_popupy;
  t_object *t_view;  // the view of the click that opened a menu
  t_jpopupmenu *t_menu;
  char t_reopen;
  char t_inside;
} t_circletrack;

QOR_API void circletrack_initclass(void);

// Segment 0..5 of a point at (dx, dy) from a ring's centre: segment i covers
// 12 + 2i to 2 + 2i o'clock; the distance does not matter.
QOR_API int circletrack_segment_of_offset(double dx, double dy);
// The segment under a box-relative point of a box w by h with thickness t.
QOR_API int circletrack_segment_at(double x, double y, double w, double h, t_qor_int t);
// Where segment's menu of height mh opens for a box h high whose top left is
// (sx, sy) on screen (segments 3 to 5; 0 elsewhere).
QOR_API void circletrack_menu_position(int segment, int sx, int sy, double h, int mh, double *x, double *y);

// A hidden caption window; "track" (every interval once started) calls
// track(arg) while it is non-null.
QOR_API t_circlecaption *circlecaption_new(void (*track)(void *arg), void *arg);
QOR_API void circlecaption_free(t_circlecaption *c);
// Shows the title (null: paints nothing) over rect in colour, on a rounded
// rectangle of the corner radius filled in the grey level.
QOR_API void circlecaption_show(t_circlecaption *c, t_rect rect, const char *title, t_jrgba colour, double radius,
                                double grey);
QOR_API void circlecaption_hide(t_circlecaption *c);
QOR_API t_qor_int circlecaption_isvisible(const t_circlecaption *c);
QOR_API const char *circlecaption_title(const t_circlecaption *c);
QOR_API t_jdesktopui *circlecaption_window(t_circlecaption *c);
QOR_API void circlecaption_starttrack(t_circlecaption *c, t_qor_int interval);
QOR_API void circlecaption_stoptrack(t_circlecaption *c);

QOR_END_C
