// Multi-dimensional B-spline curves, each dimension with its own order,
// sampled span by span with de Boor's recurrence.
#pragma once

#include <stdint.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define SPLINE_CURVE_CLOSED 1
#define SPLINE_CURVE_MAX_ORDER 64

typedef struct _spline_curve_point {
  int32_t tag;
  t_qor_int count;
  double *values;
  int32_t reserved;
} t_spline_curve_point;

typedef struct _spline_curve {
  int32_t flags;
  t_qor_int dimcount;
  t_qor_int *order;
  struct linklist *points;
  int32_t reserved;
} t_spline_curve;

typedef struct _spline_curve_samples {
  t_qor_int capacity;
  t_qor_int count;
  double *values;
} t_spline_curve_samples;

typedef struct _spline_curve_eval {
  t_qor_int dimcount;
  t_spline_curve_samples *dims;
} t_spline_curve_eval;

QOR_API t_spline_curve *spline_curve_new(t_qor_int dimcount, t_qor_int order);
QOR_API void spline_curve_free(t_spline_curve *c);
QOR_API t_spline_curve_point *spline_curve_point_new(t_qor_int count, t_spline_curve_point *templ);
QOR_API void spline_curve_point_free(t_spline_curve_point *p);
// Appends the point; the curve owns it.
QOR_API void spline_curve_append(t_spline_curve *c, t_spline_curve_point *p);
QOR_API t_qor_int spline_curve_pointcount(t_spline_curve *c);
// Samples every span at resolution + 1 points; null in *result on failure.
QOR_API void spline_curve_evaluate(t_spline_curve *c, t_qor_int resolution, t_spline_curve_eval **result);
QOR_API void spline_curve_eval_free(t_spline_curve_eval *e);

QOR_END_C
