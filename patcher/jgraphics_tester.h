// The graphics test box: an interface box that paints one of thirty drawing
// snippets, or an image or SVG file it read, under a matrix of its own and
// over an optional background pattern.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

typedef void (*t_jgraphics_tester_paintfn)(t_jgraphics *g, double w, double h);

#define JGRAPHICS_TESTER_SNIPPETS 30

typedef struct _jgraphics_tester {
  t_jbox j_box;
  int32_t j_cursor;  // -1 none, -2 the drawn circle, else a standard cursor
  t_jgraphics_tester_paintfn j_paint;
  double j_param[4];
  t_jmatrix j_matrix;
  t_jpattern *j_pattern;
  t_jmatrix j_patternmatrix;
  t_jsurface *j_surface;
  t_jsvg *j_svg;
  double j_gradient[6];  // x1 y1 r1 x2 y2 r2
  int32_t j_radial;
  int32_t j_stopcount;
  double *j_stops;  // count x (offset, red, green, blue, alpha)
  int32_t j_autoscale;
} t_jgraphics_tester;

QOR_API void jgraphics_tester_initclass(void);
// Snippet n (0 to 29), or null.
QOR_API t_jgraphics_tester_paintfn jgraphics_tester_snippet(t_qor_int n);
// The image and SVG snippets read from the tester painting now.
QOR_API t_jgraphics_tester *jgraphics_tester_current(void);
QOR_API void jgraphics_tester_setcurrent(t_jgraphics_tester *x);
QOR_API void jgraphics_tester_drawimage(t_jgraphics *g, double w, double h);
QOR_API void jgraphics_tester_drawsvg(t_jgraphics *g, double w, double h);

QOR_END_C
