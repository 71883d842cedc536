// Groups: drawing redirected into an image the size of the target on screen.
#include "graphics/jgraphics_private.h"

void jgraphics_push_group(t_jgraphics *g) {
  if (!g) return;
  jgraphics_save(g);
  float w = (float)g->target->width, h = (float)g->target->height;
  g->state->base.transformPoint(w, h);
  int pw = std::isfinite(w) ? std::max(1, (int)std::min(w, (float)JGRAPHICS_IMAGE_MAX_SIDE)) : 1;
  int ph = std::isfinite(h) ? std::max(1, (int)std::min(h, (float)JGRAPHICS_IMAGE_MAX_SIDE)) : 1;
  t_jsurface *group = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, pw, ph);
  if (!group) return;
  qor_graphics::attach_graphics(group);
  if (juce::Graphics *current = qor_graphics::toolkit(g)) group->graphics->setFont(current->getCurrentFont());
  g->state->set_surface(group);
  jgraphics_surface_destroy(group);
}

t_jpattern *jgraphics_pop_group(t_jgraphics *g) {
  if (!g) return nullptr;
  t_jpattern *p = jgraphics_pattern_create_for_surface(g->state->surface);
  jgraphics_restore(g);
  // The group holds screen pixels: its matrix takes the base transform as
  // well, so that the group paints back one to one whatever the zoom.
  if (p) p->matrix = g->state->user.followedBy(g->state->base);
  return p;
}

void jgraphics_pop_group_to_source(t_jgraphics *g) {
  t_jpattern *p = jgraphics_pop_group(g);
  if (!p) return;
  jgraphics_set_source(g, p);
  jgraphics_pattern_destroy(p);
}

t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g) {
  if (!g) return nullptr;
  t_jsurface *s = jgraphics_surface_reference(g->state->surface);
  jgraphics_restore(g);
  return s;
}
