// The colour swatch and the pop-up menu cells.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/jdrag.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/colorpanel.h"
#include "toolwindows/datatablecomponents.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/fontpanel.h"
#include "toolwindows/jdataview.h"

namespace {

// `userdata` is the bare cell pointer given to colorproxy_new in openPanel, so the proxy must not
// outlive the cell; the destructor frees it for that reason.
void color_proxy_callback(void *userdata, t_qor_int type, const t_jrgba *colour) {
  static_cast<ColorCustomComponent *>(userdata)->proxyChanged(type, colour);
}

juce::Colour grey(int n) { return juce::Colour::fromRGB((juce::uint8)n, (juce::uint8)n, (juce::uint8)n); }

// The drag description of a toolkit drag (empty for other drags).
t_object *drag_of(const juce::DragAndDropTarget::SourceDetails &d) {
  const juce::String text = d.description.toString();
  return text.isEmpty() ? nullptr : jdrag_fromstring(text.toRawUTF8());
}

}  // namespace

ColorCustomComponent::ColorCustomComponent(DataViewComponent *view, t_qor_int options)
    : DataTableComponent(view, options) {}

ColorCustomComponent::~ColorCustomComponent() {
  if (proxy) object_free(proxy);
}

// The only place where `colour` is assigned. `count` goes in as the room in the array and comes
// back as the number of values; a failed read or fewer than three values keeps the old colour, and
// three values mean full opacity.
void ColorCustomComponent::setState() {
  DataViewComponent *v = getView();
  if (!v) return;
  t_atom values[4];
  t_qor_int count = 4;
  if (v->getSectionCellValues(section, row, column, &count, values) != 0 || count < 3) return;
  const t_jrgba c = {atom_getfloat(values), atom_getfloat(values + 1), atom_getfloat(values + 2),
                     count > 3 ? atom_getfloat(values + 3) : 1.0};
  colour = juce_color_from_jrgba(&c);
  // Keeps an existing panel proxy in step when the value changes from elsewhere.
  if (proxy) colorproxy_setcolor(proxy, &c);
}

void ColorCustomComponent::paint(juce::Graphics &g) {
  const int w = getWidth(), h = getHeight();
  g.setGradientFill(juce::ColourGradient(grey(panelOpen ? 136 : 216), 0, 1, panelOpen ? grey(221) : juce::Colours::white,
                                         0, (float)h, false));
  g.fillAll();
  g.setColour(grey(128));
  g.drawRect(4, 4, w - 8, h - 8, 1);
  const juce::Rectangle<int> inner(5, 5, w - 10, h - 10);
  {
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(inner);
    // Lays 10 pixel checks under the colour so that its transparency shows. A cell 34 wide has an
    // inner width of 24, giving columns at 5, 15 and 25, the last one clipped to 4 pixels.
    for (int y = inner.getY(), j = 0; y < inner.getBottom(); y += 10, j++)
      for (int x = inner.getX(), i = 0; x < inner.getRight(); x += 10, i++) {
        g.setColour(((i + j) & 1) ? juce::Colours::white : grey(221));
        g.fillRect(x, y, 10, 10);
        g.setColour(colour);
        g.fillRect(x, y, 10, 10);
      }
  }
  if (dragOver) {
    g.setColour(juce::Colours::darkblue.withAlpha(0.5f));
    g.drawRect(1, 1, w - 2, h - 2, 2);
  }
  DataTableComponent::paint(g);
}

void ColorCustomComponent::mouseDown(const juce::MouseEvent &) {
  DataViewComponent *v = getView();
  // While one of the view's menus is up, the press is treated as an attempt to get past it: no
  // click is reported and no panel opens.
  if (v && v->isMenuShowing()) {
    inputAttemptWhenModal();
    return;
  }
  notifyClicked();
  openPanel();
}

bool ColorCustomComponent::returnKeyPressed() {
  openPanel();
  return true;
}

void ColorCustomComponent::openPanel() {
  // The proxy is made on first use and kept for later openings, until the panel's detached notice
  // clears it.
  if (!proxy) proxy = colorproxy_new(color_proxy_callback, this);
  if (!proxy) return;
  const t_jrgba c = jrgba_from_juce_color(colour);
  colorproxy_enable(proxy, &c);
  panelOpen = true;
  changing = false;
  repaint();
}

void ColorCustomComponent::beginChange() {
  // The flag folds repeated calls into one begin-change, so a run of colour notices during one
  // drag counts as a single change for the client.
  if (changing) return;
  if (DataViewComponent *v = getView()) v->notifyBeginChange(section, row, column);
  changing = true;
}

void ColorCustomComponent::endChange() {
  if (!changing) return;
  // Cleared before the view is told, so a nested call during the notice cannot send a second
  // end-change.
  changing = false;
  if (DataViewComponent *v = getView()) v->notifyEndChange(section, row, column);
}

