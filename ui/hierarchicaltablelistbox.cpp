/*
 * Shows a model's sections as the rows of a table. The table is its own table model: the stock
 * callbacks arrive with list rows, are translated through spans taken afresh from the model, and
 * go on to it as a section and a row. A section header is a component in the first visible column,
 * widened over the whole table, whose clicks call back into the table to open, close or show all.
 * Such changes go to the model first and then to updateContent, which recounts the rows. A mouse
 * listener turns raw mouse events into enter, move and exit calls for cells.
 */
#include "ui/hierarchicaltablelistbox.h"

// Reports the cell under the mouse as it enters, moves in and leaves cells.
class HierarchicalTableListBox::CellMouse : public juce::MouseListener {
 public:
  explicit CellMouse(HierarchicalTableListBox &t) : table(t) {}

  void mouseMove(const juce::MouseEvent &e) override { track(e, false); }
  void mouseEnter(const juce::MouseEvent &e) override { track(e, false); }
  void mouseExit(const juce::MouseEvent &e) override { track(e, true); }

 private:
  void track(const juce::MouseEvent &event, bool leaving) {
    // Events come from whichever child is under the mouse, so the position is converted to the
    // table's coordinates before it is compared with anything.
    juce::MouseEvent e = event.getEventRelativeTo(&table);
    int r = -1, c = 0;
    // Only the rows' area: above it the stock lookup rounds into row 0.
    juce::Viewport *rows = table.getViewport();
    // An exit from one child while the mouse is still over the rows is only a step between
    // components, so the cell is looked up as for a move. An exit that ends outside the table
    // finds no cell.
    if (rows && rows->getBounds().contains(e.getPosition()) &&
        !(leaving && !table.getLocalBounds().contains(e.getPosition()))) {
      r = table.getRowContainingPosition(e.x, e.y);
      // The space below the last row counts as no cell.
      if (r < 0 || r >= table.getNumRows()) r = -1;
      // Subtracting the header's own x allows for sideways scrolling: with the header at -50, a
      // mouse at 30 is at 80 within the header.
      c = table.getHeader().getColumnIdAtX(e.x - table.getHeader().getX());
    }
    bool inside = r >= 0 && c != 0;
    if (inside && r == row && c == column) {
      table.mouseMovedInCell(r, c, e);
      return;
    }
    // The old cell is left before the new one is entered, so the model sees matched pairs. Going
    // from row 2, column 1 to column 3 gives an exit for column 1, then an enter for column 3.
    if (row >= 0 && column != 0) table.mouseExitedCell(row, column, e);
    row = inside ? r : -1;
    column = inside ? c : 0;
    if (inside) table.mouseEnteredCell(r, c, e);
  }

  HierarchicalTableListBox &table;
  // The cell last entered; row -1 and column 0 mean none, as 0 is not a valid column id.
  int row = -1, column = 0;
};

HierarchicalTableListBox::HierarchicalTableListBox(const juce::String &name, HierarchicalTableListBoxModel *m)
    : juce::TableListBox(name, this), model(m), cellMouse(std::make_unique<CellMouse>(*this)) {
  if (model) setRowHeight(model->getRowHeight());
  // The flag asks for events of nested children too; without it, the row and cell components would
  // keep their mouse events from the listener.
  addMouseListener(cellMouse.get(), true);
  // Called by hand so that the viewport is see-through from the start, not only after the first
  // colour change.
  colourChanged();
}

// The listener is taken off while it still exists; the base class outlives cellMouse and would
// otherwise hold a dead pointer.
HierarchicalTableListBox::~HierarchicalTableListBox() { removeMouseListener(cellMouse.get()); }

juce::MouseListener &HierarchicalTableListBox::getCellMouseListener() { return *cellMouse; }

// Row mapping.

int HierarchicalTableListBox::sectionRowCount(void *section) { return sectioned_row_count(*model, section); }

std::vector<SectionSpan> HierarchicalTableListBox::spans() { return sectioned_spans(model); }

// Counted anew from the model each time, so a change in the model must be followed by
// updateContent for the table to catch up.
int HierarchicalTableListBox::getNumRows() { return sectioned_total(spans()); }

