// The data view's view component: its life in a patcher view, the data
// view's notifications and the requests the data view passes to it.
#include "toolwindows/dataviewcomponent.h"

#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/accessors.h"
#include "settings/preferences.h"
#include "toolwindows/datatablecomponents.h"
#include "toolwindows/jdataview_private.h"

namespace {

// Builds the table that shows one data view inside a patcher view and keeps the two in step. The
// data view gets a new component from the factory below; patchervis() then creates the list box,
// deferredInitHack() ties the size to the patcher's surface and patcherinvis() ends the listening.
// Changes in the data view arrive as named messages in handleNotification(), which edits the table
// header, refreshes the list at the end and passes the message on. Changes made in the header
// travel back through sortOrderChanged() and tableColumnsChanged(). Methods test listBox, null
// until patchervis(), and dataview, null after dataviewFreed().
DataViewInterface *make_view(t_jdataview *dv) { return new DataViewComponent(dv); }

// A preference that is missing or holds an empty name gives Arial, so callers can read s_name
// without a test.
t_symbol *system_fontname() {
  t_symbol *s = preferences_getsym("system_fontname");
  return s && s->s_name[0] ? s : gensym("Arial");
}

// Header column flags from the data view column.
int column_flags(t_jcolumn *c) {
  using H = juce::TableHeaderComponent;
  int flags = 0;
  if (jcolumn_getvisible(c)) flags |= H::visible;
  // A column whose limits are equal has nothing to resize: 20 to 200 sets the flag, 80 to 80
  // leaves it out.
  if (jcolumn_getminwidth(c) < jcolumn_getmaxwidth(c)) flags |= H::resizable;
  if (jcolumn_gethideable(c)) flags |= H::appearsOnColumnMenu;
  // The initial sort mark is set inside this test, so a column that cannot be sorted does not
  // start out as the sorted one.
  if (jcolumn_getsortable(c)) {
    flags |= H::sortable;
    if (jcolumn_getinitiallysorted(c)) flags |= H::sortedForwards;
  }
  if (jcolumn_getdraggable(c)) flags |= H::draggable;
  return flags;
}

}  // namespace

// Registers make_view() as the factory, so the data view code can create this component while
// knowing only DataViewInterface.
void DataViewComponent::install() { jdataview_setviewfactory(make_view); }

// Makes no list box: that waits for patchervis(). The font is built at once, because
// getGlobalFont() dereferences it without a test.
DataViewComponent::DataViewComponent(t_jdataview *dv) : dataview(dv), fontName(system_fontname()) {
  selectionIsCircular = false;
  topIsSelectable = false;
  setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
  rebuildFont();
}

// The order matters: the listeners go first, while the header and the patcher component can still
// be reached, then the children are deleted.
DataViewComponent::~DataViewComponent() {
  // A patcher view that deletes its box's content first leaves no view behind.
  if (dataview) jdataview_forgetview(dataview, this);
  // Needs the list box alive, since it removes this component from the header's listeners. Running
  // it again after an earlier patcherinvis() does no harm.
  patcherinvis(patcherView);
  deleteAllChildren();
  // deleteAllChildren() has just deleted the list box as a child component, so the pointer must
  // not outlive it.
  listBox = nullptr;
  if (lastDrag) object_free(lastDrag);
  setLookAndFeel(nullptr);
}

// Only the pointer is dropped; the component itself lives on until its owner deletes it. From here
// on the null tests on dataview turn requests into no-ops or empty answers.
void DataViewComponent::dataviewFreed() {
  dataview = nullptr;
  // The list and its cell components would ask the gone data view.
  if (listBox) listBox->setVisible(false);
}

// Must follow each change of fontName, fontSize or useNormalFontHeight, as the font object is
// built from them and does not track them. It replaces the old object, so references from
// getGlobalFont() end here.
void DataViewComponent::rebuildFont() {
  const juce::String name(fontName ? fontName->s_name : "Arial");
  if (useNormalFontHeight)
    font = std::make_unique<juce::Font>(name, (float)fontSize, juce::Font::plain);
  else
    font = std::make_unique<juce::Font>(CharacterHeightFont(name, juce::Font::plain, (float)fontSize).getFont());
}

