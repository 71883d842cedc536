// Colours, the colour transform, patterns and the source of a context.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

// Pattern kinds and extend values (extend is stored, not used for drawing:
// gradients pad and images repeat).
enum e_jgraphics_pattern_type {
  JGRAPHICS_PATTERN_SOLID = 0,
  JGRAPHICS_PATTERN_SURFACE = 1,
  JGRAPHICS_PATTERN_LINEAR = 2,
  JGRAPHICS_PATTERN_RADIAL = 3
};
enum e_jgraphics_extend {
  JGRAPHICS_EXTEND_NONE = 0,
  JGRAPHICS_EXTEND_REPEAT = 1,
  JGRAPHICS_EXTEND_REFLECT = 2,
  JGRAPHICS_EXTEND_PAD = 3
};

// ---- Colour records --------------------------------------------------------------
QOR_API t_jrgba *jrgba_set(t_jrgba *c, double red, double green, double blue, double alpha);
QOR_API t_jrgba *jrgba_copy(t_jrgba *dst, const t_jrgba *src);
QOR_API t_qor_int jrgba_compare(const t_jrgba *a, const t_jrgba *b);
QOR_API t_jrgba *jgraphics_clip_rgba(t_jrgba *c);
// Fewer than 3 atoms: -1 and c unchanged; else 0 (alpha 1 with 3 atoms).
QOR_API t_qor_err atoms_to_jrgba(t_qor_int ac, t_atom *av, t_jrgba *c);
QOR_API void jrgba_to_atoms(const t_jrgba *c, t_atom *av);  // four atoms
QOR_API t_qor_err object_attr_setjrgba(void *x, t_symbol *s, const t_jrgba *c);
// 0 when at least one value was read, else 1.
QOR_API t_qor_err object_attr_getjrgba(void *x, t_symbol *s, t_jrgba *c);

// Attribute setters: four doubles at the attribute's offset, and the older
// 0..255 form that sets the attribute its "alias" names.
QOR_API t_qor_err jgraphics_attr_setrgba(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
QOR_API t_qor_err jgraphics_attr_setrgb_alias(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);

// ---- Colour transform of the current state ----------------------------------------
QOR_API void jgraphics_scale_source_rgba(t_jgraphics *g, double r, double gr, double b, double a);
QOR_API void jgraphics_translate_source_rgba(t_jgraphics *g, double r, double gr, double b, double a);

// ---- Sources ------------------------------------------------------------------------
QOR_API void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha);
QOR_API void jgraphics_set_source_rgb(t_jgraphics *g, double red, double green, double blue);
QOR_API void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *c);
QOR_API void jgraphics_set_source(t_jgraphics *g, t_jpattern *pattern);
QOR_API void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *surface, double x, double y);
// Index 0, the 8 x 8 checkerboard, is the only shared pattern.
QOR_API void jgraphics_set_source_shared(t_jgraphics *g, t_qor_int index);

// ---- Patterns (1 reference at creation) -----------------------------------------------
QOR_API t_jpattern *jgraphics_pattern_create_rgba(double red, double green, double blue, double alpha);
QOR_API t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1);
QOR_API t_jpattern *jgraphics_pattern_create_radial(double cx0, double cy0, double r0, double cx1, double cy1,
                                                    double r1);
QOR_API t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *surface);
QOR_API void jgraphics_pattern_add_color_stop_rgba(t_jpattern *p, double offset, double red, double green,
                                                   double blue, double alpha);
QOR_API t_jpattern *jgraphics_pattern_reference(t_jpattern *p);
QOR_API void jgraphics_pattern_destroy(t_jpattern *p);  // p is required
QOR_API t_qor_int jgraphics_pattern_get_type(t_jpattern *p);
QOR_API void jgraphics_pattern_set_extend(t_jpattern *p, t_qor_int extend);
QOR_API t_qor_int jgraphics_pattern_get_extend(t_jpattern *p);
QOR_API t_jsurface *jgraphics_pattern_get_surface(t_jpattern *p);
QOR_API void jgraphics_pattern_set_matrix(t_jpattern *p, const t_jmatrix *m);
QOR_API void jgraphics_pattern_get_matrix(t_jpattern *p, t_jmatrix *m);
QOR_API void jgraphics_pattern_identity_matrix(t_jpattern *p);
QOR_API void jgraphics_pattern_rotate(t_jpattern *p, double angle);
QOR_API void jgraphics_pattern_scale(t_jpattern *p, double sx, double sy);
QOR_API void jgraphics_pattern_translate(t_jpattern *p, double tx, double ty);

QOR_END_C
