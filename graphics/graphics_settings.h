// Settings of the drawing layer that the preferences hold: native text
// rendering, the largest character height drawn with subpixel antialiasing
// and the toolkit's default sans-serif font name; and image surfaces read
// from files.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

QOR_API void jgraphics_setnativetextrendering(t_atom_long on);  // any nonzero value is 1
QOR_API t_atom_long jgraphics_getnativetextrendering(void);
// Kept as a whole number of points.
QOR_API void jgraphics_setmaxcharheightforsubpixelantialiasing(double height);
QOR_API double jgraphics_getmaxcharheightforsubpixelantialiasing(void);
QOR_API void jfont_set_juce_default_fontname(const char *name);
// The name last set ("" before).
QOR_API const char *jfont_get_juce_default_fontname(void);

// An image surface read from a file, shared by folder and name: a second
// request answers the same surface. Null when the file cannot be read.
typedef struct _jsurface t_jsurface;
QOR_API t_jsurface *jgraphics_image_surface_create_referenced(const char *name, short path);

QOR_END_C
