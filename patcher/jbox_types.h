// Geometry and colour values passed between boxes, patchers and views.
#pragma once

#include "core/qor_types.h"

QOR_BEGIN_C

// Rectangle (x, y, width, height), point and colour (red, green, blue, alpha
// in 0 to 1); the patcher header defines the same under the same guard.
#ifndef QOR_JGRAPHICS_TYPES_DEFINED
#define QOR_JGRAPHICS_TYPES_DEFINED
typedef struct _rect {
  double x, y, width, height;
} t_rect;
typedef struct _pt {
  double x, y;
} t_pt;
typedef struct _jrgba {
  double red, green, blue, alpha;
} t_jrgba;
#endif

#ifndef QOR_JGRAPHICS_SIZE_DEFINED
#define QOR_JGRAPHICS_SIZE_DEFINED
typedef struct _size {
  double width, height;
} t_size;
#endif

QOR_END_C
