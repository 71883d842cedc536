// Image-resampling filters, their sampled tables and the record accessors.
#include "graphics/bitwrap.h"

#include <math.h>

#include "core/runtime/sysmem.h"
#include "graphics/graphics_services.h"

// Gives each reconstruction filter as a function of the distance from its centre, and samples the
// built-in ones into shared tables. bitwrap_init has to run before those tables are asked for;
// until then, and after bitwrap_quit, a lookup gives null. A filter outside the built-in list gets
// a fresh table on request. The record accessors at the end share no state with the tables.
double bitwrap_sinc(double x) { return x == 0.0 ? 1.0 : sin(M_PI * x) / (M_PI * x); }

double bitwrap_lanczos3_filter(double x) {
  x = fabs(x);
  if (x >= 3.0) return 0.0;
  return bitwrap_sinc(x) * bitwrap_sinc(x / 3.0);
}

// The two cubics meet at x = 1, where both give 1/18, and the second reaches 0 at x = 2. At x = 0
// the weight is 8/9, not 1, so even an unshifted sample mixes in its neighbours.
double bitwrap_mitchell_filter(double x) {
  x = fabs(x);
  if (x < 1.0) return (7.0 * x * x * x - 12.0 * x * x + 16.0 / 3.0) / 6.0;
  if (x < 2.0) return (-7.0 / 3.0 * x * x * x + 12.0 * x * x - 20.0 * x + 32.0 / 3.0) / 6.0;
  return 0.0;
}

double bitwrap_bspline_filter(double x) {
  x = fabs(x);
  if (x < 1.0) return 0.5 * x * x * x - x * x + 0.6666666666666666;
  if (x < 2.0) {
    double t = 2.0 - x;
    return t * t * t * 0.16666666666666666;
  }
  return 0.0;
}

double bitwrap_bell_filter(double x) {
  x = fabs(x);
  if (x < 0.5) return 0.75 - x * x;
  if (x < 1.5) return 0.5 * (x - 1.5) * (x - 1.5);
  return 0.0;
}

double bitwrap_triangle_filter(double x) {
  x = fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}
double bitwrap_box_filter(double x) { return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0; }
double bitwrap_filter_filter(double x) {
  x = fabs(x);
  return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

t_bitwrap_filter bitwrap_filter_default(void) { return bitwrap_mitchell_filter; }

namespace {

struct Builtin {
  t_bitwrap_filter fn;
  double support;
};
// In the order of e_bitwrap_filter.
const Builtin kBuiltins[BITWRAP_FILTER_COUNT] = {
    {bitwrap_lanczos3_filter, 3.0}, {bitwrap_mitchell_filter, 2.0}, {bitwrap_bspline_filter, 2.0},
    {bitwrap_bell_filter, 1.5},     {bitwrap_triangle_filter, 1.0}, {bitwrap_box_filter, 0.5},
    {bitwrap_filter_filter, 1.0}};

double *s_tables[BITWRAP_FILTER_COUNT];

// A support of 0.5 gives 8193 entries and 3.0 gives 49153; the extra one holds the sample at the
// support itself.
t_qor_int table_length(double support) { return (t_qor_int)(16384.0 * support) + 1; }

}  // namespace

double *bitwrap_kernelgen(t_bitwrap_filter filter, double support, t_qor_int *length) {
  // The form !(support > 0) refuses NaN along with zero and negatives.
  if (!filter || !(support > 0) || support > 1e6) return nullptr;
  const t_qor_int n = table_length(support) - 1;
  // A support below 1/16384 truncates to n = 0, which would divide by zero in the loop below.
  if (n < 1) return nullptr;
  double *t = (double *)sysmem_newptr((t_qor_size)(n + 1) * sizeof(double));
  if (!t) return nullptr;
  for (t_qor_int i = 0; i <= n; ++i) t[i] = filter((double)i * support / (double)n);
  if (length) *length = n + 1;
  return t;
}

void bitwrap_init(void) {
  // Tables already built are kept, so a repeated call leaks nothing and retries only those that
  // failed.
  for (int f = 0; f < BITWRAP_FILTER_COUNT; ++f)
    if (!s_tables[f]) s_tables[f] = bitwrap_kernelgen(kBuiltins[f].fn, kBuiltins[f].support, nullptr);
}

void bitwrap_quit(void) {
  for (double *&t : s_tables) {
    if (t) sysmem_freeptr(t);
    t = nullptr;
  }
}

const double *bitwrap_table(t_qor_int filter, t_qor_int *length) {
  if (filter < 0 || filter >= BITWRAP_FILTER_COUNT) return nullptr;
  if (length) *length = s_tables[filter] ? table_length(kBuiltins[filter].support) : 0;
  return s_tables[filter];
}

// A built-in filter overwrites *support and returns the shared table, which the caller must not
// free. Any other filter reads *support as input; a null pointer counts as 0 and yields null.
double *bitwrap_filter_support(t_bitwrap_filter filter, double *support, t_qor_int *generated) {
  if (generated) *generated = 0;
  for (int f = 0; f < BITWRAP_FILTER_COUNT; ++f)
    if (kBuiltins[f].fn == filter) {
      if (support) *support = kBuiltins[f].support;
      return s_tables[f];
    }
  double *t = bitwrap_kernelgen(filter, support ? *support : 0, nullptr);
  if (t && generated) *generated = 1;
  return t;
}

t_qor_int bitwrap_set(t_bitwrap *x, unsigned char *data, t_qor_int width, t_qor_int height,
                        t_qor_int rowbytes, t_qor_int planecount, t_qor_int bitdepth) {
  if (!x) return 1;
  x->data = data;
  x->width = width;
  x->height = height;
  x->rowbytes = rowbytes;
  x->planecount = planecount;
  x->bitdepth = bitdepth;
  x->reserved[0] = 0;
  return 0;
}

#define BITWRAP_FIELD(name, type)                       \
  t_qor_int bitwrap_##name##_set(t_bitwrap *x, type v) { \
    if (!x) return 1;                                   \
    x->name = v;                                        \
    return 0;                                           \
  }
BITWRAP_FIELD(data, unsigned char *)
BITWRAP_FIELD(width, t_qor_int)
BITWRAP_FIELD(height, t_qor_int)
BITWRAP_FIELD(rowbytes, t_qor_int)
BITWRAP_FIELD(planecount, t_qor_int)
BITWRAP_FIELD(bitdepth, t_qor_int)
#undef BITWRAP_FIELD
unsigned char *bitwrap_data_get(t_bitwrap *x) { return x ? x->data : nullptr; }
t_qor_int bitwrap_width_get(t_bitwrap *x) { return x ? x->width : 0; }
t_qor_int bitwrap_height_get(t_bitwrap *x) { return x ? x->height : 0; }
t_qor_int bitwrap_rowbytes_get(t_bitwrap *x) { return x ? x->rowbytes : 0; }
t_qor_int bitwrap_planecount_get(t_bitwrap *x) { return x ? x->planecount : 0; }
t_qor_int bitwrap_bitdepth_get(t_bitwrap *x) { return x ? x->bitdepth : 0; }

t_qor_int bitwrap_wrap_gworld(t_bitwrap *x, void *world, void *rect) { return 1; }
