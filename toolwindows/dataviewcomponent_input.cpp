// The data view component's cell components, clicks, keys, tooltips, drags
// and hover reports.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jpopupmenu.h"
#include "patcher/jdrag.h"
#include "toolwindows/datatablecomponents.h"
#include "toolwindows/dataviewcomponent.h"

// Passes a sectioned table's user input on to the data view and supplies the components its cells
// show. Handlers get a section, row and column id and turn them into the client's row pointer and
// column name for the jdataview calls. In a single-selection view, a click selects its row before
// the client hears of it. Return keys go to cell components, and other keys build a type-ahead
// string. The hover fields reduce mouse moves to changes of cell, and lastDrag keeps the current
// drag object alive.
juce::Component *DataViewComponent::refreshComponentForSectionCell(void *s, int row, int column, bool,
                                                                   juce::Component *existing) {
  t_jcolumn *c = columnOf(column);
  void *rowref = rowRef(s, row);
  t_qor_int kind = 0, options = 0;
  if (c && rowref) {
    // Some columns choose a component for each row; the rest use one kind throughout and leave
    // options at 0. An unknown column or row keeps kind at 0, which means no component.
    if (jcolumn_getrowcomponentmsg(c))
      kind = jdataview_getcellcomponent(dataview, colName(column), rowref, &options);
    else
      kind = jcolumn_getcomponent(c);
  }
  auto *old = dynamic_cast<DataTableComponent *>(existing);
  // The existing component is owned here: it must be returned for reuse or deleted, or it would
  // leak.
  if (kind == 0) {
    delete existing;
    return nullptr;
  }
  // Read before the old component may be deleted below, so that its replacement can go back into
  // edit mode.
  const bool wasEditing = old && old->isEditing();
  DataTableComponent *cell = old;
  // A component is reused only while its row pointer stays the same; another pointer at this
  // position gets a new one.
  if (!old || old->getRowRef() != rowref) {
    delete existing;
    cell = DataTableComponent::make(this, kind, options);
    if (!cell) return nullptr;
  }
  if (juce::Component *rowComponent = listBox ? listBox->getSectionRowComponent(s, row) : nullptr)
    rowComponent->setMouseClickGrabsKeyboardFocus(false);
  cell->setRowRef(rowref);
  cell->setSectionRowAndColumn(s, row, column);
  cell->setEnabled(jdataview_getcellenabled(dataview, column, rowref) != 0);
  if (wasEditing) cell->edit();
  return cell;
}

void DataViewComponent::editSectionCell(void *s, int row, int column) {
  if (!listBox) return;
  auto *cell = dynamic_cast<DataTableComponent *>(listBox->getSectionCellComponent(s, column, row));
  // A cell out of view may have no component yet, so its row is scrolled in and the lookup
  // repeated. Note that getSectionCellComponent takes the column before the row.
  if (!cell) {
    listBox->scrollToEnsureSectionRowIsOnscreen(s, row);
    cell = dynamic_cast<DataTableComponent *>(listBox->getSectionCellComponent(s, column, row));
  }
  if (cell) cell->edit();
}

// Clicks and selection.

int DataViewComponent::showMenuAt(juce::PopupMenu &menu, juce::Rectangle<int> screenRect) {
  jpopupmenu_setstandardstyle_forjucemenu(&menu, 1, 0, nullptr);
  juce::PopupMenu::Options options;
  if (!screenRect.isEmpty() || screenRect.getHeight() > 0) options = options.withTargetScreenArea(screenRect);
  // This component may be deleted while the menu is open, so the flag is cleared only if the safe
  // pointer still holds.
  juce::Component::SafePointer<DataViewComponent> self(this);
  menuShowing = true;
  const int result = menu.showMenu(options);
  if (self) menuShowing = false;
  return result;
}

void DataViewComponent::customColumnMenu(t_symbol *col, void *rowref) {
  t_qor_int count = 0;
  t_atom *items = nullptr;
  char *enabled = nullptr;
  jdataview_getcolumnmenuforcell(dataview, col, rowref, &count, &items, &enabled);
  juce::PopupMenu menu;
  for (t_qor_int i = 0; i < count && items; i++) {
    const juce::String text = juce::String::fromUTF8(atom_string(items + i));
    // Item ids are the array index plus 1, as JUCE returns 0 for a dismissed menu. Separators use
    // up an index too: in a, -, b the last item has id 3, and the client gets 3 back.
    if (text == "-")
      menu.addSeparator();
    else
      menu.addItem((int)i + 1, text, !enabled || enabled[i] != 0);
  }
  if (items) sysmem_freeptr(items);
  if (enabled) sysmem_freeptr(enabled);
  const int result = showMenuAt(menu, {});
  if (result > 0 && dataview) jdataview_cellcolumnmenuresult(dataview, col, rowref, result);
}

void DataViewComponent::sectionCellClicked(void *s, int row, int column, const juce::MouseEvent &) {
  if (!dataview) return;
  t_jcolumn *c = columnOf(column);
  void *rowref = rowRef(s, row);
  if (c && jcolumn_getcustommenu_setmsg(c)) customColumnMenu(colName(column), rowref);
  if (!dataview) return;
  if (!jdataview_getcanselectmultiple(dataview) && listBox) {
    selectAlone(s, row);
    listBox->grabKeyboardFocus();
  }
  jdataview_selected(dataview, colName(column), rowref);
}

