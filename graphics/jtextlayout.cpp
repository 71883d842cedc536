// Text layouts: glyphs laid out in a box with the toolkit's glyph
// arrangement, drawn in the layout's colour. A long text is laid out once
// for the same inputs and shared by the layouts set with them; drawing takes
// only the lines that meet the clip.
#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "graphics/jgraphics_private.h"

namespace {

// One arrangement of glyphs, never changed once made.
struct laidout {
  juce::GlyphArrangement glyphs;
  bool inorder = true;  // no glyph's baseline is above the one before it
  float reach = 0;      // the tallest glyph's font height
};

const std::shared_ptr<const laidout> &nothing_laid() {
  static const auto *empty = new std::shared_ptr<const laidout>(std::make_shared<laidout>());
  return *empty;
}

// The typeface is the one the font finds now: a font of the same name finds
// another once the default or the fallback face changed.
struct layout_inputs {
  std::string text;
  juce::Font font;
  juce::Typeface::Ptr typeface;
  double x, y, width, height;
  t_qor_int justification, flags;
  bool operator==(const layout_inputs &o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height && justification == o.justification &&
           flags == o.flags && typeface == o.typeface && font == o.font && text == o.text;
  }
};

// Texts from this length on are kept once laid out, the most recently used
// first, within a number of layouts and of glyphs.
constexpr size_t kKeptFromBytes = 4096;
constexpr size_t kKeptLayouts = 8;
constexpr size_t kKeptGlyphs = 2u << 20;

struct kept_layout {
  layout_inputs inputs;
  std::shared_ptr<const laidout> laid;
};
// Never freed: fonts must not go after the toolkit at exit.
std::mutex s_keptlock;
std::list<kept_layout> &s_kept = *new std::list<kept_layout>;

std::shared_ptr<const laidout> find_kept(const layout_inputs &in) {
  std::lock_guard<std::mutex> hold(s_keptlock);
  for (auto it = s_kept.begin(); it != s_kept.end(); ++it)
    if (it->inputs == in) {
      s_kept.splice(s_kept.begin(), s_kept, it);
      return it->laid;
    }
  return nullptr;
}

void keep(layout_inputs &&in, const std::shared_ptr<const laidout> &laid) {
  std::lock_guard<std::mutex> hold(s_keptlock);
  s_kept.push_front({std::move(in), laid});
  size_t glyphs = 0, count = 0;
  auto it = s_kept.begin();
  for (; it != s_kept.end(); ++it, ++count) {
    glyphs += (size_t)it->laid->glyphs.getNumGlyphs();
    if (count >= kKeptLayouts || (count > 0 && glyphs > kKeptGlyphs)) break;
  }
  s_kept.erase(it, s_kept.end());
}

std::shared_ptr<const laidout> lay_out(const juce::Font &font, const juce::String &text, double x, double y,
                                       double width, double height, t_qor_int justification, t_qor_int flags) {
  auto made = std::make_shared<laidout>();
  juce::GlyphArrangement &glyphs = made->glyphs;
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
  float previous = -1e30f;
  for (const juce::PositionedGlyph &pg : glyphs) {
    made->inorder = made->inorder && pg.getBaselineY() >= previous;
    previous = pg.getBaselineY();
    made->reach = std::max(made->reach, pg.getBounds().getHeight());
  }
  return made;
}

// The glyphs of the lines that meet the clip (in layout coordinates), or
// all of them when the lines are not in order.
void draw_meeting(const laidout &l, juce::Graphics &g, const juce::AffineTransform &t) {
  const juce::GlyphArrangement &glyphs = l.glyphs;
  juce::Rectangle<float> clip = g.getClipBounds().toFloat();
  if (!l.inorder || t.isSingularity()) {
    glyphs.draw(g, t);
    return;
  }
  if (!t.isIdentity()) clip = clip.transformedBy(t.inverted());
  // A glyph lies within its font's height of its baseline; outlines may
  // reach a little further.
  const float top = clip.getY() - 2 * l.reach, bottom = clip.getBottom() + 2 * l.reach;
  const auto begin = glyphs.begin(), end = glyphs.end();
  auto first = std::partition_point(begin, end, [&](const juce::PositionedGlyph &pg) { return pg.getBaselineY() < top; });
  auto last = std::partition_point(first, end, [&](const juce::PositionedGlyph &pg) { return pg.getBaselineY() <= bottom; });
  if (first == begin && last == end) {
    glyphs.draw(g, t);
    return;
  }
  juce::GlyphArrangement shown;
  for (auto it = first; it != last; ++it) shown.addGlyph(*it);
  shown.draw(g, t);
}

}  // namespace

struct _jtextlayout {
  std::shared_ptr<const laidout> laid = nothing_laid();
  t_jrgba colour = {0, 0, 0, 1};
};

t_jtextlayout *jtextlayout_create(void) { return new (std::nothrow) _jtextlayout(); }

t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *, const t_jrgba *) { return jtextlayout_create(); }

void jtextlayout_destroy(t_jtextlayout *layout) { delete layout; }

void jtextlayout_set(t_jtextlayout *layout, const char *utf8, t_jfont *f, double x, double y, double width,
                     double height, t_qor_int justification, t_qor_int flags) {
  if (!layout) return;
  layout->laid = nothing_laid();
  if (!f || !utf8 || width == 0 || height == 0 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
      !std::isfinite(height))
    return;
  juce::String text = qor_graphics::text(utf8);
  const juce::Font font = qor_graphics::font_for_text(f->font, text);
  if (strlen(utf8) < kKeptFromBytes) {
    layout->laid = lay_out(font, text, x, y, width, height, justification, flags);
    return;
  }
  layout_inputs in{utf8, font, font.getTypefacePtr(), x, y, width, height, justification, flags};
  if (auto found = find_kept(in)) {
    layout->laid = found;
    return;
  }
  layout->laid = lay_out(font, text, x, y, width, height, justification, flags);
  keep(std::move(in), layout->laid);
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
    draw_meeting(*layout->laid, *graphics, t);
  }
  jgraphics_restore(g);
}

void jtextlayout_measuretext(t_jtextlayout *layout, t_qor_int start, t_qor_int count,
                             t_qor_int includewhitespace, double *width, double *height, t_qor_int *numlines) {
  if (!layout) return;
  const juce::GlyphArrangement &glyphs = layout->laid->glyphs;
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

t_qor_int jtextlayout_getnumchars(t_jtextlayout *layout) { return layout ? layout->laid->glyphs.getNumGlyphs() : 0; }

t_qor_err jtextlayout_getchar(t_jtextlayout *layout, t_qor_int index, t_qor_int *character) {
  if (!layout || !character || index < 0 || index >= layout->laid->glyphs.getNumGlyphs()) return QOR_ERR_GENERIC;
  *character = (t_qor_int)layout->laid->glyphs.begin()[index].getCharacter();
  return QOR_ERR_NONE;
}

t_qor_err jtextlayout_getcharbox(t_jtextlayout *layout, t_qor_int index, t_rect *rect) {
  if (!layout || !rect || index < 0 || index >= layout->laid->glyphs.getNumGlyphs()) return QOR_ERR_GENERIC;
  juce::Rectangle<float> b = layout->laid->glyphs.begin()[index].getBounds();
  *rect = {b.getX(), b.getY(), b.getWidth(), b.getHeight()};
  return QOR_ERR_NONE;
}
