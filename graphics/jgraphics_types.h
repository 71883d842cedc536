// Geometry and colour values of the drawing API, passed between boxes,
// patchers and views.
#pragma once

#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Rectangle (x, y, width, height), point, size and colour (red, green, blue,
// alpha in 0 to 1).
typedef struct _rect {
  double x, y, width, height;
} t_rect;
typedef struct _pt {
  double x, y;
} t_pt;
typedef struct _size {
  double width, height;
} t_size;
typedef struct _jrgba {
  double red, green, blue, alpha;
} t_jrgba;

// An affine matrix: x' = xx·x + xy·y + x0, y' = yx·x + yy·y + y0.
typedef struct _jmatrix {
  double xx, yx, xy, yy, x0, y0;
} t_jmatrix;

// Drawing contexts, image surfaces, patterns and fonts are counted
// references; paths and text layouts belong to their creator.
typedef struct _jgraphics t_jgraphics;
typedef struct _jsurface t_jsurface;
typedef struct _jpattern t_jpattern;
typedef struct _jfont t_jfont;
typedef struct _jpath t_jpath;
typedef struct _jtextlayout t_jtextlayout;
typedef struct _jsvg t_jsvg;

QOR_END_C