// Opens the change if none is open but leaves closing it to the caller, because more colours may
// follow from the panel.
void ColorCustomComponent::applyColour(const t_jrgba &c) {
  beginChange();
  t_atom av[4];
  atom_setfloat(av, c.red);
  atom_setfloat(av + 1, c.green);
  atom_setfloat(av + 2, c.blue);
  atom_setfloat(av + 3, c.alpha);
  if (DataViewComponent *v = getView()) v->setSectionCellValues(section, row, column, 4, av);
  repaint();
}

void ColorCustomComponent::proxyChanged(t_qor_int type, const t_jrgba *c) {
  if (type == 4) {
    endChange();
    // The member is emptied before the object is freed, so nothing reached during the free, nor
    // the destructor later, can use or free it again. A later openPanel then makes a new proxy.
    t_object *gone = proxy;
    proxy = nullptr;
    if (gone) object_free(gone);
    panelOpen = false;
    repaint();
    return;
  }
  if (type == 1) beginChange();
  if (type == 3) endChange();
  if (type >= 1 && type <= 3 && c) applyColour(*c);
}

void ColorCustomComponent::mouseDrag(const juce::MouseEvent &) {
  auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
  // Drag events keep coming while the mouse moves; once a drag is active the later ones must not
  // start another.
  if (!container || container->isDragAndDropActive()) return;
  const int side = getHeight();
  // The size is held to at least 1 because a cell may have no height yet and an image needs a
  // pixel.
  juce::Image image(juce::Image::ARGB, juce::jmax(1, side), juce::jmax(1, side), true);
  {
    juce::Graphics g(image);
    g.fillAll(colour.withMultipliedAlpha(0.9f));
    g.setColour(juce::Colours::black.withMultipliedAlpha(0.9f));
    g.drawRect(0, 0, side, side, 1);
  }
  // The colour travels as text in the drag description, the form that drag_of parses on the
  // receiving side.
  const juce::String text = juce::String::fromUTF8(
      jdrag_color_tostring(colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), colour.getFloatAlpha()));
  container->startDragging(text, this, juce::ScaledImage(image), true, nullptr);
}

bool ColorCustomComponent::isInterestedInDragSource(const SourceDetails &d) {
  t_object *drag = drag_of(d);
  if (!drag) return false;
  jdrag_clearactions(drag);
  return jdrag_matchdragrole(drag, gensym("attribute"), 0) || jdrag_matchdragrole(drag, gensym("color"), 0);
}

void ColorCustomComponent::itemDragEnter(const SourceDetails &) {
  dragOver = true;
  repaint();
}

void ColorCustomComponent::itemDragExit(const SourceDetails &) {
  dragOver = false;
  repaint();
}

void ColorCustomComponent::itemDropped(const SourceDetails &d) {
  t_object *drag = drag_of(d);
  // A drag that carries the attribute role is left alone here, even if it has the color role too.
  if (drag && !jdrag_matchdragrole(drag, gensym("attribute"), 0) && jdrag_matchdragrole(drag, gensym("color"), 0)) {
    if (t_object *o = jdrag_getobject(drag, 0)) {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      object_attr_getvalueof(o, gensym("color"), &ac, &av);
      t_jrgba c;
      if (av && atoms_to_jrgba(ac, av, &c) == 0) {
        applyColour(c);
        // A drop is one finished change with no panel notice to end it, so the change applyColour
        // opened is closed at once.
        endChange();
      }
      // The attribute call allocated this array because `av` went in null; it is freed whether or
      // not the atoms made a colour.
      if (av) sysmem_freeptr(av);
    }
  }
  // JUCE sends no itemDragExit after a drop, so the highlight has to be cleared here.
  dragOver = false;
  repaint();
}

// Menu.

MenuCustomComponent::MenuCustomComponent(DataViewComponent *view, t_qor_int options)
    : DataTableComponent(view, options) {}

MenuCustomComponent::~MenuCustomComponent() { freeFontNames(); }

void MenuCustomComponent::setState() {
  DataViewComponent *v = getView();
  // Only index menus that the cell paints itself keep `current`; the others fetch their value when
  // they paint or open.
  if (v && has(QOR_CELLOPT_1) && !has(QOR_CELLOPT_ICON)) current = v->getSectionCellIntegerValue(section, row, column);
}

