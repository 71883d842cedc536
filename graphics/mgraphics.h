// The mgraphics object: drawing driven by messages named after the drawing
// calls, in absolute or relative coordinates, with its pattern, path and
// SVG wrapper classes.
#pragma once

#include "core/objects/class.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

typedef struct _mgraphics {
  t_object ob;
  void *obex;
  t_qor_int autosketch;
  t_qor_int autopaint;
  t_qor_int autofill;
  t_qor_int relative_coords;
  t_jgraphics *jgraphics;
  t_object *owner;
  t_qor_int size[2];
} t_mgraphics;

typedef struct _mgraphics_pattern {
  t_object ob;
  t_jpattern *pattern;
} t_mgraphics_pattern;

typedef struct _mgraphics_path {
  t_object ob;
  t_jpath *path;
} t_mgraphics_path;

typedef struct _mgraphics_svg {
  t_object ob;
  void *obex;
  t_jsvg *svg;
  t_qor_int loaded;
} t_mgraphics_svg;

QOR_API void mgraphics_initclass(void);
// The class's constructor (it registers the class first when needed): no
// atoms make 64 x 64, a number a square, two numbers width and height (each
// at least 1), an object an owner that hands in its context.
QOR_API t_mgraphics *mgraphics_new(t_symbol *s, t_qor_int argc, t_atom *argv);
// The first 512 of the names as an atom array (null for none).
QOR_API struct atomarray *mgraphics_fontlist_array(t_qor_int count, t_symbol **names);

// Relative coordinates on a w x h object: x from -w/h to w/h, y from 1 at the
// top to -1 at the bottom, lengths in half heights.
QOR_API double mgraphics_convert_horz_to_absolute(t_mgraphics *x, double v);
QOR_API double mgraphics_convert_vert_to_absolute(t_mgraphics *x, double v);
QOR_API double mgraphics_convert_scale_to_absolute(t_mgraphics *x, double v);
QOR_API double mgraphics_convert_vertscale_to_absolute(t_mgraphics *x, double v);
QOR_API double mgraphics_convert_absolute_to_scale(t_mgraphics *x, double v);
QOR_API double mgraphics_convert_scale_to_relative(t_mgraphics *x, double v);
QOR_API double mgraphics_convert_horz_to_relative(t_mgraphics *x, double v);
QOR_API double mgraphics_convert_vert_to_relative(t_mgraphics *x, double v);

QOR_END_C

#ifdef __cplusplus
namespace mgraphics_impl {
// New wrappers that own what they are given.
t_object *pattern_wrap(t_jpattern *p);
t_object *path_wrap(t_jpath *p);
t_jpattern *pattern_of(t_object *o);
t_jpath *path_of(t_object *o);
t_jsvg *svg_of(t_object *o);
void wrapper_classes_init();
// Answers through rv a new atom array of the values.
t_qor_err answer_doubles(t_atom *rv, const double *v, long n);
}  // namespace mgraphics_impl
#endif
