// Drawing contexts: creation over an image surface or a toolkit context,
// references, and the state stack.
#include "graphics/jgraphics_private.h"

// Creates reference-counted drawing contexts and keeps their stack of states. The context holds
// one reference to its target, and each state holds its own to its surface and pattern. That is
// why this copy takes those two through the setters: copying the bare pointers would let two
// destructors release one reference. Saving pushes a copy and restoring puts it back in place of
// the current state, with the toolkit context's own state stack moved in step.
t_jgraphics_state::t_jgraphics_state(const t_jgraphics_state &o)
    : base(o.base),
      user(o.user),
      inverse(o.inverse),
      source(o.source),
      fillrule(o.fillrule),
      linecap(o.linecap),
      linejoin(o.linejoin),
      linewidth(o.linewidth),
      dashcount(o.dashcount),
      dashes(o.dashes),
      dashoffset(o.dashoffset),
      colour(o.colour) {
  std::copy(o.colortransform, o.colortransform + 8, colortransform);
  font.font = o.font.font;
  set_surface(o.surface);
  set_pattern(o.pattern);
}

t_jgraphics_state::~t_jgraphics_state() {
  set_pattern(nullptr);
  set_surface(nullptr);
}

void t_jgraphics_state::set_surface(t_jsurface *s) {
  // Setting the same surface again must not change its count.
  if (s == surface) return;
  jgraphics_surface_reference(s);
  t_jsurface *old = surface;
  surface = s;
  jgraphics_surface_destroy(old);
}

void t_jgraphics_state::set_pattern(t_jpattern *p) {
  if (p == pattern) return;
  // The new pattern is referenced and stored before the old one is released, so the state never
  // points at a destroyed pattern. The caller keeps its own reference and still has to release it.
  if (p) jgraphics_pattern_reference(p);
  t_jpattern *old = pattern;
  pattern = p;
  if (old) jgraphics_pattern_destroy(old);
}

namespace {

// A context whose target and first state hold one reference each.
t_jgraphics *context_over(t_jsurface *target, const juce::AffineTransform &base) {
  t_jgraphics *g = new (std::nothrow) _jgraphics();
  if (!g) return nullptr;
  g->target = jgraphics_surface_reference(target);
  g->state = new t_jgraphics_state();
  g->state->set_surface(target);
  g->state->base = base;
  t_jpattern *black = jgraphics_pattern_create_rgba(0, 0, 0, 1);
  g->state->set_pattern(black);
  // Drops the reference from creation; the state's own keeps the black pattern alive.
  jgraphics_pattern_destroy(black);
  return g;
}

}  // namespace

t_jgraphics *jgraphics_create(t_jsurface *target) {
  t_jsurface *made = target ? nullptr : jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 1, 1);
  t_jsurface *s = target ? target : made;
  if (!s) return nullptr;
  // An image surface gets a toolkit context only if it has none, so several contexts over one
  // surface share it.
  if (s->image.isValid() && !s->graphics) qor_graphics::attach_graphics(s);
  t_jgraphics *g = context_over(s, {});
  // With no target given, this gives up the creator's reference, so the 1 x 1 surface lives as
  // long as the context's references to it.
  jgraphics_surface_destroy(made);
  return g;
}

t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom) {
  t_jgraphics *g = jgraphics_create(target);
  // The zoom goes into base and leaves the user matrix alone: at zoom 2, a length of 10 covers 20
  // pixels.
  if (g) g->state->base = juce::AffineTransform::scale((float)zoom);
  return g;
}

t_jgraphics *jgraphics_create_internal(juce::Graphics &graphics, const juce::AffineTransform &base, double width,
                                       double height) {
  t_jsurface *s = qor_graphics::surface_for_graphics(graphics, width, height);
  if (!s) return nullptr;
  t_jgraphics *g = context_over(s, base);
  jgraphics_surface_destroy(s);  // the context's two references remain
  return g;
}

t_jgraphics *jgraphics_reference(t_jgraphics *g) {
  if (g) g->refcount++;
  return g;
}

void jgraphics_destroy(t_jgraphics *g) {
  if (!g || --g->refcount > 0) return;
  delete g->state;
  while (!g->saved.empty()) {
    delete g->saved.back();
    g->saved.pop_back();
  }
  jgraphics_surface_destroy(g->target);
  delete g;
}

t_jsurface *jgraphics_get_target(t_jgraphics *g) { return g ? g->target : nullptr; }

t_jsurface *jgraphics_get_group_target(t_jgraphics *g) { return g ? g->state->surface : nullptr; }

void jgraphics_save(t_jgraphics *g) {
  if (!g) return;
  g->saved.push_back(new t_jgraphics_state(*g->state));
  if (juce::Graphics *t = qor_graphics::toolkit(g)) t->saveState();
}

void jgraphics_restore(t_jgraphics *g) {
  if (!g || g->saved.empty()) return;
  t_jgraphics_state *popped = g->saved.back();
  g->saved.pop_back();
  delete g->state;
  g->state = popped;
  // The toolkit context is looked up after the states are swapped, so that restoreState goes with
  // the state that was current when jgraphics_save ran. A group changes the surface in between.
  if (juce::Graphics *t = qor_graphics::toolkit(g)) t->restoreState();
}
