// The cell services the cell components use: each turns (section, row,
// column) into the client's row pointer and column name and asks the data
// view. Also the cell font, text drawing and custom painting.
#include <map>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_context.h"
#include "graphics/patcherview_services.h"
#include "toolwindows/dataviewcomponent.h"

// Gives cell components access to cell data by position. The services turn section, row and column
// into the client's column name and row pointer through CELL and forward them to jdataview; the
// integer, double and text forms build on the two methods that move atoms. The remaining code
// sizes fonts by the height of a capital letter, takes the zoom from the patcher view, and draws
// cell text or lets the client paint through a temporary jgraphics context.
float getHeightToCharHeightRatio(const juce::Font &font) {
  static std::map<juce::String, float> ratios;
  // Cached by typeface and style without the size, since measuring means building a glyph outline
  // and the probe is set to height 100 anyway.
  const juce::String key = font.getTypefaceName() + "/" + font.getTypefaceStyle();
  auto it = ratios.find(key);
  if (it != ratios.end()) return it->second;
  juce::Font probe(font);
  probe.setHeight(100.0f);
  juce::GlyphArrangement glyphs;
  glyphs.addLineOfText(probe, "H", 0, 0);
  juce::Path outline;
  glyphs.createPath(outline);
  const float capital = outline.getBounds().getHeight();
  // An H 70 units high at font height 100 gives about 1.43. A typeface with no outline for H gets
  // 0, which setCharacterHeight treats as no correction.
  const float ratio = capital > 0 ? 100.0f / capital : 0;
  ratios[key] = ratio;
  return ratio;
}

CharacterHeightFont::CharacterHeightFont(const juce::String &name, int style, float characterHeight)
    : font(name, characterHeight, style) {
  setCharacterHeight(characterHeight);
}

void CharacterHeightFont::setCharacterHeight(float characterHeight) {
  const float ratio = getHeightToCharHeightRatio(font);
  font.setHeight(ratio > 0 ? characterHeight * ratio : characterHeight);
}

// Expands to three arguments and relies on the names s, row and column in the method that uses it.
#define CELL dataview, colName(column), rowRef(s, row)

t_qor_err DataViewComponent::getSectionCellText(void *s, int row, int column, char *text, t_qor_int size) {
  return dataview ? jdataview_getcelltext(CELL, text, size) : -1;
}

t_qor_err DataViewComponent::getSectionCellTextLength(void *s, int row, int column, t_qor_int *length) {
  return dataview ? jdataview_getcelltextlength(CELL, length) : -1;
}

t_qor_err DataViewComponent::getSectionCellValues(void *s, int row, int column, t_qor_int *count, t_atom *values) {
  return dataview ? jdataview_getcellvalue(CELL, count, values) : -1;
}

t_qor_int DataViewComponent::getSectionCellIntegerValue(void *s, int row, int column) {
  t_atom values[16];
  // Gives the room in values on the way in and the number of atoms on the way out. Just the first
  // atom is used, and a failure or an empty result reads as 0.
  t_qor_int count = 16;
  if (getSectionCellValues(s, row, column, &count, values) != 0 || count < 1) return 0;
  return atom_getlong(values);
}

double DataViewComponent::getSectionCellDoubleValue(void *s, int row, int column) {
  t_atom values[16];
  t_qor_int count = 16;
  if (getSectionCellValues(s, row, column, &count, values) != 0 || count < 1) return 0;
  return atom_getfloat(values);
}

void DataViewComponent::setSectionCellValues(void *s, int row, int column, t_qor_int count, t_atom *values) {
  if (dataview) jdataview_setcellvalue(CELL, count, values);
}

void DataViewComponent::setSectionCellIntegerValue(void *s, int row, int column, t_qor_int value) {
  t_atom a;
  atom_setlong(&a, value);
  setSectionCellValues(s, row, column, 1, &a);
}

void DataViewComponent::setSectionCellDoubleValue(void *s, int row, int column, double value) {
  t_atom a;
  atom_setfloat(&a, value);
  setSectionCellValues(s, row, column, 1, &a);
}

// asString wins over asSymbol. Both keep the text whole in one atom, while plain text is parsed
// and can give several: 1 2 becomes two atoms.
void DataViewComponent::setSectionCellTextValue(void *s, int row, int column, const char *text, bool asSymbol,
                                                bool asString) {
  t_atom a;
  if (asString) {
    t_string *str = string_new(text);
    atom_setobj(&a, str);
    setSectionCellValues(s, row, column, 1, &a);
    // Created here and so released here, but not before the call that passes it on; the parsed
    // atoms below follow the same rule.
    if (str) object_free(str);
  } else if (asSymbol) {
    atom_setsym(&a, gensym(text));
    setSectionCellValues(s, row, column, 1, &a);
  } else {
    t_qor_int count = 0;
    t_atom *atoms = nullptr;
    atom_setparse(&count, &atoms, text);
    setSectionCellValues(s, row, column, count, atoms);
    if (atoms) sysmem_freeptr(atoms);
  }
}

