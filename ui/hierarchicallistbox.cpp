// The sectioned list: rows laid out from the model's sections, painted with
// the model's fonts and colours, clicks on headers open, close or show all.
#include "ui/hierarchicallistbox.h"

// The base starts without a model and gets this list as its model in the body. By then the model
// field is set, which matters because the base may ask getNumRows at once.
HierarchicalListBox::HierarchicalListBox(const juce::String &name, HierarchicalListBoxModel *m)
    : juce::ListBox(name, nullptr), model(m) {
  juce::ListBox::setModel(this);
  if (model) setRowHeight(model->getRowHeight());
}

// The row height is set before updateContent so that the new rows are laid out with it. A null
// model leaves the height as it was, and setting the same model again does nothing.
void HierarchicalListBox::setModel(HierarchicalListBoxModel *m) {
  if (m == model) return;
  model = m;
  if (model) setRowHeight(model->getRowHeight());
  repaint();
  updateContent();
}

// Row mapping.

std::vector<SectionSpan> HierarchicalListBox::spans() { return sectioned_spans(model); }

int HierarchicalListBox::sectionRowCount(void *section) { return model ? sectioned_row_count(*model, section) : 0; }

// The spans are worked out from the model on each call and not cached, so the count follows the
// model at once. The list box itself learns of a change only through updateContent.
int HierarchicalListBox::getNumRows() { return sectioned_total(spans()); }

void HierarchicalListBox::sectionAndRowToRow(void *section, int row, int &listRow) {
  listRow = sectioned_list_row(spans(), section, row);
}

void HierarchicalListBox::rowToSectionAndRow(int listRow, void *&section, int &row, bool &isHeader) {
  sectioned_find(spans(), listRow, section, row, isHeader);
}

juce::SparseSet<int> HierarchicalListBox::transformRows(const juce::SparseSet<int> &rows, void *&section) {
  return sectioned_transform(spans(), rows, section);
}

void HierarchicalListBox::getSelectedRowsAndSection(juce::SparseSet<int> &rows, void *&section) {
  rows = transformRows(getSelectedRows(), section);
}

// Pass a section the model lists: any other one maps to list row 0, and the answer would then be
// about that row. The same holds for the other methods here that take a section and a row.
bool HierarchicalListBox::isRowSelectedInSection(void *section, int row) {
  int r;
  sectionAndRowToRow(section, row, r);
  return isRowSelected(r);
}

void HierarchicalListBox::selectRowInSection(void *section, int row, bool dontScroll, bool deselectOthersFirst) {
  int r;
  sectionAndRowToRow(section, row, r);
  selectRow(r, dontScroll, deselectOthersFirst);
}

void HierarchicalListBox::scrollToEnsureSectionRowIsOnscreen(void *section, int row) {
  int r;
  sectionAndRowToRow(section, row, r);
  scrollToEnsureRowIsOnscreen(r);
}

// Null while the row has no component, for example when it is scrolled out of view.
juce::Component *HierarchicalListBox::getSectionRowComponent(void *section, int row) {
  int r;
  sectionAndRowToRow(section, row, r);
  return getComponentForRowNumber(r);
}

void HierarchicalListBox::scrollToSectionHeader(void *section) {
  const int r = sectioned_first_row(spans(), section);
  const int n = getNumRows(), v = getNumRowsOnScreen();
  // The position is a fraction of the hidden rows. With 100 rows, 20 on screen and the header at
  // row 40, it is 40 / 80 = 0.5, which puts row 40 at the top. When all rows fit, the division is
  // avoided and the list stays at 0.
  setVerticalPosition(n - v > 0 ? (double)r / (double)(n - v) : 0.0);
}

// Opening, closing and showing all.

void HierarchicalListBox::setHeaderOpen(void *section, bool open) {
  if (!model) return;
  // The model must hold the new state before updateContent, which recounts the rows from it. The
  // repaint is needed even if the count stays the same, as with an empty section, because the
  // triangle turns.
  model->sectionSetOpen(section, open);
  model->sectionOpeningChanged(section);
  updateContent();
  repaint();
}

