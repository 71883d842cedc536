// Building the current path: points in user coordinates go into the path
// mapped through the user matrix. A point that maps to a non-finite one is
// left out, so the renderer never sees it.
#include "graphics/jgraphics_private.h"

using juce::Point;

namespace {

// Calls that build the path map user points to device space as they arrive, so a later change of
// the user matrix leaves points already added where they are. Shapes are first built whole in user
// coordinates and go through add_user_path, save for a rectangle under the identity matrix.
// Relative calls read the current point back through the state's inverse matrix and then use the
// absolute calls. Hit tests map their points forward instead, and compare in device space.
bool to_device(t_jgraphics *g, double x, double y, Point<float> &p) {
  p = Point<float>((float)x, (float)y).transformedBy(g->state->user);
  return qor_graphics::is_finite(p);
}

}  // namespace

namespace qor_graphics {

void add_user_path(t_jgraphics *g, const juce::Path &p) {
  const juce::AffineTransform &u = g->state->user;
  // A shape is taken whole or not at all, as dropping single points would change its outline.
  if (!is_finite(u) || !p.getBounds().isFinite()) return;
  if (u.isIdentity())
    g->path.addPath(p);
  else
    g->path.addPath(p, u);
}

}  // namespace qor_graphics

void jgraphics_new_path(t_jgraphics *g) {
  if (g) g->path.clear();
}

void jgraphics_move_to(t_jgraphics *g, double x, double y) {
  Point<float> p;
  if (g && to_device(g, x, y, p)) g->path.startNewSubPath(p);
}

void jgraphics_line_to(t_jgraphics *g, double x, double y) {
  Point<float> p;
  if (g && to_device(g, x, y, p)) g->path.lineTo(p);
}

void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3) {
  Point<float> a, b, c;
  // One control point that maps to a non-finite value drops the whole segment, and the current
  // point stays where it was.
  if (g && to_device(g, x1, y1, a) && to_device(g, x2, y2, b) && to_device(g, x3, y3, c)) g->path.cubicTo(a, b, c);
}

void jgraphics_rel_move_to(t_jgraphics *g, double x, double y) {
  if (!g) return;
  double cx, cy;
  // The current point comes back in user units, so the offset is scaled and rotated by the matrix
  // just once, in jgraphics_move_to.
  jgraphics_get_current_point(g, &cx, &cy);
  jgraphics_move_to(g, cx + x, cy + y);
}

void jgraphics_rel_line_to(t_jgraphics *g, double x, double y) {
  if (!g) return;
  double cx, cy;
  jgraphics_get_current_point(g, &cx, &cy);
  jgraphics_line_to(g, cx + x, cy + y);
}

void jgraphics_rel_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3) {
  if (!g) return;
  double cx, cy;
  jgraphics_get_current_point(g, &cx, &cy);
  // All three offsets count from the same start point, not from each other: from (10, 10), offsets
  // (5, 0), (5, 5), (0, 5) give (15, 10), (15, 15), (10, 15).
  jgraphics_curve_to(g, cx + x1, cy + y1, cx + x2, cy + y2, cx + x3, cy + y3);
}

void jgraphics_close_path(t_jgraphics *g) {
  if (g) g->path.closeSubPath();
}

void jgraphics_rectangle(t_jgraphics *g, double x, double y, double w, double h) {
  if (!g) return;
  if (g->state->user.isIdentity()) {
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h))
      g->path.addRectangle((float)x, (float)y, (float)w, (float)h);
    // Returns for refused numbers too, so they do not go on to the route below.
    return;
  }
  juce::Path p;
  p.addRectangle((float)x, (float)y, (float)w, (float)h);
  qor_graphics::add_user_path(g, p);
}

void jgraphics_ellipse(t_jgraphics *g, double x, double y, double w, double h) {
  if (!g) return;
  juce::Path p;
  p.addEllipse((float)x, (float)y, (float)w, (float)h);
  qor_graphics::add_user_path(g, p);
}

void jgraphics_append_path(t_jgraphics *g, t_jpath *path) {
  if (g && path) qor_graphics::add_user_path(g, path->path);
}

void jgraphics_path_roundcorners(t_jgraphics *g, double radius) {
  // The path is already mapped, so the radius is in device units and the user scale does not
  // change it.
  if (g) g->path = g->path.createPathWithRoundedCorners((float)radius);
}

void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y) {
  Point<float> p = g ? g->path.getCurrentPosition().transformedBy(g->state->inverse) : Point<float>();
  *x = p.x;
  *y = p.y;
}

t_jpath *jgraphics_copy_path(t_jgraphics *g) {
  if (!g) return nullptr;
  t_jpath *p = new (std::nothrow) _jpath();
  if (p) p->path = g->path;
  return p;
}

void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2) {
  float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
  if (g) {
    // Curves are walked as short lines, so the extents follow the drawn curve and not its control
    // points.
    juce::PathFlatteningIterator it(g->path);
    while (it.next()) {
      minx = std::min({minx, it.x1, it.x2});
      miny = std::min({miny, it.y1, it.y2});
      maxx = std::max({maxx, it.x1, it.x2});
      maxy = std::max({maxy, it.y1, it.y2});
    }
  }
  Point<float> a(minx, miny), b(maxx, maxy);
  if (g) {
    // With a user scale of 2, device corners (20, 20) and (60, 40) come back as (10, 10) and (30,
    // 20).
    a = a.transformedBy(g->state->inverse);
    b = b.transformedBy(g->state->inverse);
  }
  *x1 = a.x;
  *y1 = a.y;
  *x2 = b.x;
  *y2 = b.y;
}

t_qor_int jgraphics_in_fill(t_jgraphics *g, double x, double y) {
  Point<float> p;
  if (!g || !to_device(g, x, y, p)) return 0;
  return g->path.contains(p, 1.0f) ? 1 : 0;
}

t_qor_int jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1, double x2, double y2) {
  Point<float> a, b;
  if (!g || !to_device(g, x1, y1, a) || !to_device(g, x2, y2, b)) return 0;
  return g->path.intersectsLine({a, b}, 1.0f) ? 1 : 0;
}
