// The data view component as its list's model: sections and rows, painting
// of rows, cells and the space below them, and column sizes.
#include <string.h>

#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_juce.h"
#include "toolwindows/dataviewcomponent.h"

namespace {

// Answers the list's questions about sections and rows and paints rows and cells with data and
// colours from the data view. Row backgrounds come first, then each cell's text or custom drawing
// with its grid lines, while paintBackground carries the stripes and column lines on below the
// last row. Section pointers travel as void * and are cast back to t_jdataview_section. Column
// widths come from the widest text or a set width, and the rightmost column can be fitted to the
// space left over.
const juce::Colour kGridColour = juce::Colours::black.withAlpha(0.2f);

// White is the starting value and stands if the data view writes no colour. A null row is passed
// for gradients and for the empty space below the rows, where no client row exists.
juce::Colour row_colour(t_jdataview *dv, void *row, bool odd) {
  t_jrgba c = {1, 1, 1, 1};
  jdataview_getrowcolor(dv, row, odd ? 1 : 0, &c);
  return juce_color_from_jrgba(&c);
}

// Runs from the even stripe colour at top to the odd one at bottom. The span is separate from r,
// so a fill shortened by insets still shows its part of a full-height gradient.
void fill_gradient(juce::Graphics &g, t_jdataview *dv, juce::Rectangle<int> r, int top, int bottom) {
  g.setGradientFill(juce::ColourGradient(row_colour(dv, nullptr, false), 0, (float)top, row_colour(dv, nullptr, true),
                                         0, (float)bottom, false));
  g.fillRect(r);
}

}  // namespace

int DataViewComponent::getNumSections() { return dataview ? (int)jdataview_numsections(dataview) : 0; }

void *DataViewComponent::getSectionAtIndex(int i) { return dataview ? jdataview_getnthsection(dataview, i) : nullptr; }

bool DataViewComponent::isSectionOpen(void *s) {
  return dataview && jdataview_section_isopen(dataview, (t_jdataview_section *)s);
}

void DataViewComponent::sectionSetOpen(void *s, bool open) {
  if (dataview) jdataview_section_setopen(dataview, (t_jdataview_section *)s, open ? 1 : 0);
}

bool DataViewComponent::isSectionHeaderVisible(void *s) {
  return dataview && jdataview_section_headervisible(dataview, (t_jdataview_section *)s);
}

int DataViewComponent::getNumRowsForSection(void *s) {
  return dataview ? (int)jdataview_section_getnumrows(dataview, (t_jdataview_section *)s) : 0;
}

juce::String DataViewComponent::getSectionHeaderName(void *s) {
  t_symbol *name = dataview ? jdataview_section_getname(dataview, (t_jdataview_section *)s) : nullptr;
  return juce::String::fromUTF8(name ? name->s_name : "");
}

juce::Image DataViewComponent::getSectionHeaderIcon(void *s) {
  t_jsurface *icon = dataview ? jdataview_section_geticon(dataview, (t_jdataview_section *)s) : nullptr;
  return icon ? jgraphics_image_from_surface(icon) : juce::Image();
}

void DataViewComponent::getSectionHeaderOutline(bool &top, bool &bottom) {
  top = false;
  bottom = true;
}

// Fills between the insets, then draws a white line one pixel high at each edge whose inset is not
// 0. With height 20 and insets of 1, the fill covers y 1 to 18 and the lines lie at 0 and 19.
void DataViewComponent::fillRow(juce::Graphics &g, void *rowref, int row, int x, int width, int top, int bottom,
                                int height) {
  const bool odd = (row & 1) != 0;
  const juce::Rectangle<int> fill(x, top, width, height - top - bottom);
  if (jdataview_getusegradient(dataview))
    fill_gradient(g, dataview, fill, 0, height);
  else {
    g.setColour(row_colour(dataview, rowref, odd));
    g.fillRect(fill);
  }
  g.setColour(juce::Colours::white);
  if (top) g.fillRect(x, 0, width, 1);
  if (bottom) g.fillRect(x, height - 1, width, 1);
}

