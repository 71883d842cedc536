// Native images (32-bit BGRA pixels, rows top-down, 16-byte-aligned row
// stride) and offscreen OpenGL contexts that render into them.
#pragma once

#include <stdint.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _sketch_native_image {
  int32_t width;
  int32_t height;
  int32_t rowstride;
  unsigned char *data;
  // Set when the pixels were written from outside OpenGL: the context's own
  // colour buffer must take them back before it draws again.
  int32_t outside_writes;
} t_sketch_native_image;

// The largest native image: a side, and its pixel memory.
#define SKETCH_IMAGE_MAX_SIDE 16384
#define SKETCH_IMAGE_MAX_BYTES ((size_t)1 << 30)

// Context options: flags (2 depth buffer, 16 quality), a word every caller
// passes as 0, and the renderer id written back.
#define SKETCH_CONTEXT_DEPTH 2
#define SKETCH_CONTEXT_QUALITY 16
typedef struct _sketch_context_options {
  t_qor_int flags;
  t_qor_int option;
  t_qor_int renderer;
} t_sketch_context_options;

typedef struct _sketch_context {
  void *gl;
  t_sketch_native_image *target;
  t_sketch_native_image *drawable;
  t_qor_int option;
  int32_t reserved[2];
} t_sketch_context;

// Flags of sketch_native_image_copypixels.
#define SKETCH_COPY_SOURCE_DOUBLE 1
#define SKETCH_COPY_DEST_DOUBLE 2
#define SKETCH_COPY_BLEND 4
#define SKETCH_COPY_IGNORE_ALPHA 8
// Flags of sketch_native_image_copychannel (4 blend as above).
#define SKETCH_CHANNEL_INVERT 16

QOR_API t_sketch_native_image *sketch_native_image_new(t_qor_int width, t_qor_int height);
QOR_API void sketch_native_image_free(t_sketch_native_image *x);
QOR_API t_qor_int sketch_native_image_getwidth(t_sketch_native_image *x);
QOR_API t_qor_int sketch_native_image_getheight(t_sketch_native_image *x);
QOR_API t_qor_int sketch_native_image_getrowstride(t_sketch_native_image *x);
QOR_API unsigned char *sketch_native_image_getdata(t_sketch_native_image *x);
QOR_API t_qor_int sketch_native_image_channel_sym2int(t_symbol *s);
QOR_API t_qor_int sketch_native_image_clearchar(t_sketch_native_image *x, unsigned char r, unsigned char g,
                                                  unsigned char b, unsigned char a);
QOR_API t_qor_int sketch_native_image_clearfloat(t_sketch_native_image *x, float r, float g, float b, float a);
QOR_API t_qor_int sketch_native_image_clearchannelchar(t_sketch_native_image *x, t_qor_int channel,
                                                         unsigned char v);
QOR_API t_qor_int sketch_native_image_clearchannelfloat(t_sketch_native_image *x, t_qor_int channel, float v);
QOR_API t_qor_int sketch_native_image_setpixelfloat(t_sketch_native_image *x, t_qor_int px, t_qor_int py,
                                                      float r, float g, float b, float a);
QOR_API t_qor_int sketch_native_image_getpixelfloat(t_sketch_native_image *x, t_qor_int px, t_qor_int py,
                                                      float *r, float *g, float *b, float *a);
QOR_API t_qor_int sketch_native_image_flip(t_sketch_native_image *x, t_qor_int horizontal, t_qor_int vertical);
QOR_API t_qor_int sketch_native_image_swapxy(t_sketch_native_image *dst, t_sketch_native_image *src);
QOR_API t_qor_int sketch_native_image_adjustchannel(t_sketch_native_image *x, t_qor_int channel, double scale,
                                                      double offset);
QOR_API t_qor_int sketch_native_image_copychannel(t_sketch_native_image *dst, t_sketch_native_image *src,
                                                    t_qor_int flags, t_qor_int dstchannel,
                                                    t_qor_int srcchannel, double amount);
QOR_API t_qor_int sketch_native_image_copypixels(t_sketch_native_image *dst, t_sketch_native_image *src,
                                                   t_qor_int flags, t_qor_int x, t_qor_int y, t_qor_int w,
                                                   t_qor_int h, t_qor_int sx, t_qor_int sy, t_qor_int sw,
                                                   t_qor_int sh, double opacity);
// Marks pixels written from outside OpenGL.
QOR_API void sketch_native_image_touch(t_sketch_native_image *x);

QOR_API unsigned char sketch_float_to_byte(double v);

QOR_API void sketch_sys_init(void);
QOR_API t_sketch_context *sketch_create_context(t_sketch_native_image *target, t_sketch_context_options *options);
QOR_API t_qor_int sketch_destroy_context(t_sketch_context *ctx);
QOR_API t_qor_int sketch_setcontext_sys(t_sketch_context *ctx);
QOR_API t_sketch_context *sketch_getcontext_sys(void);
// Hands pixels written from outside OpenGL back to the context's colour
// buffer (the context must be current).
QOR_API void sketch_context_sync(t_sketch_context *ctx);

QOR_END_C
