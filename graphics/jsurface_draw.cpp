// Drawing a surface into a context.
#include "graphics/jgraphics_private.h"

// Only two opposite corners of dst go through the transform, so the image lands in an upright box
// even under rotation. With a scale of 2, a dst at 10,10 of size 20 x 20 is drawn at 20,20 and 40
// x 40.
void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect src, t_rect dst) {
  juce::Graphics *t = qor_graphics::toolkit(g);
  if (!t || !s || !s->image.isValid()) return;
  juce::AffineTransform m = qor_graphics::user_to_screen(g);
  juce::Point<float> a = juce::Point<float>((float)dst.x, (float)dst.y).transformedBy(m);
  juce::Point<float> b = juce::Point<float>((float)(dst.x + dst.width), (float)(dst.y + dst.height)).transformedBy(m);
  if (!qor_graphics::is_finite(a) || !qor_graphics::is_finite(b) || !std::isfinite(src.x) || !std::isfinite(src.y) ||
      !std::isfinite(src.width) || !std::isfinite(src.height))
    return;
  // The toolkit draws images with the opacity of the current colour, so its alpha fades the image.
  t->setColour(g->state->colour);
  t->drawImage(s->image, juce::roundToInt(a.x), juce::roundToInt(a.y), juce::roundToInt(b.x - a.x),
               juce::roundToInt(b.y - a.y), juce::roundToInt(src.x), juce::roundToInt(src.y),
               juce::roundToInt(src.width), juce::roundToInt(src.height), false);
}

// Only the translation is used, and the casts drop fractions: 10.7 becomes 10.
void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s) {
  juce::Graphics *t = qor_graphics::toolkit(g);
  if (!t || !s || !s->image.isValid()) return;
  juce::AffineTransform m = qor_graphics::user_to_screen(g);
  if (!qor_graphics::is_finite(m)) return;
  t->setColour(g->state->colour);
  t->drawImageAt(s->image, (int)m.getTranslationX(), (int)m.getTranslationY());
}