void DataViewComponent::paintSectionRowBackground(juce::Graphics &g, void *s, int row, int width, int height,
                                                  bool selected) {
  if (!dataview) return;
  t_qor_int top = 1, bottom = 1;
  jdataview_getrowinset(dataview, &top, &bottom);
  const juce::Rectangle<int> clip = g.getClipBounds();
  void *rowref = rowRef(s, row);
  const bool odd = (row & 1) != 0;
  // With a custom select colour this branch is skipped and a selected row gets its normal colours.
  // The client then marks the selection itself, as the fcb box does in its cell colours.
  if (selected && !jdataview_getcustomselectcolor(dataview)) {
    t_jrgba c;
    jdataview_getselectcolor(dataview, &c);
    if (patcherView && object_attr_getlong(patcherView, gensym("active")) == 0) c.alpha *= 0.5;
    const juce::Colour colour = juce_color_from_jrgba(&c);
    const juce::Rectangle<int> fill(clip.getX(), (int)top, clip.getWidth(), height - (int)top - (int)bottom);
    if (jdataview_getusegradient(dataview))
      g.setGradientFill(juce::ColourGradient(colour.brighter(0.5f), 0, 0, colour, 0, (float)height, false));
    else
      g.setColour(colour);
    g.fillRect(fill);
    return;
  }
  // Cell fills are laid side by side in visible column order, and fillRow takes what is left:
  // columns of 80 and 120 in a width of 250 leave 50 pixels from x 200.
  if (jdataview_colorbycell(dataview) && listBox) {
    juce::TableHeaderComponent &header = listBox->getHeader();
    int x = 0;
    for (int i = 0; i < header.getNumColumns(true); i++) {
      const int id = header.getColumnIdOfIndex(i, true);
      const int w = header.getColumnWidth(id);
      t_jrgba c = {1, 1, 1, 1};
      jdataview_getcellcolor(dataview, colName(id), rowref, odd ? 1 : 0, &c);
      g.setColour(juce_color_from_jrgba(&c));
      g.fillRect(x, (int)top, w, height - (int)top - (int)bottom);
      g.setColour(juce::Colours::white);
      if (top) g.fillRect(x, 0, w, 1);
      if (bottom) g.fillRect(x, height - 1, w, 1);
      x += w;
    }
    if (x < width) fillRow(g, rowref, row, x, width - x, (int)top, (int)bottom, height);
    return;
  }
  fillRow(g, rowref, row, clip.getX(), clip.getWidth(), (int)top, (int)bottom, height);
}

void DataViewComponent::paintSectionCell(juce::Graphics &g, void *s, int row, int column, int width, int height,
                                         bool selected) {
  if (!dataview) return;
  t_jcolumn *c = columnOf(column);
  if (!c) return;
  if (t_symbol *msg = jcolumn_getcustompaint(c)) {
    customPaint(msg, g, s, row, column, width, height, selected);
  } else {
    char text[2048];
    text[0] = 0;
    if (getSectionCellText(s, row, column, text, sizeof text) == 0) {
      juce::Colour colour = juce::Colours::black;
      t_qor_int style = 0;
      getSectionCellTextColour(s, row, column, colour);
      getSectionCellTextStyle(s, row, column, style);
      const int indent = (int)getSectionCellIndent(s, row, column);
      drawTextInCell(g, colour, juce::String::fromUTF8(text), indent, width, height, style);
    }
  }
  // Drawn after the content so that the lines stay on top of text and custom painting alike.
  g.setColour(kGridColour);
  if (jdataview_getdrawgrid(dataview)) g.fillRect(width - 1, 0, 1, height);
  if (jdataview_getpaintcellseparator(dataview)) g.fillRect(0, height - 1, width, 1);
}