void HierarchicalTableListBox::sectionAndRowToRow(void *section, int row, int &listRow) {
  listRow = sectioned_list_row(spans(), section, row);
}

void HierarchicalTableListBox::rowToSectionAndRow(int listRow, void *&section, int &row, bool &isHeader) {
  sectioned_find(spans(), listRow, section, row, isHeader);
}

// The section must be one the model lists, here and in the other methods that translate a section
// and row, since the list row is used without a check.
bool HierarchicalTableListBox::isRowSelectedInSection(void *section, int row) {
  int r;
  sectionAndRowToRow(section, row, r);
  return isRowSelected(r);
}

void HierarchicalTableListBox::selectRowInSection(void *section, int row, bool dontScroll, bool deselectOthers) {
  int r;
  sectionAndRowToRow(section, row, r);
  selectRow(r, dontScroll, deselectOthers);
}

void HierarchicalTableListBox::scrollToEnsureSectionRowIsOnscreen(void *section, int row) {
  int r;
  sectionAndRowToRow(section, row, r);
  scrollToEnsureRowIsOnscreen(r);
}

juce::Component *HierarchicalTableListBox::getSectionRowComponent(void *section, int row) {
  int r;
  sectionAndRowToRow(section, row, r);
  return getComponentForRowNumber(r);
}

juce::Component *HierarchicalTableListBox::getSectionCellComponent(void *section, int column, int row) {
  int r;
  sectionAndRowToRow(section, row, r);
  return getCellComponent(column, r);
}

juce::Rectangle<int> HierarchicalTableListBox::getSectionCellPosition(void *section, int column, int row,
                                                                      bool relative) {
  int r;
  sectionAndRowToRow(section, row, r);
  return getCellPosition(column, r, relative);
}

void HierarchicalTableListBox::scrollToSectionHeader(void *section) {
  int r = sectioned_first_row(spans(), section);
  int n = getNumRows(), v = getNumRowsOnScreen();
  // With 60 rows, 20 on screen and the header at row 10, the fraction is 10 / 40 = 0.25 of the
  // hidden rows, which brings row 10 to the top. When nothing is hidden it stays 0.
  setVerticalPosition(n - v > 0 ? (double)r / (double)(n - v) : 0.0);
}

// Selection.

std::vector<std::pair<void *, juce::SparseSet<int>>> HierarchicalTableListBox::getSelectedRowsBySection() {
  // Keeps the selected rows of all sections apart, where transformRows narrows them down to a
  // single section.
  return sectioned_rows_by_section(spans(), getSelectedRows());
}

juce::SparseSet<int> HierarchicalTableListBox::transformRows(const juce::SparseSet<int> &rows, void *&section) {
  return sectioned_transform(spans(), rows, section);
}

void HierarchicalTableListBox::getSelectedRowsAndSection(juce::SparseSet<int> &rows, void *&section) {
  rows = transformRows(getSelectedRows(), section);
}

void HierarchicalTableListBox::toggleHeaderOpen(void *section) {
  // The state is changed before the model is notified and before the rows are recounted, so both
  // already see the new state.
  model->sectionSetOpen(section, !model->isSectionOpen(section));
  model->sectionOpeningChanged(section);
  updateContent();
  repaint();
}

void HierarchicalTableListBox::toggleMoreOrLess(void *section) {
  model->sectionSetShowsAll(section, !model->sectionShowsAll(section));
  model->sectionShowsAllChanged(section);
  updateContent();
  repaint();
}

bool HierarchicalTableListBox::isUnselectableHeader(int listRow) {
  void *s;
  int row = -1;
  bool header;
  rowToSectionAndRow(listRow, s, row, header);
  return s && header && !model->sectionHeaderIsSelectable(s);
}

void HierarchicalTableListBox::move(const SectionedMove &m) {
  sectioned_apply(*this, m, [this] { model->topWasSelected(); });
}

void HierarchicalTableListBox::selectPrevious() {
  // Starts from the first selected row, or from -1 when nothing is selected. With rows 3 to 5
  // selected, both directions count from 3.
  move(sectioned_previous(getNumRows(), getNumSelectedRows() ? getSelectedRow(0) : -1, model->selectionIsCircular,
                          model->topIsSelectable, [this](int r) { return isUnselectableHeader(r); }));
}