void DataViewComponent::sectionCellDoubleClicked(void *s, int row, int column, const juce::MouseEvent &) {
  if (dataview) jdataview_doubleclick(dataview, colName(column), rowRef(s, row));
}

void DataViewComponent::selectedRowsChangedInSection(void *s, int row) {
  if (dataview && row >= 0) jdataview_selectedrow(dataview, rowRef(s, row));
}

void DataViewComponent::notifySectionCellClicked(void *s, int row, int column) {
  selectAlone(s, row);
  if (dataview) jdataview_selected(dataview, colName(column), rowRef(s, row));
}

void DataViewComponent::notifySectionCellContextualClicked(void *s, int row, int column) {
  selectAlone(s, row);
  if (dataview) jdataview_contextualclick(dataview, colName(column), rowRef(s, row));
}

// Keys.

void DataViewComponent::returnKeyPressedInSection(void *s, int row) {
  if (!listBox || !dataview || row < 0 || !listBox->isRowSelectedInSection(s, row)) return;
  // A column set for the return key takes it alone, even when its cell has no component. Otherwise
  // the visible columns are tried from the left until one reports the key as handled.
  if (t_jcolumn *c = jdataview_getreturnkeycolumn(dataview)) {
    if (auto *cell = dynamic_cast<DataTableComponent *>(listBox->getSectionCellComponent(s, (int)jcolumn_getid(c), row)))
      cell->returnKeyPressed();
    return;
  }
  juce::TableHeaderComponent &header = listBox->getHeader();
  for (int i = 0; i < header.getNumColumns(true); i++)
    if (auto *cell = dynamic_cast<DataTableComponent *>(
            listBox->getSectionCellComponent(s, header.getColumnIdOfIndex(i, true), row)))
      if (cell->returnKeyPressed()) return;
}

void DataViewComponent::deleteKeyPressedInSection(void *, int) {
  if (dataview && jdataview_getenabledeletekey(dataview)) jdataview_deleteselectedrows(dataview);
}

bool DataViewComponent::keyPressedWhenNothingSelected(const juce::KeyPress &key) {
  // Return adds nothing to the type-ahead text. The null section passed on below makes a space
  // count as typed text instead of being swallowed.
  if (key.isKeyCode(juce::KeyPress::returnKey)) return false;
  return otherKeyPressedInSection(key, nullptr, -1);
}

bool DataViewComponent::otherKeyPressedInSection(const juce::KeyPress &key, void *s, int) {
  if (!dataview) return false;
  const juce::uint32 now = juce::Time::getMillisecondCounter();
  // A pause of more than 1000 ms starts a new prefix: b typed 300 ms after a searches for ab, but
  // 1200 ms after it for b alone. The unsigned subtraction stays right when the counter wraps.
  if (now - typeAheadTime > 1000) {
    typeAheadText.clear();
    jdataview_keynavigate(dataview, "");
  }
  if (s && key.isKeyCode(juce::KeyPress::spaceKey)) return true;
  const juce::juce_wchar ch = key.getTextCharacter();
  if (ch) typeAheadText += juce::String::charToString(ch);
  typeAheadTime = now;
  jdataview_keynavigate(dataview, typeAheadText.toRawUTF8());
  return false;
}

// Tooltips, drags and hover.

juce::String DataViewComponent::getSectionCellTooltip(void *s, int row, int column) {
  if (!dataview || !listBox) return {};
  const juce::Rectangle<int> r = listBox->getSectionCellPosition(s, column, row, true);
  t_rect rect = {(double)r.getX(), (double)r.getY(), (double)r.getWidth(), (double)r.getHeight()};
  char text[2048];
  text[0] = 0;
  if (jdataview_getcelltooltip(dataview, colName(column), rowRef(s, row), &rect, text, sizeof text) != 0) return {};
  return juce::String::fromUTF8(text);
}

juce::String DataViewComponent::getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) {
  if (!dataview || !jdataview_getdragenabled(dataview) || rows.isEmpty()) return {};
  t_object *o = jdataview_getrowobject(dataview, rowRef(s, rows[0]));
  if (!o) return {};
  // An object without a candrag method may be dragged; one that has it can refuse by returning 0.
  if (zgetfn(o, gensym("candrag")) && !object_method(o, gensym("candrag"))) return {};
  t_object *drag = jdrag_new();
  if (!drag) return {};
  jdrag_addsource(drag, o, nullptr);
  // The description names the drag, which lives until the next one.
  if (lastDrag) object_free(lastDrag);
  lastDrag = drag;
  return juce::String::fromUTF8(jdrag_tostring(drag));
}

void DataViewComponent::mouseEnteredSectionCell(void *s, int row, int column, const juce::MouseEvent &) {
  if (dataview) jdataview_cellenter(dataview, colName(column), rowRef(s, row));
  hoverRow = row;
  hoverColumn = column;
  hoverSection = s;
}

void DataViewComponent::mouseMovedInSectionCell(void *s, int row, int column, const juce::MouseEvent &e) {
  // Only a change of cell is reported, which keeps jdataview_cellenter from running on each mouse
  // move.
  if (row == hoverRow && column == hoverColumn && s == hoverSection) return;
  mouseEnteredSectionCell(s, row, column, e);
}

void DataViewComponent::mouseExitedSectionCell(void *, int, int, const juce::MouseEvent &) {
  if (dataview) jdataview_cellexit(dataview);
  // Reset so that coming back to the same cell counts as a new entry.
  hoverRow = hoverColumn = -1;
  hoverSection = nullptr;
}