// Creates the list box on the first call. A later call takes the new patcher view and font but
// returns before the setup, so the existing list keeps its columns and scroll position.
void DataViewComponent::patchervis(t_object *pv) {
  patcherView = pv;
  fontName = system_fontname();
  rebuildFont();
  if (listBox) return;
  listBox = new HierarchicalTableListBox({}, this);
  addAndMakeVisible(listBox);
  listBox->setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
  listBox->setMouseClickGrabsKeyboardFocus(false);
  // Under rows the data view leaves unpainted (a transparent selection).
  listBox->setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
  listBox->setRowHeight((int)rowHeight);
  // The header belongs to the list box, so this reference is good only as long as the list box is.
  juce::TableHeaderComponent &header = listBox->getHeader();
  if (dataview) listBox->setHeaderHeight((int)jdataview_getcolumnheaderheight(dataview));
  header.addListener(this);
  listBox->getVerticalScrollBar().setAutoHide(false);
  // A right column that sizes itself fills the width that is left, so the horizontal bar is
  // offered only when that setting is 0.
  const bool horizontal = dataview && jdataview_getautosizerightcolumn(dataview) == 0;
  listBox->getViewport()->setScrollBarsShown(true, horizontal);
  if (dataview) listBox->setOutlineThickness((int)jdataview_getborderthickness(dataview));
  selectionIsCircular = false;
  topIsSelectable = false;
  // The list box was added without bounds; this places it inside the inset even if the component's
  // own size does not change afterwards.
  resized();
}

// Finds the component the patcher is drawn on, follows its size from now on and fits this view to
// it once. The list is not needed for this, only a patcher view that answers with a surface.
void DataViewComponent::deferredInitHack() {
  if (!patcherView) return;
  juce::Component *surface = nullptr;
  object_method(patcherView, gensym("patchercomponent"), &surface);
  if (!surface) return;
  // Drops the old surface first, so calling this again never leaves the view listening to two of
  // them.
  if (patcherComponent) patcherComponent->removeComponentListener(this);
  patcherComponent = surface;
  patcherComponent->addComponentListener(this);
  sizeToContainer(surface->getWidth(), surface->getHeight());
}

// Leaves the list box and patcherView in place; only the listening stops. The argument is ignored,
// as the view keeps its own patcher view pointer.
void DataViewComponent::patcherinvis(t_object *) {
  if (patcherComponent) patcherComponent->removeComponentListener(this);
  patcherComponent = nullptr;
  if (listBox) listBox->getHeader().removeListener(this);
}

// Follows a changed system font only if the data view asks for it; otherwise a name set by
// "fontnamechanged" would be lost here.
void DataViewComponent::lookAndFeelChanged() {
  if (dataview && jdataview_getusesystemfont(dataview)) {
    fontName = system_fontname();
    rebuildFont();
  }
}

void DataViewComponent::resized() {
  if (!listBox) return;
  const int inset = dataview ? (int)jdataview_getinset(dataview) : 0;
  // The inset is taken off each side: 200 by 100 with an inset of 5 gives the list 190 by 90.
  listBox->setBounds(getLocalBounds().reduced(inset));
}

// Fits the right column before the list refreshes its content, so that rows are laid out with the
// final column widths.
void DataViewComponent::update() {
  if (!listBox) return;
  autoSizeRightColumn();
  listBox->updateContent();
}

// Does nothing for a column the header already has, which lets "update" run over all columns again
// and again without making duplicates.
void DataViewComponent::addColumnToHeader(t_jcolumn *c) {
  if (!listBox || !c) return;
  juce::TableHeaderComponent &header = listBox->getHeader();
  const int id = (int)jcolumn_getid(c);
  if (header.getIndexOfColumnId(id, false) >= 0) return;
  // JUCE appends a column for an index of -1. That is kept when the named column does not exist or
  // is hidden in the header.
  int insertAt = -1;
  if (t_jcolumn *before = dataview ? jdataview_getnamedcolumn(dataview, jcolumn_getinsertbefore(c)) : nullptr) {
    const int beforeId = (int)jcolumn_getid(before);
    // The index counts hidden columns too, as addColumn() inserts into the full list and not into
    // the visible one.
    if (header.isColumnVisible(beforeId)) insertAt = header.getIndexOfColumnId(beforeId, false);
  }
  t_symbol *label = jcolumn_getlabel(c);
  header.addColumn(juce::String::fromUTF8(label ? label->s_name : ""), id, (int)jcolumn_getwidth(c),
                   (int)jcolumn_getminwidth(c), (int)jcolumn_getmaxwidth(c), column_flags(c), insertAt);
}

