// The source of a context, the colour transform and the shared patterns.
#include "graphics/jgraphics_private.h"

namespace {

// A context's source is a counted pattern in its state, together with the matrix that places it.
// Setting a source releases the old one first, and apply_source later turns the pattern into a
// toolkit fill. The colour transform acts on colours as they pass through
// jgraphics_set_source_rgba, so changing it does not alter a source already set. This shared
// pattern is made on first use and keeps its creation reference.
t_jpattern *s_checker = nullptr;

t_jpattern *checkerboard() {
  if (s_checker) return s_checker;
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_RGB24, 8, 8);
  if (!s) return nullptr;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double v = (x + y) % 2 ? 1.0 : 0.0;
      jgraphics_image_surface_set_pixel(s, x, y, v, v, v, 1.0);
    }
  s_checker = jgraphics_pattern_create_for_surface(s);
  // The pattern holds its own reference to the surface by now. If making it failed, this frees the
  // surface and the next call tries again.
  jgraphics_surface_destroy(s);
  return s_checker;
}

// Drops the source, the toolkit context going back to its default fill.
void release_source(t_jgraphics *g) {
  if (!g->state->pattern) return;
  if (juce::Graphics *t = qor_graphics::toolkit(g)) t->setFillType(juce::FillType());
  g->state->set_pattern(nullptr);
}

}  // namespace

namespace qor_graphics {

void apply_source(t_jgraphics *g, double alpha) {
  t_jgraphics_state &s = *g->state;
  juce::Graphics *t = toolkit(g);
  if (t && s.pattern) t->setFillType(s.pattern->getFillType(s.source.followedBy(s.base), alpha));
}

}  // namespace qor_graphics

void jgraphics_init(void) { checkerboard(); }

void jgraphics_scale_source_rgba(t_jgraphics *g, double r, double gr, double b, double a) {
  if (!g) return;
  double *ct = g->state->colortransform;
  // Offsets are not scaled: a scale of 0.5 and an offset of 0.2 turn red 0.8 into 0.6, whichever
  // was set first.
  ct[0] *= r;
  ct[2] *= gr;
  ct[4] *= b;
  ct[6] *= a;
}

void jgraphics_translate_source_rgba(t_jgraphics *g, double r, double gr, double b, double a) {
  if (!g) return;
  double *ct = g->state->colortransform;
  ct[1] += r;
  ct[3] += gr;
  ct[5] += b;
  ct[7] += a;
}

void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha) {
  if (!g) return;
  release_source(g);
  const double *ct = g->state->colortransform;
  double r = red * ct[0] + ct[1], gr = green * ct[2] + ct[3], b = blue * ct[4] + ct[5], a = alpha * ct[6] + ct[7];
  t_jpattern *p = jgraphics_pattern_create_rgba(r, gr, b, a);
  g->state->set_pattern(p);
  // The state has taken its own reference, so the one from creation is dropped.
  if (p) jgraphics_pattern_destroy(p);
  g->state->colour = juce_color_from_doubles(r, gr, b, a);
}

void jgraphics_set_source_rgb(t_jgraphics *g, double red, double green, double blue) {
  jgraphics_set_source_rgba(g, red, green, blue, 1.0);
}

void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *c) {
  if (g && c) jgraphics_set_source_rgba(g, c->red, c->green, c->blue, c->alpha);
}

void jgraphics_set_source(t_jgraphics *g, t_jpattern *pattern) {
  // Setting the same pattern again must stop here, since releasing it first could delete it. The
  // matrix from the first call stays in force.
  if (!g || pattern == g->state->pattern) return;
  release_source(g);
  if (!pattern) return;
  g->state->set_pattern(pattern);
  // Fixes the pattern to the user matrix of this moment; later matrix changes do not move it.
  g->state->source = g->state->user;
}

void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *surface, double x, double y) {
  if (!g) return;
  t_jpattern *p = jgraphics_pattern_create_for_surface(surface);
  if (!p) return;
  // The matrix leads from user to pattern space, hence the minus signs: with x 30, user x 30 reads
  // image column 0.
  if (x != 0 || y != 0) jgraphics_pattern_translate(p, -x, -y);
  jgraphics_set_source(g, p);
  jgraphics_pattern_destroy(p);
}

void jgraphics_set_source_shared(t_jgraphics *g, t_qor_int index) {
  if (g && index == 0) jgraphics_set_source(g, checkerboard());
}
