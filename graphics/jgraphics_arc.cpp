// Arcs, ovals, rounded rectangles and speech bubbles. Angles run from the
// positive x axis towards positive y; the toolkit counts from 12 o'clock.
#include <math.h>

#include "graphics/jgraphics_private.h"

namespace {

// Turns arcs, ovals, rounded rectangles and speech bubbles into toolkit path segments. The arc
// calls first bring the end angle into the wanted direction, at most one turn from the start, and
// add_arc then appends to the context's current path. Rounded rectangles and bubbles are built as
// a separate closed path, clockwise from the top left, and handed to add_user_path.
const double kTwoPi = 2.0 * M_PI;
const float kQuarter = juce::MathConstants<float>::halfPi;

// Adds an arc in user coordinates: with a user matrix other than the
// identity the path is taken back to user space around it.
void add_arc(t_jgraphics *g, double cx, double cy, double rx, double ry, double from, double to) {
  juce::Path &path = g->path;
  const juce::AffineTransform &u = g->state->user, &v = g->state->inverse;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry) ||
      !std::isfinite(from) || !std::isfinite(to))
    return;
  bool identity = u.isIdentity();
  // Checked before the path is touched, because a matrix that is not finite would spoil the
  // segments already in it.
  if (!identity && (!qor_graphics::is_finite(u) || !qor_graphics::is_finite(v))) return;
  // The path is stored with the user matrix applied. Undoing it lets the arc be given as an
  // upright box, which could not express a rotated or skewed ellipse, and applying it again
  // afterwards puts old and new segments back together.
  if (!identity) path.applyTransform(v);
  // The box is the centre less the radii: cx 10 and rx 4 give a left edge of 6 and a width of 8. A
  // new sub-path starts only on an empty path; otherwise a line joins the current point to the
  // start of the arc.
  path.addArc((float)(cx - rx), (float)(cy - ry), (float)(2 * rx), (float)(2 * ry), (float)from + kQuarter,
              (float)to + kQuarter, path.isEmpty());
  if (!identity) path.applyTransform(u);
}

// From 0 to -pi/2, a quarter turn short, one turn is added and the end is 3pi/2. From 0 to 5pi the
// sweep is cut to one full turn. Angles that are not finite pass through, and add_arc drops them.
double increasing_end(double a1, double a2) {
  if (!std::isfinite(a1) || !std::isfinite(a2)) return a2;
  // Whole turns at once: a loop of single turns would not end for huge angles.
  if (a2 < a1) a2 += ceil((a1 - a2) / kTwoPi) * kTwoPi;
  // Rounding can leave the end just below the start even after whole turns were added.
  if (a2 < a1) a2 = a1;
  return a2 - a1 > kTwoPi ? a1 + kTwoPi : a2;
}

double decreasing_end(double a1, double a2) {
  if (!std::isfinite(a1) || !std::isfinite(a2)) return a2;
  // The mirror case: from 0 to pi/2 one turn is taken off, so the arc runs down to -3pi/2.
  if (a1 < a2) a2 -= ceil((a2 - a1) / kTwoPi) * kTwoPi;
  if (a1 < a2) a2 = a1;
  return a1 - a2 > kTwoPi ? a1 - kTwoPi : a2;
}

}  // namespace

void jgraphics_arc(t_jgraphics *g, double cx, double cy, double r, double a1, double a2) {
  if (g) add_arc(g, cx, cy, r, r, a1, increasing_end(a1, a2));
}

void jgraphics_arc_negative(t_jgraphics *g, double cx, double cy, double r, double a1, double a2) {
  if (g) add_arc(g, cx, cy, r, r, a1, decreasing_end(a1, a2));
}

void jgraphics_ovalarc(t_jgraphics *g, double cx, double cy, double rx, double ry, double a1, double a2) {
  if (g) add_arc(g, cx, cy, rx, ry, a1, increasing_end(a1, a2));
}