// The header cannot change a column's flags or limits in place: the column is
// put back at its position with its width, visibility and sort kept.
static void re_add_column(juce::TableHeaderComponent &header, t_jcolumn *c) {
  using H = juce::TableHeaderComponent;
  const int id = (int)jcolumn_getid(c);
  const int index = header.getIndexOfColumnId(id, false);
  if (index < 0) return;
  // Everything the header alone knows must be read before removeColumn(), which discards it. The
  // width may differ from the column's own after a resize in the header.
  const int width = header.getColumnWidth(id);
  const bool visible = header.isColumnVisible(id);
  const bool sorted = header.getSortColumnId() == id, forwards = header.isSortedForwards();
  const juce::String name = header.getColumnName(id);
  // Visibility and sort come from the header's present state, not from the column's starting
  // values, so a column the user has hidden stays hidden.
  int flags = column_flags(c) & ~(H::visible | H::sortedForwards | H::sortedBackwards);
  if (visible) flags |= H::visible;
  header.removeColumn(id);
  header.addColumn(name, id, width, (int)jcolumn_getminwidth(c), (int)jcolumn_getmaxwidth(c), flags, index);
  // The column went back without sort flags, so the header sees this as a real change and marks it
  // again in the earlier direction.
  if (sorted) header.setSortColumnId(id, forwards);
}

