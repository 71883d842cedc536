// What the kernel uses of the drawing API and its interface helpers.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

// The image-resampling filter tables.
enum e_bitwrap_filter {
  BITWRAP_LANCZOS3,
  BITWRAP_MITCHELL,
  BITWRAP_BSPLINE,
  BITWRAP_BELL,
  BITWRAP_TRIANGLE,
  BITWRAP_BOX,
  BITWRAP_PLAIN,
  BITWRAP_FILTER_COUNT
};
QOR_API void bitwrap_init(void);
QOR_API void bitwrap_quit(void);
// A filter's table and its length (null before bitwrap_init).
QOR_API const double *bitwrap_table(t_atom_long filter, t_atom_long *length);

// Registers the OpenGL sketch class.
QOR_API void sketch_init(void);
QOR_API void jgraphics_setscrollmultiplier(double factor);
QOR_API void jmouse_setposition_global(double x, double y);

QOR_END_C
