// Drawing contexts: creation, the state stack, groups, the user matrix,
// line settings, matrix records and rectangle helpers.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

// Line caps, joins and fill rules of the state.
enum e_jgraphics_linecap { JGRAPHICS_LINECAP_BUTT = 0, JGRAPHICS_LINECAP_ROUND = 1, JGRAPHICS_LINECAP_SQUARE = 2 };
enum e_jgraphics_linejoin { JGRAPHICS_LINEJOIN_MITER = 0, JGRAPHICS_LINEJOIN_ROUND = 1, JGRAPHICS_LINEJOIN_BEVEL = 2 };
enum e_jgraphics_fillrule { JGRAPHICS_FILLRULE_WINDING = 0, JGRAPHICS_FILLRULE_EVENODD = 1 };

// ---- Contexts (1 reference at creation) ----------------------------------------
// Over an image surface; with none, over a new 1 x 1 surface of its own.
QOR_API t_jgraphics *jgraphics_create(t_jsurface *target);
// The same with a base transform scaling uniformly by zoom.
QOR_API t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom);
QOR_API t_jgraphics *jgraphics_reference(t_jgraphics *g);
QOR_API void jgraphics_destroy(t_jgraphics *g);
// No reference is added by either.
QOR_API t_jsurface *jgraphics_get_target(t_jgraphics *g);
QOR_API t_jsurface *jgraphics_get_group_target(t_jgraphics *g);

// ---- State stack and groups ------------------------------------------------------
QOR_API void jgraphics_save(t_jgraphics *g);
QOR_API void jgraphics_restore(t_jgraphics *g);  // nothing saved: does nothing
QOR_API void jgraphics_push_group(t_jgraphics *g);
// An image pattern over the group (the caller's reference).
QOR_API t_jpattern *jgraphics_pop_group(t_jgraphics *g);
QOR_API void jgraphics_pop_group_to_source(t_jgraphics *g);
// The group surface with a reference for the caller.
QOR_API t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g);

// ---- User matrix -------------------------------------------------------------------
QOR_API void jgraphics_translate(t_jgraphics *g, double tx, double ty);
QOR_API void jgraphics_scale(t_jgraphics *g, double sx, double sy);
QOR_API void jgraphics_rotate(t_jgraphics *g, double angle);
QOR_API void jgraphics_transform(t_jgraphics *g, const t_jmatrix *m);
QOR_API void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *m);
QOR_API void jgraphics_identity_matrix(t_jgraphics *g);
// These three need a context and every output.
QOR_API void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *m);
QOR_API void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y);
QOR_API void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y);

// ---- Matrix records (single precision except the init functions) ------------------
QOR_API t_jmatrix *jgraphics_matrix_init(t_jmatrix *m, double xx, double yx, double xy, double yy, double x0, double y0);
QOR_API void jgraphics_matrix_init_identity(t_jmatrix *m);
QOR_API void jgraphics_matrix_init_translate(t_jmatrix *m, double tx, double ty);
QOR_API void jgraphics_matrix_init_scale(t_jmatrix *m, double sx, double sy);
QOR_API void jgraphics_matrix_init_rotate(t_jmatrix *m, double angle);
QOR_API void jgraphics_matrix_transform_point(const t_jmatrix *m, double *x, double *y);
// a followed by b.
QOR_API void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *a, const t_jmatrix *b);
QOR_API void jgraphics_matrix_invert(t_jmatrix *m);  // unchanged when singular
// m followed by the operation.
QOR_API void jgraphics_matrix_translate(t_jmatrix *m, double tx, double ty);
QOR_API void jgraphics_matrix_scale(t_jmatrix *m, double sx, double sy);
QOR_API void jgraphics_matrix_rotate(t_jmatrix *m, double angle);

// ---- Line settings -------------------------------------------------------------------
QOR_API void jgraphics_set_line_width(t_jgraphics *g, double width);
QOR_API double jgraphics_get_line_width(t_jgraphics *g);
QOR_API void jgraphics_set_line_cap(t_jgraphics *g, t_qor_int cap);
QOR_API t_qor_int jgraphics_get_line_cap(t_jgraphics *g);
QOR_API void jgraphics_set_line_join(t_jgraphics *g, t_qor_int join);
QOR_API t_qor_int jgraphics_get_line_join(t_jgraphics *g);
QOR_API void jgraphics_set_fill_rule(t_jgraphics *g, t_qor_int rule);
QOR_API t_qor_int jgraphics_get_fill_rule(t_jgraphics *g);
QOR_API void jgraphics_set_dash(t_jgraphics *g, const double *lengths, t_qor_int count, double offset);

// ---- Rectangles and numbers -----------------------------------------------------------
QOR_API t_qor_int jgraphics_ptinrect(double x, double y, t_rect rect);
// -1 (every bit set) or 0.
QOR_API t_qor_int jgraphics_rectintersectsrect(const t_rect *a, const t_rect *b);
QOR_API t_qor_int jgraphics_rectcontainsrect(const t_rect *outer, const t_rect *inner);
QOR_API double jgraphics_round(double value);  // ties to even

// Sets up the shared patterns (also made on first use).
QOR_API void jgraphics_init(void);

QOR_END_C
