// Resampling and B-spline evaluation for the Python checks.
//   sketch_tool bitwrap FILTER SW SH DW DH < source (SW*SH*4 bytes) > result
//   sketch_tool spline ORDER CLOSED RESOLUTION V0 V1 ...   (one sample a line)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "graphics/bitwrap.h"
#include "graphics/graphics_services.h"
#include "graphics/spline_curve.h"

namespace {

// Finds the filter by its exact name. An unknown name answers null, which resample turns into the
// usage result 2.
t_bitwrap_filter filter_named(const char *name) {
  const struct {
    const char *name;
    t_bitwrap_filter fn;
  } filters[] = {{"filter", bitwrap_filter_filter},     {"box", bitwrap_box_filter},
                 {"triangle", bitwrap_triangle_filter}, {"bell", bitwrap_bell_filter},
                 {"bspline", bitwrap_bspline_filter},   {"mitchell", bitwrap_mitchell_filter},
                 {"lanczos3", bitwrap_lanczos3_filter}};
  for (const auto &f : filters)
    if (!strcmp(f.name, name)) return f.fn;
  return nullptr;
}

int resample(int argc, char **argv) {
  if (argc < 7) return 2;
  t_bitwrap_filter f = filter_named(argv[2]);
  // atoi answers 0 for text that is no number, so the range check below refuses that too.
  const int sw = atoi(argv[3]), sh = atoi(argv[4]), dw = atoi(argv[5]), dh = atoi(argv[6]);
  if (!f || sw < 1 || sh < 1 || dw < 1 || dh < 1) return 2;
  // Rows padded past the pixels, so strides other than width x 4 are read.
  const int srow = sw * 4 + 12, drow = dw * 4 + 8;
  // The result starts out as 0xAB bytes, not zeros, so that pixels left unwritten do not pass for
  // black.
  std::vector<unsigned char> src((size_t)srow * sh), dst((size_t)drow * dh, 0xAB);
  // Only the pixel bytes of a row are in the input; the padding is skipped here and again on
  // output. Input that ends early gives 3.
  for (int y = 0; y < sh; ++y)
    if (fread(src.data() + (size_t)y * srow, 1, (size_t)sw * 4, stdin) != (size_t)sw * 4) return 3;
  bitwrap_init();
  t_bitwrap in, out;
  bitwrap_set(&in, src.data(), sw, sh, srow, 4, 8);
  bitwrap_set(&out, dst.data(), dw, dh, drow, 4, 8);
  if (bitwrap_interp(&in, &out, f, 0)) return 4;
  for (int y = 0; y < dh; ++y) fwrite(dst.data() + (size_t)y * drow, 1, (size_t)dw * 4, stdout);
  return 0;
}

int spline(int argc, char **argv) {
  if (argc < 6) return 2;
  // One dimension: each argument from the sixth on is the single value of one control point.
  t_spline_curve *c = spline_curve_new(1, atoi(argv[2]));
  if (atoi(argv[3])) c->flags |= SPLINE_CURVE_CLOSED;
  for (int i = 5; i < argc; ++i) {
    t_spline_curve_point *p = spline_curve_point_new(1, nullptr);
    p->values[0] = atof(argv[i]);
    spline_curve_append(c, p);
  }
  // Stays null when no evaluation is made, and then no samples are printed.
  t_spline_curve_eval *e = nullptr;
  spline_curve_evaluate(c, atoi(argv[4]), &e);
  if (e)
    for (t_qor_int i = 0; i < e->dims[0].count; ++i) printf("%.17g\n", e->dims[0].values[i]);
  spline_curve_eval_free(e);
  spline_curve_free(c);
  return e ? 0 : 4;
}

}  // namespace

// Runs one of the two modes once the kernel is up. Exit codes tell the caller what failed: 2 for
// bad arguments, 3 for short input, 4 for a failed computation, 5 for the kernel startup.
int main(int argc, char **argv) {
  startup_fillhooks();
  if (obex_kernel_startup()) return 5;
  if (argc > 1 && !strcmp(argv[1], "bitwrap")) return resample(argc, argv);
  if (argc > 1 && !strcmp(argv[1], "spline")) return spline(argc, argv);
  return 2;
}
