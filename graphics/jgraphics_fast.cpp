// Quick operations: lines and rectangles in the state's colour on whole
// pixels, without a path or a pattern; and diagonal hatching.
#include "graphics/jgraphics_private.h"

using juce::Point;

namespace {

// The toolkit context with the state's colour, and T = user then base; none
// when nothing finite can be drawn.
juce::Graphics *prepare(t_jgraphics *g, juce::AffineTransform &t) {
  juce::Graphics *graphics = qor_graphics::toolkit(g);
  if (!graphics) return nullptr;
  t = qor_graphics::user_to_screen(g);
  if (!qor_graphics::is_finite(t)) return nullptr;
  graphics->setColour(g->state->colour);
  return graphics;
}

// Coordinates are narrowed to float before the transform, so callers test the mapped points with
// is_finite before drawing.
Point<float> map(const juce::AffineTransform &t, double x, double y) {
  return Point<float>((float)x, (float)y).transformedBy(t);
}

// Measures along x only. With a scale of 2 across and 5 down, a width of 3 gives 6.
float thickness(const juce::AffineTransform &t, double x, double y, double width) {
  return map(t, x + width, y + width).x - map(t, x, y).x;
}

bool pixel_rect(const juce::AffineTransform &t, double x, double y, double w, double h, juce::Rectangle<int> &r) {
  Point<float> a = map(t, x, y), b = map(t, x + w, y + h);
  // Rounding a non-finite value to an int has no defined result, so such corners are refused and r
  // is left alone.
  if (!qor_graphics::is_finite(a) || !qor_graphics::is_finite(b)) return false;
  // The size is rounded by itself, not as the difference of rounded edges, so equal rectangles
  // stay equal wherever they lie. At scale 1, x 0.6 with w 10 gives left 1 and width 10.
  r = juce::Rectangle<int>(juce::roundToInt(a.x), juce::roundToInt(a.y), juce::roundToInt(b.x - a.x),
                           juce::roundToInt(b.y - a.y));
  return true;
}

}  // namespace

void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2, double width) {
  juce::AffineTransform t;
  juce::Graphics *graphics = prepare(g, t);
  if (!graphics) return;
  Point<float> a = map(t, x1, y1), b = map(t, x2, y2);
  float w = thickness(t, x1, y1, width);
  // The ends and the thickness stay fractional here, unlike the rectangles below.
  if (qor_graphics::is_finite(a) && qor_graphics::is_finite(b) && std::isfinite(w)) graphics->drawLine({a, b}, w);
}

void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double w, double h, double width) {
  juce::AffineTransform t;
  juce::Graphics *graphics = prepare(g, t);
  juce::Rectangle<int> r;
  // The order matters: t holds the transform only once prepare has succeeded.
  if (!graphics || !pixel_rect(t, x, y, w, h, r)) return;
  float line = thickness(t, x, y, width);
  if (std::isfinite(line)) graphics->drawRect(r, juce::roundToInt(line));
}

void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double w, double h) {
  juce::AffineTransform t;
  juce::Graphics *graphics = prepare(g, t);
  juce::Rectangle<int> r;
  if (graphics && pixel_rect(t, x, y, w, h, r)) graphics->fillRect(r);
}

void jgraphics_diagonal_line_fill(t_jgraphics *g, double linewidth, double x, double y, double w, double h) {
  // Written as negated comparisons so that a NaN size is refused too; w is a divisor below.
  if (!g || !(w > 0) || !(h > 0) || !std::isfinite(linewidth)) return;
  jgraphics_save(g);
  jgraphics_scale(g, w, w);
  // One unit is now w long, so the width is divided by w to compensate: 2 over a w of 100 is set
  // as 0.02 and strokes as 2.
  jgraphics_set_line_width(g, linewidth / w);
  // For w 100, h 50 and linewidth 2, step is 0.5, limit 4 and spacing 0.05, which makes about 80
  // strokes.
  double step = h / w, limit = std::max(2 * w / h, 2 * h / w), spacing = (linewidth / w) * 2.5;
  // A spacing of zero or less would never bring p up to limit, and the loop would not end.
  if (limit > 0 && spacing > 0 && std::isfinite(limit)) {
    for (double p = 0; p < limit; p += spacing) {
      jgraphics_move_to(g, p, y);
      double cx, cy;
      jgraphics_get_current_point(g, &cx, &cy);
      jgraphics_line_to(g, cx - step, cy + step);
      jgraphics_stroke_preserve_with_alpha(g, 1.0);
      // The stroke preserves the path, so it is emptied here; otherwise each pass would stroke the
      // earlier lines again.
      jgraphics_new_path(g);
    }
  }
  jgraphics_restore(g);
}
