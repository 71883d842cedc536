// Filling, stroking and painting the current path with the source, through
// the base transform. Nothing non-finite reaches the renderer.
#include "graphics/jgraphics_private.h"

namespace {

// Draws the context's path, or the whole clip area, with the current source. The path is drawn
// through base alone, so its points already include the user matrix, and only line widths and dash
// lengths still need the user scale. fill and stroke check that the toolkit context exists and the
// geometry is finite, then apply the source just before drawing. Unless asked to preserve it, they
// clear the path even when nothing was drawn. g must not be null here; both callers test it first.
bool drawable(t_jgraphics *g, juce::Graphics *&t) {
  t = qor_graphics::toolkit(g);
  return t && qor_graphics::is_finite(g->state->base) && g->path.getBounds().isFinite();
}

// The rectangle when the path is one axis-aligned rectangle, as
// jgraphics_rectangle makes it: the toolkit fills those directly.
bool single_rectangle(const juce::Path &path, juce::Rectangle<float> &r) {
  using It = juce::Path::Iterator;
  It it(path);
  juce::Point<float> p[4];
  int n = 0;
  bool closed = false;
  while (it.next()) {
    if (closed || n > 4) return false;
    if (it.elementType == It::closePath && n == 4) {
      closed = true;
      continue;
    }
    // Accepts one move followed by three lines, then at most a close. A curve, a second subpath or
    // an explicit line back to the start sends the path to the general fill.
    if (n == 4 || it.elementType != (n == 0 ? It::startNewSubPath : It::lineTo)) return false;
    p[n++] = {it.x1, it.y1};
  }
  if (n != 4) return false;
  // The first edge may run horizontally or vertically, hence two tests. (0,0), (10,0), (10,5),
  // (0,5) passes this one; the comparisons are exact, so a slightly skewed shape fails both.
  bool across = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  bool down = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!across && !down) return false;
  r = juce::Rectangle<float>(p[0], p[2]);
  return true;
}

void fill(t_jgraphics *g, double alpha, bool preserve) {
  juce::Graphics *t;
  if (g && drawable(g, t) && !g->path.isEmpty()) {
    // The fill rule lives in the state, so it is put on the path at the moment of drawing.
    g->path.setUsingNonZeroWinding(g->state->fillrule == JGRAPHICS_FILLRULE_WINDING);
    qor_graphics::apply_source(g, alpha);
    const juce::AffineTransform &base = g->state->base;
    juce::Rectangle<float> r;
    // Only without rotation or shear does the transformed rectangle stay a rectangle.
    if (base.mat01 == 0 && base.mat10 == 0 && single_rectangle(g->path, r))
      t->fillRect(r.transformedBy(base));
    else
      t->fillPath(g->path, base);
  }
  if (g && !preserve) g->path.clear();
}

void stroke(t_jgraphics *g, double alpha, bool preserve) {
  juce::Graphics *t;
  if (g && drawable(g, t) && !g->path.isEmpty() && qor_graphics::is_finite(g->state->user)) {
    t_jgraphics_state &s = *g->state;
    auto cap = juce_endcapstyle_from_linecap(s.linecap);
    auto join = juce_jointstyle_from_linejoin(s.linejoin);
    if (s.dashcount < 1 || s.dashes.empty()) {
      // strokePath transforms the path before widening it, so the thickness must already include
      // base: linewidth 2, user scale 3 and base scale 2 give 12.
      float thickness = (float)s.linewidth * qor_graphics::scale_factor(s.user.followedBy(s.base));
      g->path.setUsingNonZeroWinding(s.fillrule == JGRAPHICS_FILLRULE_WINDING);
      qor_graphics::apply_source(g, alpha);
      if (std::isfinite(thickness)) t->strokePath(g->path, juce::PathStrokeType(thickness, join, cap), s.base);
    } else {
      // Here the outline is built before base is applied, so only the user scale is used. The same
      // example widens to 6, and fillPath's transform doubles that to 12.
      float k = qor_graphics::scale_factor(s.user);
      // Scaled in a copy, or the state's dash lengths would grow with every stroke.
      std::vector<float> dashes(s.dashes);
      bool usable = std::isfinite(k) && k > 0;
      for (float &d : dashes) {
        d *= k;
        usable = usable && std::isfinite(d) && d >= 0;
      }
      float total = 0;
      for (float d : dashes) total += d;
      // Dashes of no length in all would never advance along the path.
      if (usable && total > 0) {
        juce::Path outline;
        juce::PathStrokeType((float)s.linewidth * k, join, cap)
            .createDashedStroke(outline, g->path, dashes.data(), (int)dashes.size(), {}, 1.0f);
        qor_graphics::apply_source(g, alpha);
        t->fillPath(outline, s.base);
      }
    }
  }
  if (g && !preserve) g->path.clear();
}

void paint(t_jgraphics *g, double alpha) {
  juce::Graphics *t = qor_graphics::toolkit(g);
  if (!t) return;
  qor_graphics::apply_source(g, alpha);
  // Covers the toolkit's whole clip region; the current path is neither used nor cleared.
  t->fillAll();
}

}  // namespace

void jgraphics_fill(t_jgraphics *g) { fill(g, 1.0, false); }
void jgraphics_fill_preserve(t_jgraphics *g) { fill(g, 1.0, true); }
void jgraphics_fill_with_alpha(t_jgraphics *g, double alpha) { fill(g, alpha, false); }
void jgraphics_fill_preserve_with_alpha(t_jgraphics *g, double alpha) { fill(g, alpha, true); }
void jgraphics_stroke(t_jgraphics *g) { stroke(g, 1.0, false); }
void jgraphics_stroke_preserve(t_jgraphics *g) { stroke(g, 1.0, true); }
void jgraphics_stroke_with_alpha(t_jgraphics *g, double alpha) { stroke(g, alpha, false); }
void jgraphics_stroke_preserve_with_alpha(t_jgraphics *g, double alpha) { stroke(g, alpha, true); }
void jgraphics_paint(t_jgraphics *g) { paint(g, 1.0); }
void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha) { paint(g, alpha); }