void HierarchicalTableListBox::selectNext() {
  move(sectioned_next(getNumRows(), getNumSelectedRows() ? getSelectedRow(0) : -1, model->selectionIsCircular,
                      model->topIsSelectable, [this](int r) { return isUnselectableHeader(r); }));
}

// Keys.

bool HierarchicalTableListBox::keyPressed(const juce::KeyPress &key) {
  if (!model) return juce::TableListBox::keyPressed(key);
  // Answering false leaves the key unused, so it can go on to the parent component.
  if (model->ignoreAllKeyPresses()) return false;
  return sectioned_key(*this, key, [this](const juce::KeyPress &k, int row) { return otherKeyPressed(k, row); });
}

bool HierarchicalTableListBox::otherKeyPressed(const juce::KeyPress &key, int listRow) {
  void *s;
  int row = -1;
  bool header;
  rowToSectionAndRow(listRow, s, row, header);
  // Tested before the arrow keys: with no current row, up and down also go to the model instead of
  // moving the selection.
  if (!s) return model->keyPressedWhenNothingSelected(key);
  if (key.isKeyCode(juce::KeyPress::upKey)) {
    selectPrevious();
    return true;
  }
  if (key.isKeyCode(juce::KeyPress::downKey)) {
    selectNext();
    return true;
  }
  // A header is reported to the model as row -1, which keeps it apart from the section's first
  // row, 0.
  return model->otherKeyPressedInSection(key, s, header ? -1 : row);
}

void HierarchicalTableListBox::paint(juce::Graphics &g) {
  // The stock painting comes first so that the model's background lies over it; the rows are child
  // components and are drawn later, on top of both.
  juce::TableListBox::paint(g);
  juce::Viewport *vp = getViewport();
  if (!model || !vp) return;
  juce::Graphics::ScopedSaveState keep(g);
  g.reduceClipRegion(vp->getBounds());
  g.setOrigin(vp->getPosition() - vp->getViewPosition());
  // The visible size, not the rows' (getViewHeight stops at the last row).
  model->paintBackground(g, vp->getViewPositionX(), vp->getViewPositionY(), vp->getMaximumVisibleWidth(),
                         vp->getMaximumVisibleHeight());
}

void HierarchicalTableListBox::colourChanged() {
  juce::TableListBox::colourChanged();
  // The stock call can make the viewport opaque again, which would hide what paint draws behind
  // the rows.
  if (juce::Viewport *vp = getViewport()) vp->setOpaque(false);
}

// Table callbacks.

#define QOR_HTLB_ITEM(listRow)        \
  void *s;                            \
  int row = -1;                       \
  bool header;                        \
  rowToSectionAndRow(listRow, s, row, header)

void HierarchicalTableListBox::paintRowBackground(juce::Graphics &g, int listRow, int w, int h, bool selected) {
  QOR_HTLB_ITEM(listRow);
  // Header rows are skipped here and in paintCell, because HTLBSectionHeaderComponent paints them.
  if (s && !header) model->paintSectionRowBackground(g, s, row, w, h, selected);
}

void HierarchicalTableListBox::paintCell(juce::Graphics &g, int listRow, int column, int w, int h, bool selected) {
  QOR_HTLB_ITEM(listRow);
  if (s && !header) model->paintSectionCell(g, s, row, column, w, h, selected);
}

void HierarchicalTableListBox::cellClicked(int listRow, int column, const juce::MouseEvent &e) {
  QOR_HTLB_ITEM(listRow);
  if (s && !header) model->sectionCellClicked(s, row, column, e);
}

void HierarchicalTableListBox::cellDoubleClicked(int listRow, int column, const juce::MouseEvent &e) {
  QOR_HTLB_ITEM(listRow);
  if (s && !header) model->sectionCellDoubleClicked(s, row, column, e);
}

void HierarchicalTableListBox::selectedRowsChanged(int lastRowSelected) {
  QOR_HTLB_ITEM(lastRowSelected);
  if (s && !header) model->selectedRowsChangedInSection(s, row);
}

