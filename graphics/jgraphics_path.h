// Paths of a drawing context (kept in device coordinates), filling,
// stroking, painting, the quick operations and free-standing paths.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_context.h"

QOR_BEGIN_C

// ---- The current path (user coordinates) -----------------------------------
QOR_API void jgraphics_new_path(t_jgraphics *g);
QOR_API void jgraphics_move_to(t_jgraphics *g, double x, double y);
QOR_API void jgraphics_line_to(t_jgraphics *g, double x, double y);
QOR_API void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3);
QOR_API void jgraphics_rel_move_to(t_jgraphics *g, double x, double y);
QOR_API void jgraphics_rel_line_to(t_jgraphics *g, double x, double y);
QOR_API void jgraphics_rel_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3);
QOR_API void jgraphics_close_path(t_jgraphics *g);
QOR_API void jgraphics_rectangle(t_jgraphics *g, double x, double y, double w, double h);
QOR_API void jgraphics_ellipse(t_jgraphics *g, double x, double y, double w, double h);
// Added in device coordinates, without the user matrix.
QOR_API void jgraphics_oval(t_jgraphics *g, double x, double y, double w, double h);
QOR_API void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double w, double h, double ovalwidth,
                                         double ovalheight);
// whichside: 0 top, 1 left, 2 bottom, 3 right.
QOR_API void jgraphics_bubble(t_jgraphics *g, double bodyx, double bodyy, double bodyw, double bodyh,
                              double cornersize, double tipx, double tipy, t_qor_int whichside,
                              double tipposition, double tipwidth);
QOR_API void jgraphics_arc(t_jgraphics *g, double cx, double cy, double r, double a1, double a2);
QOR_API void jgraphics_arc_negative(t_jgraphics *g, double cx, double cy, double r, double a1, double a2);
QOR_API void jgraphics_ovalarc(t_jgraphics *g, double cx, double cy, double rx, double ry, double a1, double a2);
QOR_API void jgraphics_append_path(t_jgraphics *g, t_jpath *path);
// Replaces the current path by its version with rounded corners.
QOR_API void jgraphics_path_roundcorners(t_jgraphics *g, double radius);
// The current position in user coordinates; both outputs are required.
QOR_API void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y);

// ---- Using the current path ------------------------------------------------------
QOR_API void jgraphics_fill(t_jgraphics *g);
QOR_API void jgraphics_fill_preserve(t_jgraphics *g);
QOR_API void jgraphics_fill_with_alpha(t_jgraphics *g, double alpha);
QOR_API void jgraphics_fill_preserve_with_alpha(t_jgraphics *g, double alpha);
QOR_API void jgraphics_stroke(t_jgraphics *g);
QOR_API void jgraphics_stroke_preserve(t_jgraphics *g);
QOR_API void jgraphics_stroke_with_alpha(t_jgraphics *g, double alpha);
QOR_API void jgraphics_stroke_preserve_with_alpha(t_jgraphics *g, double alpha);
QOR_API void jgraphics_paint(t_jgraphics *g);
QOR_API void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha);
// A copy of the current path (device coordinates), owned by the caller.
QOR_API t_jpath *jgraphics_copy_path(t_jgraphics *g);
// Bounding corners in user coordinates; an empty path maps (1e9, 1e9) and
// (-1e9, -1e9). All four outputs are required.
QOR_API void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2);
QOR_API t_qor_int jgraphics_in_fill(t_jgraphics *g, double x, double y);
QOR_API t_qor_int jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1, double x2, double y2);

// ---- Quick operations: the state's colour, whole pixels ---------------------------
QOR_API void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2, double width);
QOR_API void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double w, double h, double width);
QOR_API void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double w, double h);
QOR_API void jgraphics_diagonal_line_fill(t_jgraphics *g, double linewidth, double x, double y, double w, double h);

// ---- Free-standing paths -----------------------------------------------------------
QOR_API void jgraphics_path_destroy(t_jpath *path);  // null is ignored
// 1 when the segment crosses the path (tolerance 1.0), else 0.
QOR_API t_qor_int jgraphics_path_intersectsline(t_jpath *path, double x1, double y1, double x2, double y2);
QOR_API double jgraphics_path_getlength(t_jpath *path);
QOR_API void jgraphics_path_getpointalongpath(t_jpath *path, double distance, double *x, double *y);
// The distance along the path of its point nearest to (x, y).
QOR_API double jgraphics_path_getnearestpoint(t_jpath *path, double x, double y);
QOR_API t_jpath *jgraphics_path_createstroked(t_jpath *path, double thickness, t_qor_int join, t_qor_int cap);
QOR_API t_qor_int jgraphics_ptinroundedrect(double x, double y, t_rect rect, double ovalwidth, double ovalheight);

QOR_END_C