// Turns one message into header edits and collects in two flags whether the list needs a refresh
// or a repaint, so that both happen once, after the edits. Messages for another data view, or
// arriving after dataviewFreed(), are dropped.
void DataViewComponent::handleNotification(t_jdataview *dv, t_symbol *msg, void *data) {
  if (!dv || dv != dataview) return;
  const juce::String m(msg->s_name);
  // What data points to depends on the message: a column, a cell description or a row reference.
  // Both casts are made up front, but each branch may use only the one that fits its message.
  auto *column = (t_jcolumn *)data;
  auto *cell = (t_celldesc *)data;
  bool doUpdate = false, doRepaint = false;
  if (m == "update") {
    for (t_qor_int i = 0; i < jdataview_getnumcolumns(dv); i++) addColumnToHeader(jdataview_getnthcolumn(dv, i));
    doUpdate = true;
  } else if (m == "insetchanged") {
    resized();
    doUpdate = true;
  } else if (m == "numrowschanged" || m == "cellschanged" || m == "rowcolorchanged") {
    doUpdate = doRepaint = true;
  } else if (m == "columnadded") {
    addColumnToHeader(column);
    doUpdate = true;
  } else if (m == "columnadded_hidden") {
    addColumnToHeader(column);
  } else if (m == "columndeleted") {
    if (listBox && column) listBox->getHeader().removeColumn((int)jcolumn_getid(column));
    doUpdate = true;
  } else if (m == "columnnamechanged") {
    if (listBox && column) {
      t_symbol *label = jcolumn_getlabel(column);
      listBox->getHeader().setColumnName((int)jcolumn_getid(column),
                                         juce::String::fromUTF8(label ? label->s_name : ""));
    }
    doUpdate = true;
  } else if (m == "rowheightchanged") {
    rowHeight = (double)jdataview_getheight(dv);
    // JUCE rows need a positive height: a height of 0 is raised to 1.
    if (listBox) listBox->setRowHeight(juce::jmax(1, (int)rowHeight));
    doUpdate = true;
  } else if (m == "columnwidthchanged") {
    if (listBox && column) {
      listBox->getHeader().setColumnWidth((int)jcolumn_getid(column), (int)jcolumn_getwidth(column));
      // Shares out the visible width again after the change, so the other columns may shrink or
      // grow within their limits to make the row fit.
      listBox->getHeader().resizeAllColumnsToFit(listBox->getVisibleContentWidth());
      listBox->updateContent();
    }
    doUpdate = true;
  } else if (m == "columnminmaxchanged" || m == "hideablechanged" || m == "sortablechanged" ||
             m == "draggablechanged") {
    if (listBox && column) re_add_column(listBox->getHeader(), column);
  } else if (m == "visibilitychanged") {
    if (listBox && column) listBox->getHeader().setColumnVisible((int)jcolumn_getid(column), jcolumn_getvisible(column));
    doUpdate = true;
  } else if (m == "fontnamechanged") {
    fontName = jdataview_getfontname(dv);
    rebuildFont();
    doUpdate = true;
  } else if (m == "fontsizechanged") {
    fontSize = jdataview_getfontsize(dv);
    rebuildFont();
    doUpdate = true;
  } else if (m == "canselectchanged") {
    if (listBox) listBox->setMultipleSelectionEnabled(jdataview_getcanselectmultiple(dv) != 0);
  } else if (m == "showrow") {
    t_jdataview_section *s = nullptr;
    // The row reference is turned into an index within its section, and s receives that section.
    // An answer of -1 means there is no such row, and nothing is scrolled.
    const t_qor_int index = jdataview_row2id(dv, data, &s);
    if (index != -1 && listBox) listBox->scrollToEnsureSectionRowIsOnscreen(s, (int)index);
  } else if (m == "selectcell") {
    if (listBox && cell) selectAlone(cell->section, (int)cell->row);
  } else if (m == "1cellchanged") {
    if (listBox && cell) {
      auto *existing = listBox->getSectionCellComponent(cell->section, (int)cell->column, (int)cell->row);
      const bool selected = listBox->isRowSelectedInSection(cell->section, (int)cell->row);
      if (existing) refreshComponentForSectionCell(cell->section, (int)cell->row, (int)cell->column, selected, existing);
      listBox->repaint(listBox->getSectionCellPosition(cell->section, (int)cell->column, (int)cell->row, true));
    }
  } else if (m == "rowchanged") {
    if (listBox && cell) {
      // The table refreshes the row's cell components itself: it owns them and
      // takes the one each refresh answers, where a replaced one is deleted.
      listBox->updateContent();
      if (auto *row = listBox->getSectionRowComponent(cell->section, (int)cell->row)) row->repaint();
    }
  } else if (m == "sortcolumn") {
    // A direction of 1 means forwards, the same coding sortOrderChanged() hands to
    // jdataview_sort().
    if (column) sortColumn((int)jcolumn_getid(column), jcolumn_getsortdirection(column) == 1);
    doUpdate = true;
  } else if (m == "resort") {
    resort();
    doUpdate = true;
  } else if (m == "rowenabled") {
    if (listBox && cell) {
      juce::TableHeaderComponent &header = listBox->getHeader();
      // Cell components are looked up by column id, so each visible position is first turned into
      // an id. Columns that paint their cells have no component and are passed over.
      for (int i = 0; i < header.getNumColumns(true); i++)
        if (auto *c = listBox->getSectionCellComponent(cell->section, header.getColumnIdOfIndex(i, true), (int)cell->row))
          c->setEnabled(cell->value != 0);
    }
  } else if (m == "cellenabled") {
    if (listBox && cell)
      if (auto *c = listBox->getSectionCellComponent(cell->section, (int)cell->column, (int)cell->row))
        c->setEnabled(cell->value != 0);
    // The "1cellchanged" that follows refreshes and repaints the cell alone.
  } else if (m == "editcell") {
    if (cell) editSectionCell(cell->section, (int)cell->row, (int)cell->column);
  } else if (m == "keyfocuschanged") {
    if (listBox) {
      const bool focusable = jdataview_getkeyfocusable(dv) != 0;
      listBox->setWantsKeyboardFocus(focusable);
      // Kept opposite to the focus setting: a list that may not take focus also tells the table,
      // through ignoreAllKeyPresses(), to leave keys alone.
      ignoreAllKeys = !focusable;
    }
  } else if (m == "borderchanged") {
    if (listBox) {
      listBox->setOutlineThickness((int)jdataview_getborderthickness(dv));
      t_jrgba c;
      // The outline colour stays as it was when the data view has none to give.
      if (jdataview_getbordercolor(dv, &c))
        listBox->setColour(juce::ListBox::outlineColourId, juce_color_from_jrgba(&c));
    }
  } else if (m == "wantfree") {
    // Nothing is torn down yet; from now on willBeFreed() answers true for the cell components
    // that ask.
    willBeFreedFlag = true;
  } else if (m == "showallcolumns") {
    for (t_qor_int i = 0; i < jdataview_getnumcolumns(dv); i++) {
      t_jcolumn *c = jdataview_getnthcolumn(dv, i);
      if (jcolumn_getvisible(c)) continue;
      // Marks the column visible in the data view first, so tableColumnsChanged() later finds both
      // sides already agreeing.
      jcolumn_unhide_silently(c);
      if (listBox) listBox->getHeader().setColumnVisible((int)jcolumn_getid(c), true);
    }
  } else if (m == "usecharheight") {
    useNormalFontHeight = false;
  } else {
    // An unknown message is reported but still goes through the common ending, so objects attached
    // to the data view hear of it.
    post("DataViewComponent::handleNotification: unknown notification [%s]", msg->s_name);
  }
  if (doUpdate) update();
  if (doRepaint && listBox) listBox->repaint();
  // Passes the message on to whatever is attached to the data view, after the view has caught up.
  // It tests the member and not dv, because only the member is cleared by dataviewFreed().
  if (dataview) object_notify(dataview, msg, data);
}

