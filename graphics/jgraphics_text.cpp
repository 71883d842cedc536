// The font state of a context: selecting, measuring, showing text at the
// current point and text as a path.
#include "graphics/jgraphics_private.h"

// Assigns the toolkit font into the state's own t_jfont and takes no reference to f, so the caller
// still owns its reference afterwards.
void jgraphics_select_jfont(t_jgraphics *g, t_jfont *f) {
  if (g && f) g->state->font.font = f->font;
}

void jgraphics_select_font_face(t_jgraphics *g, const char *name, t_qor_int slant, t_qor_int weight) {
  if (!g) return;
  // The current font's height goes in as the size, so that choosing a face does not reset the size
  // set earlier.
  t_jfont *f = jfont_create(name, slant, weight, g->state->font.font.getHeight());
  if (!f) return;
  jgraphics_select_jfont(g, f);
  // The state has its own font by now; this gives back the reference from jfont_create, which
  // would otherwise leak on each call.
  jfont_destroy(f);
}

void jgraphics_set_font_size(t_jgraphics *g, double size) {
  if (g) jfont_set_font_size(&g->state->font, size);
}

void jgraphics_set_underline(t_jgraphics *g, char flag) {
  if (g) jfont_set_underline(&g->state->font, flag);
}

void jgraphics_font_extents(t_jgraphics *g, t_jfont_extents *extents) {
  if (g) jfont_extents(&g->state->font, extents);
}

void jgraphics_text_measure(t_jgraphics *g, const char *utf8, double *width, double *height) {
  if (g) jfont_text_measure(&g->state->font, utf8, width, height);
}

void jgraphics_text_measuretext_wrapped(t_jgraphics *g, const char *utf8, double wrapwidth,
                                        t_qor_int includewhitespace, double *width, double *height,
                                        t_qor_int *numlines) {
  if (g) jfont_text_measuretext_wrapped(&g->state->font, utf8, wrapwidth, includewhitespace, width, height, numlines);
}

namespace {

// The text as one line with its baseline at the current point (x, y).
juce::GlyphArrangement line_at_current_point(t_jgraphics *g, const char *utf8, double &x, double &y) {
  // Both callers pass x and y uninitialised and hand them on to move_past, so they are fetched
  // before anything else.
  jgraphics_get_current_point(g, &x, &y);
  juce::GlyphArrangement glyphs;
  // With a non-finite point the arrangement stays empty, and the callers carry on with no glyphs.
  if (std::isfinite(x) && std::isfinite(y))
  {
    const juce::String text = qor_graphics::text(utf8);
    glyphs.addLineOfText(qor_graphics::font_for_text(g->state->font.font, text), text, (float)x, (float)y);
  }
  return glyphs;
}

void move_past(t_jgraphics *g, const juce::GlyphArrangement &glyphs, double x, double y) {
  jgraphics_move_to(g, x + glyphs.getBoundingBox(0, -1, true).getWidth(), y);
}

}  // namespace

void jgraphics_show_text(t_jgraphics *g, const char *utf8) {
  if (!g || !utf8) return;
  double x, y;
  juce::GlyphArrangement glyphs = line_at_current_point(g, utf8, x, y);
  juce::Graphics *t = qor_graphics::toolkit(g);
  juce::AffineTransform m = qor_graphics::user_to_screen(g);
  // Without a toolkit context or with a non-finite matrix nothing is drawn, yet the current point
  // still moves past the text.
  if (t && qor_graphics::is_finite(m)) {
    qor_graphics::apply_source(g, 1.0);
    glyphs.draw(*t, m);
  }
  move_past(g, glyphs, x, y);
}

void jgraphics_text_path(t_jgraphics *g, const char *utf8) {
  if (!g || !utf8) return;
  double x, y;
  juce::GlyphArrangement glyphs = line_at_current_point(g, utf8, x, y);
  juce::Path outline;
  glyphs.createPath(outline);
  qor_graphics::add_user_path(g, outline);
  move_past(g, glyphs, x, y);
}
