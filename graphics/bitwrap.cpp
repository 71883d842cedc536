// Image-resampling filter tables: each filter sampled over its support
// [0, radius] at evenly spaced points.
#include <math.h>

#include "core/runtime/sysmem.h"
#include "graphics/graphics_services.h"

namespace {

double sinc(double x) { return x == 0.0 ? 1.0 : sin(M_PI * x) / (M_PI * x); }

double lanczos3(double x) { return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

double mitchell(double x) {
  const double B = 1.0 / 3.0, C = 1.0 / 3.0;
  if (x < 1.0)
    return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6.0;
  if (x < 2.0)
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6.0;
  return 0.0;
}

double bspline(double x) {
  if (x < 1.0) return 0.5 * x * x * x - x * x + 2.0 / 3.0;
  if (x < 2.0) {
    double t = 2.0 - x;
    return t * t * t / 6.0;
  }
  return 0.0;
}

double bell(double x) {
  if (x < 0.5) return 0.75 - x * x;
  if (x < 1.5) {
    double t = x - 1.5;
    return 0.5 * t * t;
  }
  return 0.0;
}

double triangle(double x) { return x < 1.0 ? 1.0 - x : 0.0; }
double box(double x) { return x <= 0.5 ? 1.0 : 0.0; }
double plain(double x) { return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0; }

struct Filter {
  double (*fn)(double);
  double radius;
  t_atom_long length;
};

const Filter kFilters[BITWRAP_FILTER_COUNT] = {
    {lanczos3, 3.0, 49153}, {mitchell, 2.0, 32769}, {bspline, 2.0, 32769}, {bell, 1.5, 24577},
    {triangle, 1.0, 16385}, {box, 0.5, 8193},       {plain, 1.0, 16385}};

double *s_tables[BITWRAP_FILTER_COUNT];

}  // namespace

void bitwrap_init(void) {
  for (int f = 0; f < BITWRAP_FILTER_COUNT; ++f) {
    if (s_tables[f]) continue;
    const Filter &k = kFilters[f];
    double *t = (double *)sysmem_newptr((t_ptr_size)(k.length * sizeof(double)));
    if (!t) continue;
    for (t_atom_long i = 0; i < k.length; ++i) t[i] = k.fn(k.radius * (double)i / (double)(k.length - 1));
    s_tables[f] = t;
  }
}

void bitwrap_quit(void) {
  for (double *&t : s_tables) {
    if (t) sysmem_freeptr(t);
    t = nullptr;
  }
}

const double *bitwrap_table(t_atom_long filter, t_atom_long *length) {
  if (filter < 0 || filter >= BITWRAP_FILTER_COUNT) return nullptr;
  if (length) *length = s_tables[filter] ? kFilters[filter].length : 0;
  return s_tables[filter];
}