void MenuCustomComponent::paint(juce::Graphics &g) {
  DataViewComponent *v = getView();
  if (!v) return;
  if (has(QOR_CELLOPT_ICON)) {
    HierarchicalTableListBox *list = v->getListBox();
    const bool selected = list && list->isRowSelectedInSection(section, row);
    v->paintSectionCell(g, section, row, column, getWidth(), getHeight(), selected);
    // The view has drawn the whole cell, so the arrows and the base separators are skipped.
    return;
  }
  juce::String text;
  std::vector<t_atom> atomRoom(512);
  t_atom *atoms = atomRoom.data();
  t_qor_int count = 512;
  if (has(QOR_CELLOPT_1)) {
    char *enabled = nullptr;
    t_qor_int cur = 0;
    // `current` may lie outside the menu if the client has since shortened it; the text then stays
    // empty and only the arrows are drawn.
    if (v->getSectionCellMenu(section, row, column, &count, atoms, &enabled, &cur) == 0 && current >= 0 &&
        current < count)
      text = juce::String::fromUTF8(atom_string(atoms + current));
    if (enabled) sysmem_freeptr(enabled);
  } else if (v->getSectionCellValues(section, row, column, &count, atoms) == 0 && count > 0) {
    text = atom_gettype(atoms) == A_SYM ? juce::String::fromUTF8(atom_getsym(atoms)->s_name)
                                        : juce::String::fromUTF8(atom_string(atoms));
  }
  if (text.isNotEmpty()) {
    const int indent = (int)v->getSectionCellIndent(section, row, column);
    juce::Colour colour = juce::Colours::black;
    v->getSectionCellTextColour(section, row, column, colour);
    if (!isEnabled()) colour = colour.withMultipliedAlpha(0.5f);
    // With an indent of 10 the arrows cover x 16 to 22 and the text starts at 24, which leaves a 2
    // pixel gap.
    v->drawTextInCell(g, colour, text, indent + 14, getWidth() - indent - 14, getHeight(), 0);
    drawArrows(g, indent + 6);
  } else {
    drawArrows(g, 6);
  }
  DataTableComponent::paint(g);
}

void MenuCustomComponent::mouseDown(const juce::MouseEvent &) {
  DataViewComponent *v = getView();
  if (v && !v->isMenuShowing()) openMenu();
}

bool MenuCustomComponent::returnKeyPressed() {
  openMenu();
  return true;
}

void MenuCustomComponent::freeFontNames() {
  if (recentFonts) sysmem_freeptr(recentFonts);
  if (favoriteFonts) sysmem_freeptr(favoriteFonts);
  // Reset so that a repeated call does nothing; both buildFontMenu and the destructor call this.
  recentFonts = favoriteFonts = nullptr;
  recentCount = favoriteCount = 0;
}

// Keys of a font dictionary as a sorted new array.
static t_symbol **sorted_names(t_dictionary *d, t_qor_int &count) {
  count = 0;
  t_symbol **keys = nullptr;
  if (!d || dictionary_getkeys(d, &count, &keys) != 0 || !keys) return nullptr;
  // The extra slot keeps the request above zero bytes for an empty dictionary.
  t_symbol **copy = (t_symbol **)sysmem_newptr((count + 1) * (t_qor_int)sizeof(t_symbol *));
  // Only the pointers are copied, because the key array goes back to the dictionary below while
  // the result must last until the user has chosen.
  for (t_qor_int i = 0; i < count; i++) copy[i] = keys[i];
  dictionary_freekeys(d, count, keys);
  symbolarray_sort(count, copy);
  return copy;
}

// Item ids are shared with openMenu and must change in both: 1 shows the fonts, 2 clears if
// offered, recent fonts follow from 2 or 3, favourites start at 1000 and 2000 adds a favourite.
// The result is the row of the ticked font, or -1.
int MenuCustomComponent::buildFontMenu(juce::PopupMenu &menu, t_symbol *font) {
  const bool clear = has(QOR_CELLOPT_VIEW);
  menu.addItem(1, str_tr("Show Fonts"), !has(QOR_CELLOPT_CHOOSE));
  if (clear) menu.addItem(2, str_tr("Clear"));
  freeFontNames();
  int placement = -1;
  // Added before the list is fetched, so that the current font can be found there and ticked.
  if (font) fontpanel_addrecent(font);
  recentFonts = sorted_names(fontpanel_getrecent(), recentCount);
  if (recentCount > 0) {
    menu.addSeparator();
    menu.addSectionHeader(juce::String(str_tr("Recently Used")) + ":");
    for (t_qor_int i = 0; i < recentCount; i++) {
      const bool ticked = recentFonts[i] == font;
      menu.addItem((int)(i + (clear ? 3 : 2)), juce::String::fromUTF8(recentFonts[i]->s_name), true, ticked);
      // Counts rows, not ids: with "Clear" the first recent font has four rows above it (two
      // items, separator, header), so it gives 4 although its id is 3.
      if (ticked) placement = (int)(i + (clear ? 4 : 3));
    }
  }
  bool favourite = false;
  favoriteFonts = sorted_names(fontpanel_getfavorites(), favoriteCount);
  if (favoriteCount > 0) {
    menu.addSeparator();
    menu.addSectionHeader(juce::String(str_tr("Favorites")) + ":");
    for (t_qor_int i = 0; i < favoriteCount; i++) {
      menu.addItem((int)(1000 + i), juce::String::fromUTF8(favoriteFonts[i]->s_name));
      favourite = favourite || favoriteFonts[i] == font;
    }
    if (font && !favourite) menu.addSeparator();
  }
  if (font && !favourite && font != gensym("")) {
    char text[512];
    // A translation has to keep exactly one %s. snprintf cuts a long name to fit the buffer.
    snprintf(text, sizeof text, str_tr("Add %s to Favorites"), font->s_name);
    menu.addItem(2000, juce::String::fromUTF8(text));
  }
  return placement;
}

