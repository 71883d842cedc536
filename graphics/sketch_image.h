// The sketch_image object: a picture in a native image.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "graphics/sketch_native.h"

QOR_BEGIN_C

typedef struct _sketch_image {
  t_object ob;
  void *obex;
  t_qor_int size[2];
  t_sketch_native_image *native;
  t_jsurface *surface;
} t_sketch_image;

QOR_API void sketch_image_init(void);
// Describes a native image to the resampler; -1 for none.
struct _bitwrap;
QOR_API t_qor_int sketch_native_image_to_bitwrap(t_sketch_native_image *x, struct _bitwrap *b);

QOR_END_C
