// One icon of the icon view: its cell layout from the class-wide fractions,
// hit test, drawing, and the SVG drawings shared by file name until quit.
#include <string.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/files/locatefile.h"
#include "core/objects/symbol.h"
#include "docs/iconpalette.h"
#include "docs/objectinfo.h"
#include "graphics/jgraphics.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_surface.h"

namespace {

// SVG file name to its drawing (never freed).
std::unordered_map<t_symbol *, t_jsvg *> &s_iconpalette_svgs() {
  // Keyed by the symbol's address, so icons share a drawing when their file names are the same
  // t_symbol.
  static std::unordered_map<t_symbol *, t_jsvg *> table;
  return table;
}

}  // namespace

// A null action becomes the empty symbol, so getAction gives a symbol in any case; label and
// digest may stay null.
PaletteIcon::PaletteIcon(t_symbol *l, t_symbol *a, t_symbol *d, t_symbol *pic)
    : labelSymbol(l), action(a ? a : gensym("")), digest(d) {
  loadSVG(pic);
}

const juce::String &PaletteIcon::getLabel() {
  if (!labelMade) {
    label = juce::String::fromUTF8(labelSymbol ? labelSymbol->s_name : "");
    labelMade = true;
  }
  return label;
}

// Leaves svg null when the name is missing, refused, not found or gives no drawing; draw then
// shows the label alone. Only successes enter the table, so a failed name is looked up again by
// the next icon that uses it.
void PaletteIcon::loadSVG(t_symbol *pic) {
  if (!pic) return;
  auto &table = s_iconpalette_svgs();
  auto found = table.find(pic);
  if (found != table.end()) {
    svg = found->second;
    return;
  }
  char name[2048];
  if (!objectinfo_plainname(pic->s_name) || strlen(pic->s_name) >= sizeof name) return;
  strcpy(name, pic->s_name);
  short path = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(name, &path, &type, nullptr, 0)) return;
  if (t_jsvg *made = jsvg_create_from_file(name, path)) {
    table[pic] = made;
    svg = made;
  }
}

void PaletteIcon::makeRects(float x, float y, float w, float h, bool clamp, juce::Rectangle<float> &icon,
                            juce::Rectangle<float> &labelRect, float &textborder, float &iconborder) {
  // With the default fractions a 100 by 100 cell gives an icon of side 61 at (19.5, 11) and a
  // label from y 76 to 99.5. The side depends on the width alone, the vertical steps on the
  // height.
  const IconPaletteParams &p = iconpalette_params();
  const float side = p.iconsize * w;
  icon = {w / 2 - side / 2, p.topmargin * h, side, side};
  // draw dereferences this font, so a layout has to come before any draw.
  if (!font) font = std::make_unique<juce::Font>("Arial", 12.0f, juce::Font::bold);
  font->setHeight(std::max(0.001f, p.fontsize * h));
  float width = font->getStringWidthFloat(getLabel());
  if (clamp) width = std::min(width, 0.95f * w);
  labelRect = {w / 2 - width / 2, p.topmargin * h + side + p.label_margin * h, width, p.fontsize * h};
  icon.translate(x, y);
  labelRect.translate(x, y);
  textborder = p.textselectionborder;
  iconborder = p.iconselectionborder;
}

// Tests the clamped label even for the selected icon, whose label is drawn at full width.
bool PaletteIcon::iconClicked(juce::Point<float> at, const juce::Rectangle<float> &cell) {
  juce::Rectangle<float> icon, labelRect;
  float tb, ib;
  makeRects(cell.getX(), cell.getY(), cell.getWidth(), cell.getHeight(), true, icon, labelRect, tb, ib);
  return icon.contains(at) || labelRect.contains(at);
}

void PaletteIcon::draw(juce::Graphics &g, const juce::Rectangle<float> &icon, const juce::Rectangle<float> &labelRect,
                       juce::Colour text) {
  double sw = 0, sh = 0;
  if (svg) jsvg_get_size(svg, &sw, &sh);
  if (svg && sw > 0 && sh > 0) {
    // One factor for both axes keeps the proportions. A 100 by 200 drawing in a 61 by 61 square
    // gets k = 0.305, is 30.5 wide and starts 15.25 in from the left; it stays at the top.
    const double k = std::min(icon.getWidth() / sw, icon.getHeight() / sh);
    const double dx = icon.getX() + (icon.getWidth() - sw * k) / 2;
    const auto base = juce::AffineTransform::scale((float)k).translated((float)dx, icon.getY());
    if (t_jgraphics *jg = jgraphics_create_internal(g, base, sw, sh)) {
      jsvg_render(svg, jg);
      jgraphics_destroy(jg);
    }
  }
  g.setColour(text);
  g.setFont(*font);
  g.drawText(getLabel(), labelRect.toNearestInt(), juce::Justification::centred, false);
}

void PaletteIcon::drawWithinBounds(juce::Graphics &g, const juce::Rectangle<float> &cell, bool selected) {
  juce::Rectangle<float> icon, labelRect;
  float tb, ib;
  const float w = cell.getWidth();
  makeRects(cell.getX(), cell.getY(), w, cell.getHeight(), !selected, icon, labelRect, tb, ib);
  if (!selected) return draw(g, icon, labelRect, juce::Colour(60, 60, 60));
  const auto grown = [](juce::Rectangle<float> r, float by) {
    return juce::Rectangle<float>(r.getX() - by, r.getY() - by, std::max(0.0f, r.getWidth() + 2 * by),
                                  std::max(0.0f, r.getHeight() + 2 * by));
  };
  // The borders are fractions of the cell's width: at 100 the icon grows by 9 and the label by 6
  // on each side.
  const juce::Rectangle<float> iconHighlight = grown(icon, ib * w), labelHighlight = grown(labelRect, tb * w);
  g.setGradientFill(juce::ColourGradient(juce::Colour(179, 189, 220), 0, iconHighlight.getY(),
                                         juce::Colour(70, 70, 88), 0, labelHighlight.getBottom(), false));
  g.fillRoundedRectangle(iconHighlight, 2 * ib * w);
  g.fillRoundedRectangle(labelHighlight, 2 * tb * w);
  draw(g, icon, labelRect, juce::Colour(169, 236, 0));
}

juce::Image PaletteIcon::getImage(int w, int h) {
  // Cleared to transparent, so only the icon and its label show in the drag image.
  juce::Image image(juce::Image::ARGB, std::max(1, w), std::max(1, h), true);
  juce::Graphics g(image);
  drawWithinBounds(g, {0, 0, (float)w, (float)h}, false);
  return image;
}
