// Resampling of four-channel 8-bit images with reconstruction filters.
#pragma once

#include <stdint.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// A caller-owned description of pixels it does not own.
typedef struct _bitwrap {
  unsigned char *data;  // first pixel (pointer-wide on 64 bits)
  int32_t width;
  int32_t height;
  int32_t rowbytes;
  int32_t planecount;  // bytes per pixel; the resampler takes only 4
  int32_t bitdepth;
  int32_t reserved[2];
} t_bitwrap;

typedef double (*t_bitwrap_filter)(double x);

QOR_API double bitwrap_filter_filter(double x);
QOR_API double bitwrap_box_filter(double x);
QOR_API double bitwrap_triangle_filter(double x);
QOR_API double bitwrap_bell_filter(double x);
QOR_API double bitwrap_bspline_filter(double x);
QOR_API double bitwrap_mitchell_filter(double x);
QOR_API double bitwrap_lanczos3_filter(double x);
QOR_API double bitwrap_sinc(double x);
// The Mitchell filter.
QOR_API t_bitwrap_filter bitwrap_filter_default(void);

// A table of n + 1 samples of the filter over [0, support], n = 16384 x support.
QOR_API double *bitwrap_kernelgen(t_bitwrap_filter filter, double support, t_qor_int *length);
// The table and fixed support of a built-in filter, or a new table over the
// given support for another; *generated tells whether the caller frees it.
QOR_API double *bitwrap_filter_support(t_bitwrap_filter filter, double *support, t_qor_int *generated);
// Resamples src into dst; 0, or -1 with dst untouched.
QOR_API t_qor_int bitwrap_interp(t_bitwrap *src, t_bitwrap *dst, t_bitwrap_filter filter, double support);

QOR_API t_qor_int bitwrap_set(t_bitwrap *x, unsigned char *data, t_qor_int width, t_qor_int height,
                                t_qor_int rowbytes, t_qor_int planecount, t_qor_int bitdepth);
QOR_API t_qor_int bitwrap_data_set(t_bitwrap *x, unsigned char *v);
QOR_API unsigned char *bitwrap_data_get(t_bitwrap *x);
QOR_API t_qor_int bitwrap_width_set(t_bitwrap *x, t_qor_int v);
QOR_API t_qor_int bitwrap_width_get(t_bitwrap *x);
QOR_API t_qor_int bitwrap_height_set(t_bitwrap *x, t_qor_int v);
QOR_API t_qor_int bitwrap_height_get(t_bitwrap *x);
QOR_API t_qor_int bitwrap_rowbytes_set(t_bitwrap *x, t_qor_int v);
QOR_API t_qor_int bitwrap_rowbytes_get(t_bitwrap *x);
QOR_API t_qor_int bitwrap_planecount_set(t_bitwrap *x, t_qor_int v);
QOR_API t_qor_int bitwrap_planecount_get(t_bitwrap *x);
QOR_API t_qor_int bitwrap_bitdepth_set(t_bitwrap *x, t_qor_int v);
QOR_API t_qor_int bitwrap_bitdepth_get(t_bitwrap *x);

// Describes part of an offscreen world; there are no such worlds here: 1.
QOR_API t_qor_int bitwrap_wrap_gworld(t_bitwrap *x, void *world, void *rect);

QOR_END_C
