// Free-standing paths: copies of a context's path in its device coordinates.
#include "graphics/jgraphics_private.h"

// A record holds its juce::Path by value, and this accessor lends a pointer into it that ends with
// the record. The queries use the record's own coordinates, with no context matrix, and give zero
// for a null path. Stroking builds a new record for the caller to destroy.
juce::Path *jgraphics_juce_path_from_path(t_jpath *path) { return path ? &path->path : nullptr; }

void jgraphics_path_destroy(t_jpath *path) { delete path; }

t_qor_int jgraphics_path_intersectsline(t_jpath *path, double x1, double y1, double x2, double y2) {
  if (!path) return 0;
  juce::Line<float> line((float)x1, (float)y1, (float)x2, (float)y2);
  return path->path.intersectsLine(line, 1.0f) ? 1 : 0;
}

double jgraphics_path_getlength(t_jpath *path) { return path ? path->path.getLength() : 0; }

void jgraphics_path_getpointalongpath(t_jpath *path, double distance, double *x, double *y) {
  juce::Point<float> p = path ? path->path.getPointAlongPath((float)distance) : juce::Point<float>();
  if (x) *x = p.x;
  if (y) *y = p.y;
}

double jgraphics_path_getnearestpoint(t_jpath *path, double x, double y) {
  if (!path) return 0;
  juce::Point<float> on;
  // The toolkit writes the nearest point itself to on, which is dropped; the result is the
  // distance along the path.
  return path->path.getNearestPoint({(float)x, (float)y}, on);
}

t_jpath *jgraphics_path_createstroked(t_jpath *path, double thickness, t_qor_int join, t_qor_int cap) {
  if (!path || !std::isfinite(thickness)) return nullptr;
  t_jpath *out = new (std::nothrow) _jpath();
  if (!out) return nullptr;
  juce::PathStrokeType((float)thickness, juce_jointstyle_from_linejoin(join), juce_endcapstyle_from_linecap(cap))
      .createStrokedPath(out->path, path->path, {}, 1.0f);
  return out;
}

t_qor_int jgraphics_ptinroundedrect(double x, double y, t_rect r, double ow, double oh) {
  if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height) return 0;
  // Two bands clear of the corners are answered without a path. For a 100 by 50 rectangle at (0,
  // 0) with corner sizes 10, (50, 2) passes here and (5, 25) on the next line, while (5, 5) needs
  // the path test.
  if (r.width >= 2 * ow && r.x + ow <= x && x < r.x + r.width - ow) return 1;
  if (r.height >= 2 * oh && r.y + oh <= y && y < r.y + r.height - oh) return 1;
  juce::Path p;
  p.addRoundedRectangle((float)r.x, (float)r.y, (float)r.width, (float)r.height, (float)ow, (float)oh);
  return p.contains((float)x, (float)y, 1.0f) ? 1 : 0;
}