void HierarchicalListBox::toggleHeaderOpen(void *section) {
  if (model) setHeaderOpen(section, !model->isSectionOpen(section));
}

void HierarchicalListBox::toggleMoreOrLess(void *section) {
  if (!model) return;
  // The model owns the show-all state; the list keeps no copy, so the state is read back, inverted
  // and stored there.
  model->sectionSetShowsAll(section, !model->sectionShowsAll(section));
  model->sectionShowingAllChanged(section);
  updateContent();
  repaint();
}

// Keys.

bool HierarchicalListBox::isUnselectableHeader(int listRow) {
  void *s;
  int row = -1;
  bool header;
  rowToSectionAndRow(listRow, s, row, header);
  // A row past the end has no section, so it does not count as a header to be skipped.
  return s && header && !model->sectionHeaderIsSelectable(s);
}

// Carries out a move that sectioned_next or sectioned_previous worked out. The callback uses the
// model unchecked, so callers test it first.
void HierarchicalListBox::move(const SectionedMove &m) {
  sectioned_apply(*this, m, [this] { model->topWasSelected(); });
}

void HierarchicalListBox::selectNext() {
  if (!model) return;
  move(sectioned_next(getNumRows(), getSelectedRow(), model->getSelectionIsCircular(), model->getTopIsSelectable(),
                      [this](int r) { return isUnselectableHeader(r); }));
}

void HierarchicalListBox::selectPrevious() {
  if (!model) return;
  move(sectioned_previous(getNumRows(), getSelectedRow(), model->getSelectionIsCircular(),
                          model->getTopIsSelectable(), [this](int r) { return isUnselectableHeader(r); }));
}

// Without a model the stock list handles the key. Otherwise sectioned_key goes first and can hand
// keys on to otherKeyPressed.
bool HierarchicalListBox::keyPressed(const juce::KeyPress &key) {
  if (!model) return juce::ListBox::keyPressed(key);
  return sectioned_key(*this, key, [this](const juce::KeyPress &k, int row) { return otherKeyPressed(k, row); });
}

bool HierarchicalListBox::otherKeyPressed(const juce::KeyPress &key, int listRow) {
  // The comma expression moves the selection and then answers true, so the arrow key counts as
  // used even when the selection could not move.
  if (key.isKeyCode(juce::KeyPress::upKey)) return selectPrevious(), true;
  if (key.isKeyCode(juce::KeyPress::downKey)) return selectNext(), true;
  return model && model->otherKeyPressed(key, listRow);
}

// List callbacks.

#define QOR_HLB_ROW(listRow)          \
  void *s;                            \
  int row = -1;                       \
  bool header;                        \
  rowToSectionAndRow(listRow, s, row, header)

void HierarchicalListBox::paintListBoxItem(int listRow, juce::Graphics &g, int width, int height, bool selected) {
  if (!model) return;
  QOR_HLB_ROW(listRow);
  // A row that lies in no section is left unpainted.
  if (!s) return;
  if (header)
    paintHeader(s, g, width, height, selected);
  else
    paintItem(s, row, g, width, height, selected);
}

void HierarchicalListBox::paintHeader(void *section, juce::Graphics &g, int width, int height, bool selected) {
  if (model->paintSectionHeader(section, g, width, height, selected)) return;
  // Selection reaches the background only when the header can be selected, while the text colour
  // below gets the plain selected flag.
  g.fillAll(model->getSectionHeaderBackgroundColour(section, model->sectionHeaderIsSelectable(section) && selected));
  model->drawDisclosureTriangle(section, g, width, height, model->isSectionOpen(section), selected, false);
  juce::String name = model->getSectionHeaderName(section);
  // The count is of all the section's rows, not those on show: a section of 35 rows cut to 20
  // still reads "(35)".
  if (model->getSectionHeaderShowItemCount(section)) name << " (" << model->getNumRowsForSection(section) << ")";
  // This font also serves drawMoreOrLess, whose default measures its text with the current font,
  // so it must be set before that call.
  g.setFont(model->getSectionHeaderFont(section));
  g.setColour(model->getSectionHeaderTextColour(section, selected));
  g.drawText(name, 23, 0, width - 23, height, juce::Justification::centredLeft, true);
  if (model->isSectionOpen(section) && model->sectionShowsMoreOrLess(section))
    model->drawMoreOrLess(section, g, width, height);
}

