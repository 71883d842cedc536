// Wrapped-text measures from one layout of the text: the glyphs are placed
// on one line once, and each measure breaks those lines again the way the
// toolkit's justified-text layout does (left justified), in one pass.
#include <vector>

#include "graphics/jgraphics_private.h"

struct _jtextmeasure {
  struct glyph {
    float x, w;  // left edge and advance on the one line
    juce::juce_wchar character;
    bool whitespace;
  };
  std::vector<glyph> glyphs;
  float ascent = 0, height = 0;
};

namespace {

bool is_line_end(juce::juce_wchar c) { return c == '\n' || c == '\r'; }

// The end of the line that starts at index start, as the toolkit breaks it.
size_t line_end(const std::vector<_jtextmeasure::glyph> &g, size_t start, float maxwidth) {
  size_t i = start, n = g.size();
  if (!is_line_end(g[i].character)) ++i;
  const float maxx = g[start].x + maxwidth;
  long lastbreak = -1;
  while (i < n) {
    juce::juce_wchar c = g[i].character;
    if (is_line_end(c)) {
      ++i;
      if (c == '\r' && i < n && g[i].character == '\n') ++i;
      break;
    }
    if (g[i].whitespace) {
      lastbreak = (long)i + 1;
    } else if (g[i].x + g[i].w - 0.0001f >= maxx) {
      if (lastbreak >= 0) i = (size_t)lastbreak;
      break;
    }
    ++i;
  }
  return i;
}

}  // namespace

t_jtextmeasure *jtextmeasure_create(t_jfont *f, const char *utf8) {
  if (!f) return nullptr;
  auto *m = new (std::nothrow) _jtextmeasure();
  if (!m) return nullptr;
  // The font a layout of this text draws with: the characters its face lacks
  // come from the face fontconfig finds for them.
  const juce::String text = qor_graphics::text(utf8 ? utf8 : "");
  const juce::Font font = qor_graphics::font_for_text(f->font, text);
  m->ascent = font.getAscent();
  m->height = font.getHeight();
  if (text.isEmpty()) return m;
  juce::GlyphArrangement line;
  line.addLineOfText(font, text, 0.0f, 0.0f);
  try {
    m->glyphs.reserve((size_t)line.getNumGlyphs());
  } catch (const std::bad_alloc &) {
    delete m;
    return nullptr;
  }
  for (const juce::PositionedGlyph &pg : line) {
    juce::Rectangle<float> b = pg.getBounds();
    m->glyphs.push_back({b.getX(), b.getWidth(), pg.getCharacter(), pg.isWhitespace()});
  }
  return m;
}

void jtextmeasure_destroy(t_jtextmeasure *m) { delete m; }

void jtextmeasure_wrapped(t_jtextmeasure *m, double wrapwidth, t_qor_int includewhitespace, double *width,
                          double *height, t_qor_int *numlines) {
  if (!m) return;
  juce::Rectangle<float> box;
  t_qor_int lines = 0;
  // As a layout of width 0, or of a width that is no number, the text is empty.
  if (wrapwidth != 0 && std::isfinite(wrapwidth)) {
    const float maxwidth = (float)wrapwidth;
    const float baseline = (float)juce::roundToInt(m->ascent);
    float y = baseline, previous = -1e8f;
    const auto &g = m->glyphs;
    for (size_t start = 0; start < g.size();) {
      size_t end = line_end(g, start, maxwidth);
      // Each line moves to the left edge and down to its own baseline.
      const float dx = 0.0f + 0.0f - g[start].x, dy = y - baseline;
      const float glyphbaseline = baseline + dy;
      for (size_t k = start; k < end; ++k) {
        if (glyphbaseline != previous) lines++;
        previous = glyphbaseline;
        if (includewhitespace || !g[k].whitespace)
          box = box.getUnion({g[k].x + dx, glyphbaseline - m->ascent, g[k].w, m->height});
      }
      start = end;
      y += m->height + 0.0f;
    }
  }
  if (width) *width = box.getWidth();
  if (height) *height = box.getHeight();
  if (numlines) *numlines = lines;
}
