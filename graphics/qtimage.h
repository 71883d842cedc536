// Still-image import into offscreen pixel buffers, with options for scaling
// and pixel format; the fallback image reader.
#pragma once

#include <stdint.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

#define QTI_SCALE_NATURAL 0
#define QTI_SCALE_MATRIX 1
#define QTI_SCALE_RECT 2
#define QTI_SCALE_WORLD 3
// Pixel formats: 32 is alpha, red, green, blue in memory order; 'BGRA'
// blue, green, red, alpha.
#define QTI_PIXELFORMAT_ARGB 32
#define QTI_PIXELFORMAT_BGRA 0x42475241

// An offscreen pixel buffer. rect is top, left, bottom, right.
typedef struct _qti_world {
  int16_t rect[4];
  t_qor_int rowbytes;
  t_qor_int pixelformat;
  unsigned char *data;
} t_qti_world;

typedef struct _qti_extra {
  t_qor_int scalemode;
  int32_t *matrix;  // nine 16.16 fixed-point values (the last column 2.30)
  int16_t *rect;    // top, left, bottom, right
  double time;
  t_qor_int flags;
  t_qor_int pixelformat;
} t_qti_extra;

QOR_API t_qti_extra *qti_extra_new(void);
QOR_API void qti_extra_free(t_qti_extra *extra);
QOR_API t_qor_err qti_extra_scalemode_get(t_qti_extra *extra, t_qor_int *mode);
QOR_API t_qor_err qti_extra_scalemode_set(t_qti_extra *extra, t_qor_int mode);
QOR_API t_qor_err qti_extra_time_get(t_qti_extra *extra, double *time);
QOR_API t_qor_err qti_extra_time_set(t_qti_extra *extra, double time);
QOR_API t_qor_err qti_extra_flags_get(t_qti_extra *extra, t_qor_int *flags);
QOR_API t_qor_err qti_extra_flags_set(t_qti_extra *extra, t_qor_int flags);
QOR_API t_qor_err qti_extra_matrix_get(t_qti_extra *extra, int32_t *matrix);
QOR_API t_qor_err qti_extra_matrix_set(t_qti_extra *extra, const int32_t *matrix);
QOR_API t_qor_err qti_extra_rect_get(t_qti_extra *extra, int16_t *rect);
QOR_API t_qor_err qti_extra_rect_set(t_qti_extra *extra, const int16_t *rect);
QOR_API t_qor_err qti_extra_pixelformat_get(t_qti_extra *extra, t_qor_int *format);
QOR_API t_qor_err qti_extra_pixelformat_set(t_qti_extra *extra, t_qor_int format);

// 1: the importer is usable (always, here).
QOR_API t_qor_int qtimage_init(void);
// Imports the image into *world (made when it holds none, owned by the
// caller); 0 or an error code. Movies cannot be read here: -1.
QOR_API t_qor_err qtimage_open(const char *name, short path, t_qti_world **world, t_qti_extra *extra);
// The natural bounds (top, left, bottom, right).
QOR_API t_qor_err qtimage_getrect(const char *name, short path, int16_t *rect);
QOR_API t_qti_world *qtimage_world_new(t_qor_int width, t_qor_int height, t_qor_int pixelformat);
QOR_API void qtimage_world_free(t_qti_world *world);

// Writes the handle to a new file in a private temporary folder and answers
// its full path (QOR_PATH_CHARS bytes); 0 or an error code.
QOR_API t_qor_err handle2tempfile(char *pathname, t_qor_uint type, t_handle h, const char *name);

QOR_END_C