void HierarchicalTableListBox::mouseEnteredCell(int listRow, int column, const juce::MouseEvent &e) {
  QOR_HTLB_ITEM(listRow);
  if (s && !header) model->mouseEnteredSectionCell(s, row, column, e);
}

void HierarchicalTableListBox::mouseExitedCell(int listRow, int column, const juce::MouseEvent &e) {
  QOR_HTLB_ITEM(listRow);
  if (s && !header) model->mouseExitedSectionCell(s, row, column, e);
}

void HierarchicalTableListBox::mouseMovedInCell(int listRow, int column, const juce::MouseEvent &e) {
  QOR_HTLB_ITEM(listRow);
  if (s && !header) model->mouseMovedInSectionCell(s, row, column, e);
}

juce::String HierarchicalTableListBox::getCellTooltip(int listRow, int column) {
  QOR_HTLB_ITEM(listRow);
  return s && !header ? model->getSectionCellTooltip(s, row, column) : juce::String();
}

void HierarchicalTableListBox::returnKeyPressed(int listRow) {
  QOR_HTLB_ITEM(listRow);
  if (s) model->returnKeyPressedInSection(s, header ? -1 : row);
}

void HierarchicalTableListBox::deleteKeyPressed(int listRow) {
  QOR_HTLB_ITEM(listRow);
  // Unlike the cell callbacks, the return and delete keys do reach the model for a header, as row
  // -1.
  if (s)
    model->deleteKeyPressedInSection(s, header ? -1 : row);
  else
    model->keyPressedWhenNothingSelected(juce::KeyPress(juce::KeyPress::deleteKey));
}

juce::Component *HierarchicalTableListBox::refreshComponentForCell(int listRow, int column, bool selected,
                                                                   juce::Component *existing) {
  QOR_HTLB_ITEM(listRow);
  // Tells a recycled header component from one the model made; a null component gives null.
  auto *headerComponent = dynamic_cast<HTLBSectionHeaderComponent *>(existing);
  if (s && header) {
    // One header component serves the whole row, so the other columns must give up whatever they
    // held. Index 0 counts visible columns only, so the header follows when columns are hidden or
    // reordered.
    if (column != getHeader().getColumnIdOfIndex(0, true)) {
      delete existing;
      return nullptr;
    }
    // Kept rather than remade: a header's own click refreshes the rows.
    if (headerComponent) {
      headerComponent->reset(listRow, s, selected);
      return headerComponent;
    }
    delete existing;
    return new HTLBSectionHeaderComponent(listRow, this, model, s, selected);
  }
  // A row that was a header may now be an item. Its component must not reach the model, which
  // would take it for one of its own cells.
  if (headerComponent) {
    delete existing;
    existing = nullptr;
  }
  if (!s) {
    delete existing;
    return nullptr;
  }
  // The model takes over the component here and has to return it or delete it.
  return model->refreshComponentForSectionCell(s, row, column, selected, existing);
}

#undef QOR_HTLB_ITEM

// The widest section decides: widths of 40, 95 and 60 give 95, and no sections give 0.
int HierarchicalTableListBox::getColumnAutoSizeWidth(int column) {
  int widest = 0;
  for (const SectionSpan &s : spans())
    widest = std::max(widest, model->getColumnAutoSizeWidthForSection(s.section, column));
  return widest;
}

juce::var HierarchicalTableListBox::getDragSourceDescription(const juce::SparseSet<int> &rows) {
  void *section;
  // Only rows of one section are described, even when the selection covers several.
  const juce::SparseSet<int> inSection = transformRows(rows, section);
  return model->getSectionDragSourceDescription(section, inSection);
}

void HierarchicalTableListBox::backgroundClicked(const juce::MouseEvent &) { model->backgroundClicked(); }

void HierarchicalTableListBox::sortOrderChanged(int column, bool forwards) { model->sortOrderChanged(column, forwards); }

// Section headers.