void MenuCustomComponent::openMenu() {
  DataViewComponent *v = getView();
  if (!v || !isEnabled()) return;
  if (has(QOR_CELLOPT_BUTTON)) notifyClicked();
  juce::Component::SafePointer<MenuCustomComponent> self(this);
  juce::PopupMenu menu;
  std::vector<t_atom> itemRoom(512);
  t_atom *items = itemRoom.data();
  t_qor_int count = 512;
  int placement = -1;
  t_symbol *font = nullptr;
  if (has(QOR_CELLOPT_2)) {
    t_atom values[16];
    t_qor_int n = 16;
    if (v->getSectionCellValues(section, row, column, &n, values) == 0 && n > 0) font = atom_getsym(values);
    placement = buildFontMenu(menu, font);
  } else {
    char *enabled = nullptr;
    t_qor_int cur = -1;
    // A failed call counts as an empty menu. Fewer than two items offer no choice, so nothing
    // opens, but the enabled flags must still be freed.
    if (v->getSectionCellMenu(section, row, column, &count, items, &enabled, &cur) != 0) count = 0;
    if (count < 2) {
      if (enabled) sysmem_freeptr(enabled);
      return;
    }
    for (t_qor_int i = 0; i < count; i++) {
      const juce::String text = juce::String::fromUTF8(atom_string(items + i));
      // A separator uses up its index, so ids stay in line with the atoms: in "A", "-", "B" the
      // last has id 3 and is items[2].
      if (text == "-")
        menu.addSeparator();
      else
        menu.addItem((int)i + 1, text, !enabled || enabled[i] != 0, i == cur);
    }
    if (enabled) sysmem_freeptr(enabled);
    placement = (int)cur;
  }
  const juce::Rectangle<int> cell = getScreenBounds();
  const juce::Rectangle<int> at =
      placement == -1 ? juce::Rectangle<int>(cell.getX(), cell.getBottom(), cell.getWidth(), 1)
                      : calculateScreenRect(cell, placement, 0);
  const int item = v->showMenuAt(menu, at);
  // The cell or the view may be deleted while the menu is up, so both are tested before any member
  // is read. Zero means the menu was dismissed.
  if (!self || item <= 0 || !getView()) return;
  v->notifyBeginChange(section, row, column);
  t_atom a;
  if (has(QOR_CELLOPT_1)) {
    // Ids start at 1 and the stored index at 0, so id 3 stores 2, separators counted.
    v->setSectionCellIntegerValue(section, row, column, item - 1);
  } else if (!has(QOR_CELLOPT_2)) {
    // Sends the menu's own atom, so a number stays a number instead of turning into its text.
    v->setSectionCellValues(section, row, column, 1, items + item - 1);
  } else if (item == 1) {
    jdataview_updatefontpanelforclient(v->getDataView(), 1);
  } else {
    t_symbol *chosen = nullptr;
    // Undoes the numbering of buildFontMenu: with "Clear", id 5 is recent font 2.
    const t_qor_int recentIndex = item - (has(QOR_CELLOPT_VIEW) ? 3 : 2);
    if (item == 2 && has(QOR_CELLOPT_VIEW))
      chosen = gensym("");
    else if (item == 2000) {
      // `chosen` stays null, so adding a favourite leaves the cell's value as it was.
      if (font) fontpanel_addfavorite(font);
    } else if (item >= 1000 && item < 2000 && item - 1000 < favoriteCount)
      chosen = favoriteFonts[item - 1000];
    else if (recentIndex >= 0 && recentIndex < recentCount)
      chosen = recentFonts[recentIndex];
    if (chosen) {
      atom_setsym(&a, chosen);
      v->setSectionCellValues(section, row, column, 1, &a);
    }
  }
  if (!self) return;
  if (getView()) v->notifyEndChange(section, row, column);
  if (!self) return;
  // Reads the value back, so the cell shows what the client kept rather than what was picked.
  setState();
  repaint();
}
