// What the kernel uses of the drawing API and its interface helpers.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jdesktop.h"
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
QOR_API const double *bitwrap_table(t_qor_int filter, t_qor_int *length);

// Registers the OpenGL sketch class.
QOR_API void sketch_init(void);
QOR_API void jgraphics_setscrollmultiplier(double factor);

// Fonts: a typeface name, italic with slant, bold with weight, at a
// character height of size; null when no font can be made.
typedef struct _jfont t_jfont;
QOR_API t_jfont *jfont_create(const char *name, t_qor_int slant, t_qor_int weight, double size);
// Drops one reference; answers the font while others remain, else null.
QOR_API t_jfont *jfont_destroy(t_jfont *f);
// The typeface's line height over its em size (1 for no font or typeface).
QOR_API double jfont_get_heighttocharheightratio(t_jfont *f);

QOR_END_C