void htlb_drawDisclosureTriangle(juce::Graphics &g, int height, bool open) {
  float cy = (float)height * 0.5f;
  juce::Path p;
  // Open points down, closed points right, both centred on the row's height. At height 20 the
  // centre is 10, so the open one spans y 6 to 14 and the closed one 5.5 to 14.5.
  if (open)
    p.addTriangle(9.0f, cy - 4.0f, 13.5f, cy + 4.0f, 18.0f, cy - 4.0f);
  else
    p.addTriangle(10.0f, cy - 4.5f, 17.0f, cy, 10.0f, cy + 4.5f);
  g.fillPath(p);
}

HTLBSectionHeaderComponent::HTLBSectionHeaderComponent(int r, HierarchicalTableListBox *o,
                                                       HierarchicalTableListBoxModel *m, void *s, bool sel)
    : listRow(r), owner(o), model(m), section(s), selected(sel) {}

// Changes the row, section and selection alone; the component stays tied to the table and model it
// was made with.
void HTLBSectionHeaderComponent::reset(int r, void *s, bool sel) {
  listRow = r;
  section = s;
  selected = sel;
  repaint();
}

void HTLBSectionHeaderComponent::resized() {
  // setSize below calls resized again when the width changes; the flag ends that second call at
  // once.
  if (resizing) return;
  resizing = true;
  // The table sizes the component to its column, and this widens it to the full table width while
  // keeping the height.
  setSize(owner->getWidth(), getHeight());
  resizing = false;
}

void HTLBSectionHeaderComponent::paint(juce::Graphics &g) {
  int w = getWidth(), h = getHeight();
  // An unselectable header keeps its normal background even if its row is selected.
  bool s = model->sectionHeaderIsSelectable(section) && selected;
  juce::Colour bg = model->getSectionHeaderBackgroundColour(section, s);
  juce::Colour edge = juce::Colour::fromRGB(244, 244, 244);
  juce::ColourGradient fill(edge, 0.0f, 0.0f, edge, 0.0f, (float)h, false);
  // The section's colour is strongest at mid-height and fades to the pale edge colour at top and
  // bottom.
  fill.addColour(0.5, bg);
  g.setGradientFill(fill);
  g.fillAll();
  bool top, bottom;
  model->getSectionHeaderOutline(top, bottom);
  g.setColour(bg);
  if (top) g.fillRect(0, 0, w, 1);
  if (bottom) g.fillRect(0, h - 1, w, 1);
  g.setColour(model->getSectionHeaderTextColour(section, selected));
  htlb_drawDisclosureTriangle(g, h, model->isSectionOpen(section));
  g.setFont(model->getSectionHeaderFont(section));
  int titleX = 23;
  juce::Image icon = model->getSectionHeaderIcon(section);
  if (icon.isValid()) {
    g.drawImage(icon, juce::Rectangle<float>(26.0f, 2.0f, (float)(h - 4), (float)(h - 4)));
    // Moves the title clear of the icon: at height 20 the icon covers x 26 to 42 and the title
    // starts at 49.
    titleX = h + 6 + 23;
  }
  g.drawText(model->getSectionHeaderName(section), titleX, 0, w - titleX, h, juce::Justification::centredLeft, true);
  if (model->isSectionOpen(section) && model->sectionShowsMoreOrLess(section)) {
    juce::String more = model->getSectionHeaderShowMoreText(section);
    // Kept in a field because mouseDown compares clicks with the place last painted. The width is
    // measured in the header font set above: 60 in a header of 400 gives 335.
    moreOrLessPosition = w - g.getCurrentFont().getStringWidth(more) - 5;
    g.drawText(more, moreOrLessPosition, 0, w - moreOrLessPosition, h, juce::Justification::centredLeft, false);
  }
}

void HTLBSectionHeaderComponent::mouseDown(const juce::MouseEvent &e) {
  // Clicks between the triangle area and the show-more text do nothing here, so the title itself
  // does not toggle on a single click.
  if (e.x <= 17)
    owner->toggleHeaderOpen(section);
  else if (model->sectionShowsMoreOrLess(section) && e.x > moreOrLessPosition)
    owner->toggleMoreOrLess(section);
}

void HTLBSectionHeaderComponent::mouseDoubleClick(const juce::MouseEvent &) { owner->toggleHeaderOpen(section); }
