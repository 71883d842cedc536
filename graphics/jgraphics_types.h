// Geometry and colour values of the drawing API, passed between boxes,
// patchers and views.
#pragma once

#include "core/qor_types.h"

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

QOR_END_C