// Requests.

void DataViewComponent::deselect() {
  if (listBox) listBox->deselectAllRows();
}

void DataViewComponent::selectAll() {
  if (listBox) listBox->selectRangeOfRows(0, listBox->getNumRows() - 1);
}

int DataViewComponent::selectedRowCount() { return listBox ? listBox->getNumSelectedRows() : 0; }

// Gives one entry for each row index in order, so an entry's position is its row number.
// getSelection(), in contrast, leaves out rows without a reference.
void DataViewComponent::getRowsForSection(t_jdataview_section *s, std::vector<void *> &rows) {
  rows.clear();
  const int n = getNumRowsForSection(s);
  for (int i = 0; i < n; i++) rows.push_back(rowRef(s, i));
}

void DataViewComponent::getSelection(std::vector<void *> &rows) {
  rows.clear();
  if (!listBox || listBox->getNumSelectedRows() == 0) return;
  juce::SparseSet<int> set;
  void *s = nullptr;
  // The selected rows come with a single section, and the indices in the set count within that
  // section.
  listBox->getSelectedRowsAndSection(set, s);
  for (int i = 0; i < set.size(); i++)
    if (void *r = rowRef(s, set[i])) rows.push_back(r);
}

int DataViewComponent::getColumnIdOfIndex(int index, bool onlyVisible) {
  return listBox ? listBox->getHeader().getColumnIdOfIndex(index, onlyVisible) : 0;
}

// Writes one entry per column under its name, in header order: a visible column 120 wide gives
// 120, a hidden one 0. Columns without a name are left out.
void DataViewComponent::appendColumnInfo(struct dictionary *d) {
  if (!listBox || !d) return;
  juce::TableHeaderComponent &header = listBox->getHeader();
  for (int i = 0; i < header.getNumColumns(false); i++) {
    const int id = header.getColumnIdOfIndex(i, false);
    t_symbol *name = colName(id);
    if (!name) continue;
    dictionary_appendlong(d, name, header.isColumnVisible(id) ? header.getColumnWidth(id) : 0);
  }
}

int DataViewComponent::getSortColumn() { return listBox ? listBox->getHeader().getSortColumnId() : 0; }

void DataViewComponent::scrollToSectionHeader(t_jdataview_section *s) {
  if (listBox) listBox->scrollToSectionHeader(s);
}

void DataViewComponent::selectRowInSection(t_jdataview_section *s, int row, bool dontScroll, bool deselectOthers) {
  if (listBox) listBox->selectRowInSection(s, row, dontScroll, deselectOthers);
}

void DataViewComponent::scrollToEnsureSectionRowIsOnscreen(t_jdataview_section *s, int row) {
  if (listBox) listBox->scrollToEnsureSectionRowIsOnscreen(s, row);
}