void jgraphics_oval(t_jgraphics *g, double x, double y, double w, double h) {
  if (!g || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
  g->path.startNewSubPath((float)(x + w / 2), (float)y);
  g->path.addArc((float)x, (float)y, (float)w, (float)h, 0.0f, (float)kTwoPi, true);
  g->path.closeSubPath();
}

void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double w, double h, double ovalwidth,
                                 double ovalheight) {
  if (!g) return;
  float fx = (float)x, fy = (float)y, fw = (float)w, fh = (float)h;
  // ovalwidth is the full width of the corner ellipse, twice its radius: with w 100 and ovalwidth
  // 20 the top edge runs from 10 to 90. The inner max keeps the upper bound from falling below 0,
  // which std::clamp requires.
  float ow = (float)std::clamp(ovalwidth, 0.0, std::max(w, 0.0));
  float oh = (float)std::clamp(ovalheight, 0.0, std::max(h, 0.0));
  const float pi = juce::MathConstants<float>::pi;
  bool corners = ow > 0 && oh > 0;
  juce::Path p;
  p.startNewSubPath(fx, fy + oh / 2);
  if (corners) p.addArc(fx, fy, ow, oh, 1.5f * pi, 2 * pi);
  if (fw - ow > 0) p.lineTo(fx + fw - ow / 2, fy);
  if (corners) p.addArc(fx + fw - ow, fy, ow, oh, 0, 0.5f * pi);
  if (fh - oh > 0) p.lineTo(fx + fw, fy + fh - oh / 2);
  if (corners) p.addArc(fx + fw - ow, fy + fh - oh, ow, oh, 0.5f * pi, pi);
  if (fw - ow > 0) p.lineTo(fx + ow / 2, fy + fh);
  if (corners) p.addArc(fx, fy + fh - oh, ow, oh, pi, 1.5f * pi);
  p.closeSubPath();
  qor_graphics::add_user_path(g, p);
}

void jgraphics_bubble(t_jgraphics *g, double bodyx, double bodyy, double bodyw, double bodyh, double cornersize,
                      double tipx, double tipy, t_qor_int whichside, double tipposition, double tipwidth) {
  if (!g) return;
  const float pi = juce::MathConstants<float>::pi;
  float x = (float)bodyx, y = (float)bodyy, w = (float)bodyw, h = (float)bodyh, c = (float)cornersize;
  // Here cornersize is a radius, limited to half of each side so that opposite corners do not
  // overlap: w 30 with size 20 gives 15.
  float cw = std::min(c, w / 2), ch = std::min(c, h / 2), cw2 = 2 * cw, ch2 = 2 * ch;
  float aw = (float)tipwidth, along = (float)tipposition;
  juce::Point<float> tip((float)tipx, (float)tipy);
  juce::Path p;
  p.startNewSubPath(x + cw, y);
  // A side other than 0 to 3 draws the body without a tip.
  if (whichside == 0) {  // top
    // tipposition is a fraction of the free edge between the corners: with x 0, w 100, corners 10,
    // tip width 20 and position 0.5 the tip's base runs from 40 to 60.
    float ax = x + cw + (w - cw2 - aw) * along;
    p.lineTo(ax, y);
    p.lineTo(tip);
    p.lineTo(ax + aw, y);
  }
  p.lineTo(x + w - cw, y);
  if (c > 0) p.addArc(x + w - cw2, y, cw2, ch2, 0, 0.5f * pi);
  if (whichside == 3) {  // right
    float ay = y + ch + (h - ch2 - aw) * along;
    p.lineTo(x + w, ay);
    p.lineTo(tip);
    p.lineTo(x + w, ay + aw);
  }
  p.lineTo(x + w, y + h - ch);
  if (c > 0) p.addArc(x + w - cw2, y + h - ch2, cw2, ch2, 0.5f * pi, pi);
  if (whichside == 2) {  // bottom
    float ax = x + cw + (w - cw2 - aw) * along;
    // The outline runs right to left here, so the far end of the base comes first; the other order
    // would make it cross itself. The left side, drawn upwards, does the same.
    p.lineTo(ax + aw, y + h);
    p.lineTo(tip);
    p.lineTo(ax, y + h);
  }
  p.lineTo(x + cw, y + h);
  if (c > 0) p.addArc(x, y + h - ch2, cw2, ch2, pi, 1.5f * pi);
  if (whichside == 1) {  // left
    float ay = y + ch + (h - ch2 - aw) * along;
    p.lineTo(x, ay + aw);
    p.lineTo(tip);
    p.lineTo(x, ay);
  }
  p.lineTo(x, y + ch);
  if (c > 0) p.addArc(x, y, cw2, ch2, 1.5f * pi, 2 * pi);
  p.closeSubPath();
  qor_graphics::add_user_path(g, p);
}