// The icon unscaled at (16, 4), the text in bold from x 36, then " " and the
// detail in the plain font.
void HierarchicalListBox::paintItem(void *section, int row, juce::Graphics &g, int width, int height, bool selected) {
  if (model->paintSectionRowItem(section, row, g, width, height, selected)) return;
  g.fillAll(model->getSectionItemBackgroundColour(section, row, selected));
  const juce::Font font = model->getSectionItemFont(section, row);
  g.setColour(model->getSectionItemTextColour(section, row, selected));
  juce::Image icon;
  juce::String text, detail;
  model->getSectionItem(section, row, icon, text, detail);
  if (icon.isValid()) g.drawImageAt(icon, 16, 4);
  const juce::Font bold = font.boldened();
  g.setFont(bold);
  g.drawText(text, 36, 0, width - 36, height, juce::Justification::centredLeft, true);
  if (detail.isEmpty()) return;
  // The text is measured in the bold font because it was drawn in it. A text 50 wide puts the
  // detail at 86, and the leading space in the plain font makes the gap.
  const int x = 36 + bold.getStringWidth(text);
  g.setFont(font);
  g.drawText(" " + detail, x, 0, width - x, height, juce::Justification::centredLeft, true);
}

// A header: x 17 and left of it opens or closes; right of it toggles the
// show-more when the section offers it.
void HierarchicalListBox::listBoxItemClicked(int listRow, const juce::MouseEvent &e) {
  if (!model) return;
  QOR_HLB_ROW(listRow);
  if (!s) return;
  if (!header) return model->sectionItemClicked(s, row, e);
  // The model gets the click first; answering true stops the list from opening, closing or
  // toggling anything.
  if (model->sectionHeaderClicked(s, e)) return;
  if (e.x <= 17)
    toggleHeaderOpen(s);
  else if (model->sectionShowsMoreOrLess(s))
    toggleMoreOrLess(s);
}

void HierarchicalListBox::listBoxItemDoubleClicked(int listRow, const juce::MouseEvent &e) {
  if (!model) return;
  QOR_HLB_ROW(listRow);
  if (!s) return;
  if (header)
    toggleHeaderOpen(s);
  else
    model->sectionItemDoubleClicked(s, row, e);
}

// The list hands the existing component over: one that is not given back is
// deleted here.
juce::Component *HierarchicalListBox::refreshComponentForRow(int listRow, bool selected, juce::Component *existing) {
  QOR_HLB_ROW(listRow);
  if (!model || !s || header) {
    // Also reached with a null component, where delete does nothing. The null answer leaves the
    // row to paintListBoxItem.
    delete existing;
    return nullptr;
  }
  // Ownership of the component passes to the model here: it must return it or delete it.
  return model->refreshComponentForSectionRow(s, row, selected, existing);
}

void HierarchicalListBox::selectedRowsChanged(int lastRowSelected) {
  if (!model) return;
  QOR_HLB_ROW(lastRowSelected);
  // The model hears of the last row only, numbered within its section; a selected header or an
  // emptied selection is not reported.
  if (s && !header) model->selectedRowsChangedInSection(s, row);
}

juce::var HierarchicalListBox::getDragSourceDescription(const juce::SparseSet<int> &rows) {
  // A void value means that no drag starts.
  if (!model) return {};
  void *section;
  // One drag covers one section: of a selection that spans two, only the rows in the section where
  // the last range begins are described.
  const juce::SparseSet<int> inSection = transformRows(rows, section);
  return model->getSectionDragSourceDescription(section, inSection);
}

#undef QOR_HLB_ROW