// Scrolls sideways by the least amount that shows the column, and not at all for a hidden or
// unknown one.
void DataViewComponent::scrollToEnsureColumnIsOnscreen(int columnId) {
  if (!listBox) return;
  juce::TableHeaderComponent &header = listBox->getHeader();
  const int index = header.getIndexOfColumnId(columnId, true);
  if (index < 0) return;
  const juce::Rectangle<int> r = header.getColumnPosition(index);
  juce::Viewport *vp = listBox->getViewport();
  const int x = vp->getViewPositionX(), w = vp->getViewWidth();
  // With the view at 100 and 300 wide, a column from 350 to 450 passes the right edge at 400, so
  // the view moves to 450 - 300 = 150. A column starting at 60 moves it to 60.
  if (r.getX() < x)
    vp->setViewPosition(r.getX(), vp->getViewPositionY());
  else if (r.getRight() > x + w)
    vp->setViewPosition(r.getRight() - w, vp->getViewPositionY());
}

bool DataViewComponent::setScrollBarsShown(bool vertical, bool horizontal) {
  if (!listBox) return false;
  listBox->getViewport()->setScrollBarsShown(vertical, horizontal);
  return true;
}

juce::ScrollBar *DataViewComponent::getVertScrollBar() { return listBox ? &listBox->getVerticalScrollBar() : nullptr; }
juce::ScrollBar *DataViewComponent::getHorizScrollBar() {
  return listBox ? &listBox->getHorizontalScrollBar() : nullptr;
}

void DataViewComponent::setScrollRange(bool vertical, double start, double size) {
  // The synchronous notification makes the bar's listeners act on the new range before this call
  // returns.
  if (juce::ScrollBar *bar = vertical ? getVertScrollBar() : getHorizScrollBar())
    bar->setCurrentRange(start, size, juce::sendNotificationSync);
}

// Each output pointer may be null if the caller does not want that value. Without a list it
// answers false and writes nothing.
bool DataViewComponent::getScrollValues(bool vertical, double *min, double *max, double *start, double *size) {
  juce::ScrollBar *bar = vertical ? getVertScrollBar() : getHorizScrollBar();
  if (!bar) return false;
  if (min) *min = bar->getMinimumRangeLimit();
  if (max) *max = bar->getMaximumRangeLimit();
  if (start) *start = bar->getCurrentRangeStart();
  if (size) *size = bar->getCurrentRangeSize();
  return true;
}

// The cell text editor.

void DataViewComponent::setEditCell(void *s, int row, int column) {
  editSection = s;
  editRow = row;
  editColumn = column;
}

void DataViewComponent::clearEditCell() { setEditCell(nullptr, -1, -1); }

// Answers null unless a cell is marked as being edited, that cell still has a component and the
// component with keyboard focus is a text editor. The clipboard methods below do nothing on null.
juce::TextEditor *DataViewComponent::cellTextEditor() {
  if (!listBox || editRow == -1 || editColumn == -1) return nullptr;
  if (!listBox->getSectionCellComponent(editSection, (int)editColumn, (int)editRow)) return nullptr;
  return dynamic_cast<juce::TextEditor *>(juce::Component::getCurrentlyFocusedComponent());
}

void DataViewComponent::cellCut() {
  if (juce::TextEditor *e = cellTextEditor()) e->cutToClipboard();
}
void DataViewComponent::cellCopy() {
  if (juce::TextEditor *e = cellTextEditor()) e->copyToClipboard();
}
void DataViewComponent::cellPaste() {
  if (juce::TextEditor *e = cellTextEditor()) e->pasteFromClipboard();
}
void DataViewComponent::cellClear() {
  if (juce::TextEditor *e = cellTextEditor()) e->clear();
}

t_qor_int DataViewComponent::enableCellTextMenu(bool wantsAnyEditor) {
  juce::TextEditor *e = cellTextEditor();
  if (!e) return 0;
  // With wantsAnyEditor an open editor is enough, as for pasting; without it some text must be
  // highlighted, as for cutting or copying.
  return wantsAnyEditor || !e->getHighlightedRegion().isEmpty();
}

void DataViewComponent::takeKeyboardFocus() {
  if (!listBox || (dataview && jdataview_getoverridefocus(dataview)))
    grabKeyboardFocus();
  else
    listBox->grabKeyboardFocus();
}

// Sorting.

