// qd_LineTo beside the drawing API calls it makes.
#include <benchmark/benchmark.h>

#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/qd.h"

#include "bench_check.h"
#include "bench_image.h"

namespace {

// Draws the same 1,000 segments per pass through the qd layer and through direct drawing calls,
// and counts the inked pixels of each. Both use a canvas of their own and the same coordinates, so
// the difference in time is the cost of the layer.
const int kSide = 400;

struct Canvas {
  juce::Image image{juce::Image::ARGB, kSide, kSide, true};
  t_jsurface *surface = jgraphics_image_surface_create_from_juce_image(image);
  t_jgraphics *g = jgraphics_create(surface);
  Canvas() { obex_kernel_startup(); }
  ~Canvas() {
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
  }
};

// Stays within 0 to 379, inside the canvas: i = 11 gives 407 % 380 = 27.
double coordinate(int i) { return (double)((i * 37) % 380); }

void Qd_LineTo(benchmark::State &state) {
  Canvas c;
  t_qd *q = qd_new(c.g);
  qd_PenSize(q, 2, 2);
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i) {
      qd_MoveTo(q, coordinate(i), coordinate(i + 1));
      qd_LineTo(q, coordinate(i + 2), coordinate(i + 3));
    }
  object_free(q);
  bench_check::each(state, "pixels", bench_image::inked_pixels(c.image));
}
BENCHMARK(Qd_LineTo)->Unit(benchmark::kMicrosecond);

void API_LineSegmentCalls(benchmark::State &state) {
  Canvas c;
  const double pw = 2, half = pw / 2;
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i) {
      const double x1 = coordinate(i), y1 = coordinate(i + 1), x2 = coordinate(i + 2), y2 = coordinate(i + 3);
      jgraphics_new_path(c.g);
      jgraphics_move_to(c.g, x1 + half, y1 + half);
      jgraphics_line_to(c.g, x2 + half, y2 + half);
      jgraphics_set_line_width(c.g, pw);
      // Points two steps apart differ by 74 modulo 380, so neither coordinate is ever equal and
      // the round cap is chosen each time.
      jgraphics_set_line_cap(c.g, x1 == x2 || y1 == y2 ? JGRAPHICS_LINECAP_SQUARE : JGRAPHICS_LINECAP_ROUND);
      jgraphics_stroke(c.g);
    }
  bench_check::each(state, "pixels", bench_image::inked_pixels(c.image));
}
BENCHMARK(API_LineSegmentCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
