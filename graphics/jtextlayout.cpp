// Text layouts: glyphs laid out in a box with the toolkit's glyph
// arrangement, drawn in the layout's colour.
#include "graphics/jgraphics_private.h"

struct _jtextlayout {
  juce::GlyphArrangement glyphs;
  t_jrgba colour = {0, 0, 0, 1};
};

t_jtextlayout *jtextlayout_create(void) { return new (std::nothrow) _jtextlayout(); }

t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *, const t_jrgba *) { return jtextlayout_create(); }

void jtextlayout_destroy(t_jtextlayout *layout) { delete layout; }

void jtextlayout_set(t_jtextlayout *layout, const char *utf8, t_jfont *f, double x, double y, double width,
                     double height, t_qor_int justification, t_qor_int flags) {
  if (!layout) return;
  juce::GlyphArrangement &glyphs = layout->glyphs;
  glyphs.clear();
  if (!f || !utf8 || width == 0 || height == 0 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
      !std::isfinite(height))
    return;
  juce::String text = qor_graphics::text(utf8);
  const juce::Font font = qor_graphics::font_for_text(f->font, text);
  int j = justification & 127;
  bool vertical = (j & (JTEXTLAYOUT_BOTTOM | JTEXTLAYOUT_VCENTRED | JTEXTLAYOUT_HJUSTIFIED)) != 0;
  float baseline = vertical ? 0.0f : (float)juce::roundToInt(font.getAscent() + y);
  float x0 = (float)juce::roundToInt(x), y0 = (float)juce::roundToInt(y);
  bool block;
  if (flags & JTEXTLAYOUT_ONELINE) {
    glyphs.addCurtailedLineOfText(font, text, x0, baseline, (float)width, (flags & JTEXTLAYOUT_ELLIPSIS) != 0);
    block = j > 1 || vertical;
  } else {
    glyphs.addJustifiedText(font, text, x0, baseline, (float)width, juce::Justification(j));
    block = vertical;
  }
  if (block)
    glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), x0, y0, (float)width, (float)height, juce::Justification(j));
}

void jtextlayout_settextcolor(t_jtextlayout *layout, const t_jrgba *c) {
  if (layout && c) layout->colour = *c;
}

void jtextlayout_draw(t_jtextlayout *layout, t_jgraphics *g) {
  if (!layout || !g) return;
  juce::AffineTransform t = qor_graphics::user_to_screen(g);
  jgraphics_save(g);
  jgraphics_set_source_jrgba(g, &layout->colour);
  if (juce::Graphics *graphics = qor_graphics::toolkit(g); graphics && qor_graphics::is_finite(t)) {
    graphics->setColour(g->state->colour);
    if (t.isIdentity())
      layout->glyphs.draw(*graphics);
    else
      layout->glyphs.draw(*graphics, t);
  }
  jgraphics_restore(g);
}

void jtextlayout_measuretext(t_jtextlayout *layout, t_qor_int start, t_qor_int count,
                             t_qor_int includewhitespace, double *width, double *height, t_qor_int *numlines) {
  if (!layout) return;
  const juce::GlyphArrangement &glyphs = layout->glyphs;
  juce::Rectangle<float> box;
  if (start >= 0 && start < glyphs.getNumGlyphs())
    box = glyphs.getBoundingBox(start, count, includewhitespace != 0);
  if (width) *width = box.getWidth();
  if (height) *height = box.getHeight();
  if (numlines) {
    t_qor_int lines = 0;
    float previous = -1e8f;
    for (const juce::PositionedGlyph &glyph : glyphs) {
      if (glyph.getBaselineY() != previous) lines++;
      previous = glyph.getBaselineY();
    }
    *numlines = lines;
  }
}

t_qor_int jtextlayout_getnumchars(t_jtextlayout *layout) { return layout ? layout->glyphs.getNumGlyphs() : 0; }

t_qor_err jtextlayout_getchar(t_jtextlayout *layout, t_qor_int index, t_qor_int *character) {
  if (!layout || !character || index < 0 || index >= layout->glyphs.getNumGlyphs()) return QOR_ERR_GENERIC;
  *character = (t_qor_int)layout->glyphs.getGlyph(index).getCharacter();
  return QOR_ERR_NONE;
}

t_qor_err jtextlayout_getcharbox(t_jtextlayout *layout, t_qor_int index, t_rect *rect) {
  if (!layout || !rect || index < 0 || index >= layout->glyphs.getNumGlyphs()) return QOR_ERR_GENERIC;
  juce::Rectangle<float> b = layout->glyphs.getGlyph(index).getBounds();
  *rect = {b.getX(), b.getY(), b.getWidth(), b.getHeight()};
  return QOR_ERR_NONE;
}