void DataViewComponent::paintBackground(juce::Graphics &g, int viewX, int, int width, int height) {
  if (!dataview || !listBox) return;
  juce::Graphics::ScopedSaveState state(g);
  g.reduceClipRegion(0, 0, width, height);
  const int rows = listBox->getNumRows();
  // At least 1, or the loop below would not advance with a row height under 1.
  const int rh = juce::jmax(1, (int)rowHeight);
  const int first = (int)(rows * rowHeight);
  if (first > height) return;
  // The stripes go on from the last row: after 7 rows, numbered 0 to 6, the next stripe is 7 and
  // so odd.
  int parity = rows;
  for (int y = first; y <= height; y += rh, parity++) {
    const juce::Rectangle<int> r(0, y, width, rh);
    if (jdataview_getusegradient(dataview))
      fill_gradient(g, dataview, r, y, y + rh);
    else {
      g.setColour(row_colour(dataview, nullptr, (parity & 1) != 0));
      g.fillRect(r);
    }
  }
  if (!jdataview_getdrawgrid(dataview)) return;
  juce::TableHeaderComponent &header = listBox->getHeader();
  g.setColour(kGridColour);
  int right = 0;
  for (int i = 0; i < header.getNumColumns(true); i++) {
    right += header.getColumnWidth(header.getColumnIdOfIndex(i, true));
    // Column edges move with the horizontal scroll: an edge at 200 with viewX 50 gives a line at x
    // 149, the column's last pixel, where paintSectionCell also draws it.
    const int e = right - viewX;
    if (e < width) g.fillRect(e - 1, first, 1, height - first);
  }
}

int DataViewComponent::getColumnAutoSizeWidthForSection(void *s, int column) {
  t_jcolumn *c = columnOf(column);
  if (!c) return 0;
  int width = 0;
  // Reads the text of each row, so the cost grows with the section. Failed or empty cells are
  // passed over, and the result is at least 40, which is 32 plus 8 of padding.
  if (jcolumn_getautosize(c)) {
    const int n = getNumRowsForSection(s);
    for (int row = 0; row < n; row++) {
      char text[2048];
      text[0] = 0;
      if (getSectionCellText(s, row, column, text, sizeof text) != 0 || !text[0]) continue;
      width = juce::jmax(width, font->getStringWidth(juce::String::fromUTF8(text)));
    }
    width = juce::jmax(width, 32) + 8;
  } else {
    width = (int)jcolumn_getwidth(c);
    if (width == 0) width = 100;
  }
  const double zoom = getZoomFactor();
  return zoom != 1 ? juce::roundToInt(width * zoom) : width;
}

void DataViewComponent::autoSizeRightColumn() {
  if (!listBox || !dataview || !jdataview_getautosizerightcolumn(dataview)) return;
  juce::TableHeaderComponent &header = listBox->getHeader();
  const int n = header.getNumColumns(true);
  if (n == 0) return;
  int others = 0;
  for (int i = 0; i < n - 1; i++) others += header.getColumnWidth(header.getColumnIdOfIndex(i, true));
  const int inset = (int)jdataview_getinset(dataview);
  // With a visible width of 400, an inset of 4 and 250 taken by the other columns, space is 145.
  const int space = listBox->getVisibleContentWidth() - (inset + 1 + others);
  if (space <= 0) return;
  const int last = header.getColumnIdOfIndex(n - 1, true);
  t_jcolumn *c = columnOf(last);
  if (!c) return;
  const int maxw = (int)jcolumn_getmaxwidth(c), minw = (int)jcolumn_getminwidth(c);
  // For a space of 145, a maximum of 120 gives a width of 120, limits of 50 and 300 give 145, and
  // a minimum of 160 leaves the column alone. A column already wider than its maximum is not
  // shrunk here.
  if (space >= maxw) {
    if (header.getColumnWidth(last) < maxw) header.setColumnWidth(last, maxw);
  } else if (space >= minw) {
    header.setColumnWidth(last, space);
  }
}