void DataViewComponent::sortColumn(int columnId, bool forwards) {
  if (!listBox) return;
  juce::TableHeaderComponent &header = listBox->getHeader();
  if (header.getSortColumnId() == columnId && header.isSortedForwards() == forwards)
    header.reSortTable();
  else
    header.setSortColumnId(columnId, forwards);
}

// Hands the header's present column and direction back to sortColumn(), which therefore takes its
// re-sort branch.
void DataViewComponent::resort() {
  if (!listBox) return;
  juce::TableHeaderComponent &header = listBox->getHeader();
  sortColumn(header.getSortColumnId(), header.isSortedForwards());
}

// The data view does the sorting, by column name; the list only reads the new row order
// afterwards.
void DataViewComponent::sortOrderChanged(int column, bool forwards) {
  if (!dataview) return;
  jdataview_sort(dataview, colName(column), forwards ? 1 : 0);
  update();
}

// Listeners.

void DataViewComponent::componentMovedOrResized(juce::Component &c, bool, bool wasResized) {
  // The surface's size alone matters here, so plain moves are ignored. The pointer test keeps out
  // other components.
  if (&c != patcherComponent || !wasResized) return;
  sizeToContainer(c.getWidth(), c.getHeight());
}

// Copies the header's visibility back into the data view's columns, so a column hidden from the
// header's menu is hidden there as well. Hidden columns must be in the loop, hence the false.
void DataViewComponent::tableColumnsChanged(juce::TableHeaderComponent *header) {
  autoSizeRightColumn();
  if (!dataview) return;
  for (int i = 0; i < header->getNumColumns(false); i++) {
    const int id = header->getColumnIdOfIndex(i, false);
    if (t_jcolumn *c = columnOf(id)) jcolumn_setvisible(c, header->isColumnVisible(id) ? 1 : 0);
  }
}

void DataViewComponent::tableColumnsResized(juce::TableHeaderComponent *) { autoSizeRightColumn(); }
void DataViewComponent::tableSortOrderChanged(juce::TableHeaderComponent *) { autoSizeRightColumn(); }

// Offers the data view the container's size and the enclosing box, and takes the size it answers.
// The box stays null if no enclosing component carries the mark or none of the patcher's boxes
// matches it.
void DataViewComponent::sizeToContainer(int width, int height) {
  if (!dataview) return;
  t_object *box = nullptr;
  // The box is the nearest enclosing box component's: the box of the view's
  // patcher that the view shows in that component.
  for (juce::Component *p = getParentComponent(); p; p = p->getParentComponent())
    if (p->getProperties().contains("BoxComponent")) {
      t_object *patcher = patcherView ? patcherview_get_patcher(patcherView) : nullptr;
      for (t_object *b = patcher ? jpatcher_get_firstobject(patcher) : nullptr; b && !box;
           b = jbox_get_nextobject(b)) {
        juce::Component *boxComponent = nullptr;
        object_method(patcherView, gensym("boxcomponent"), b, &boxComponent);
        if (boxComponent == p) box = jbox_get_object(b);
      }
      // Stops at the innermost marked component even without a match, so an outer box is never
      // taken for the view's own.
      break;
    }
  // Starts from the present size, so a dimension the data view leaves untouched keeps its value.
  double w = getWidth(), h = getHeight();
  if (jdataview_containersize(dataview, box, width, height, &w, &h)) {
    // setSize() leads to resized(), which lays out the list; the right column is then fitted to
    // the new width.
    setSize((int)w, (int)h);
    autoSizeRightColumn();
  }
}

// Helpers.

t_jcolumn *DataViewComponent::columnOf(int column) {
  return dataview ? jdataview_id2column(dataview, column) : nullptr;
}

t_symbol *DataViewComponent::colName(int column) {
  return dataview ? jdataview_id2colname(dataview, column) : nullptr;
}

// Negative rows, such as the -1 for no row, give null without asking the data view.
void *DataViewComponent::rowRef(void *s, int row) {
  return dataview && row >= 0 ? jdataview_id2row(dataview, (t_jdataview_section *)s, row) : nullptr;
}

void DataViewComponent::selectAlone(void *s, int row) {
  // The two flags allow scrolling to the row and clear the earlier selection.
  if (listBox) listBox->selectRowInSection(s, row, false, true);
}
