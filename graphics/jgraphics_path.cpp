// Contexts without target and their paths, over the toolkit's Path.
#include "graphics/jgraphics_path.h"

#include <juce_graphics/juce_graphics.h>

struct _jpath {
  juce::Path path;
};

// No target surface, state stack or user matrix yet: points go into the path
// as given.
struct _jgraphics {
  juce::Path path;
  int32_t refcount = 1;
};

t_jgraphics *jgraphics_create(t_jsurface *) {
  return new (std::nothrow) _jgraphics();
}

t_jgraphics *jgraphics_reference(t_jgraphics *g) {
  if (g) g->refcount++;
  return g;
}

void jgraphics_destroy(t_jgraphics *g) {
  if (g && --g->refcount <= 0) delete g;
}

void jgraphics_new_path(t_jgraphics *g) {
  if (g) g->path.clear();
}

void jgraphics_move_to(t_jgraphics *g, double x, double y) {
  if (g) g->path.startNewSubPath((float)x, (float)y);
}

void jgraphics_line_to(t_jgraphics *g, double x, double y) {
  if (g) g->path.lineTo((float)x, (float)y);
}

void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3) {
  if (g) g->path.cubicTo((float)x1, (float)y1, (float)x2, (float)y2, (float)x3, (float)y3);
}

void jgraphics_close_path(t_jgraphics *g) {
  if (g) g->path.closeSubPath();
}

void jgraphics_path_roundcorners(t_jgraphics *g, double radius) {
  if (g) g->path = g->path.createPathWithRoundedCorners((float)radius);
}

void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y) {
  juce::Point<float> p = g ? g->path.getCurrentPosition() : juce::Point<float>();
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
  double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
  if (g) {
    juce::PathFlatteningIterator it(g->path);
    while (it.next()) {
      minx = std::min({minx, (double)it.x1, (double)it.x2});
      miny = std::min({miny, (double)it.y1, (double)it.y2});
      maxx = std::max({maxx, (double)it.x1, (double)it.x2});
      maxy = std::max({maxy, (double)it.y1, (double)it.y2});
    }
  }
  *x1 = minx;
  *y1 = miny;
  *x2 = maxx;
  *y2 = maxy;
}

void jgraphics_path_destroy(t_jpath *path) { delete path; }

t_atom_long jgraphics_path_intersectsline(t_jpath *path, double x1, double y1, double x2, double y2) {
  if (!path) return 0;
  juce::Line<float> line((float)x1, (float)y1, (float)x2, (float)y2);
  return path->path.intersectsLine(line, 1.0f) ? 1 : 0;
}

juce::Path *jgraphics_juce_path_from_path(t_jpath *path) { return path ? &path->path : nullptr; }