t_qor_err DataViewComponent::getSectionCellMenu(void *s, int row, int column, t_qor_int *count, t_atom *items,
                                                char **enabled, t_qor_int *current) {
  return dataview ? jdataview_getcellmenu(CELL, count, items, enabled, current) : -1;
}

t_jsurface *DataViewComponent::getSectionCellIcon(void *s, int row, int column) {
  t_jsurface *icon = nullptr;
  if (dataview) jdataview_getcellicon(CELL, &icon);
  return icon;
}

juce::String DataViewComponent::getSectionCellFilterVal(void *s, int row, int column) {
  t_symbol *filter = dataview ? jdataview_getcellfilterval(CELL) : nullptr;
  return filter ? juce::String::fromUTF8(filter->s_name) : juce::String();
}

t_qor_err DataViewComponent::getSectionCellFileTypes(void *s, int row, int column, t_qor_int *count,
                                                     t_qor_uint **types, char *allocated) {
  return dataview ? jdataview_getcellfiletypes(CELL, count, types, allocated) : -1;
}

void DataViewComponent::getSectionCellDescription(void *s, int row, int column, char *text) {
  text[0] = 0;
  if (dataview) jdataview_getcelldescription(CELL, text);
}

t_qor_err DataViewComponent::getSectionCellUnitSyms(void *s, int row, int column, t_qor_int *count, t_atom **units) {
  return dataview ? jdataview_getcellunitsyms(CELL, count, units) : -1;
}

double DataViewComponent::getSectionCellIndent(void *s, int row, int column) {
  return dataview ? jdataview_getcellindent(CELL) : 0;
}

void DataViewComponent::getSectionCellTextColour(void *s, int row, int column, juce::Colour &colour) {
  if (!dataview) return;
  // Starts from the caller's colour, which therefore stands if the data view sets none.
  t_jrgba c = jrgba_from_juce_color(colour);
  jdataview_getcelltextcolor(CELL, &c);
  colour = juce_color_from_jrgba(&c);
}

void DataViewComponent::getSectionCellTextStyle(void *s, int row, int column, t_qor_int &style) {
  style = 0;
  if (dataview) jdataview_getcelltextstyle(CELL, &style, nullptr);
}

bool DataViewComponent::canEditSectionCell(void *s, int row, int column) {
  return dataview && jdataview_getcelleditable(CELL) != 0;
}

void DataViewComponent::notifyBeginChange(void *s, int row, int column) {
  if (dataview) jdataview_begincellchange(CELL);
}

void DataViewComponent::notifyEndChange(void *s, int row, int column) {
  // No end is sent if willBeFreed() holds or the column has no name, so a begin can go without its
  // end.
  if (willBeFreed() || !colName(column)) return;
  jdataview_endcellchange(CELL);
}

#undef CELL

double DataViewComponent::getZoomFactor() {
  if (!patcherView) return 1;
  const double zoom = object_attr_getfloat(patcherView, gensym("zoomfactor"));
  // A zoom of 0 or less would collapse or mirror the drawing, so it counts as 1.
  return zoom > 0 ? zoom : 1;
}

juce::AffineTransform DataViewComponent::getZoomTransform() {
  const double zoom = getZoomFactor();
  return zoom != 1 ? juce::AffineTransform::scale((float)zoom) : juce::AffineTransform();
}

void DataViewComponent::customPaint(t_symbol *msg, juce::Graphics &g, void *s, int row, int column, int width,
                                    int height, bool selected) {
  if (!dataview) return;
  t_jgraphics *jg = jgraphics_create_internal(g, getZoomTransform(), width, height);
  if (!jg) return;
  // The view holds the context only while the client paints. It is taken back before
  // jgraphics_destroy, or the view would keep a dangling pointer.
  patcherview_set_jgraphics(patcherView, jg);
  jdataview_clientpaintcell(dataview, msg, patcherView, colName(column), rowRef(s, row), width, height,
                            selected ? 1 : 0);
  patcherview_set_jgraphics(patcherView, nullptr);
  jgraphics_destroy(jg);
}

int DataViewComponent::drawTextInCell(juce::Graphics &g, juce::Colour colour, const juce::String &text, int x,
                                      int width, int height, t_qor_int style) {
  // A copy, so that one cell's style flags do not carry over to others drawn with the shared font.
  juce::Font f(*font);
  if (style) f.setStyleFlags((int)style);
  g.setFont(f);
  g.setColour(colour);
  // Text starts 4 pixels after the indent and ends in an ellipsis if it is too long. The width
  // returned is that of the full text, not of the part shown.
  g.drawText(text, x + 4, 0, width - 4, height, juce::Justification::centredLeft, true);
  return f.getStringWidth(text);
}
