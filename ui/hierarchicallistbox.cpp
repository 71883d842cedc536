// The sectioned list: rows laid out from the model's sections, painted with
// the model's fonts and colours, clicks on headers open, close or show all.
#include "ui/hierarchicallistbox.h"

HierarchicalListBox::HierarchicalListBox(const juce::String &name, HierarchicalListBoxModel *m)
    : juce::ListBox(name, nullptr), model(m) {
  setModel(this);
  if (model) setRowHeight(model->getRowHeight());
}

void HierarchicalListBox::rebuildRows() {
  rows.clear();
  if (!model) return;
  for (int i = 0, n = model->getNumSections(); i < n; ++i) {
    void *section = model->getSectionAtIndex(i);
    const bool header = model->isSectionHeaderVisible(section);
    if (header) rows.push_back({section, -1});
    if (!model->isSectionOpen(section)) continue;  // a closed section shows its header alone
    int count = model->getNumRowsForSection(section);
    if (!model->sectionShowsAll(section) && model->getNumExtraRowsForSection(section) > 0)
      count = model->getSectionDefaultShowingItemCount(section);
    for (int r = 0; r < count; ++r) rows.push_back({section, r});
  }
}

int HierarchicalListBox::getNumRows() {
  rebuildRows();
  return (int)rows.size();
}

bool HierarchicalListBox::rowToSectionAndRow(int row, void *&section, int &rowInSection, bool &isHeader) {
  if (row < 0 || row >= (int)rows.size()) return false;
  section = rows[(size_t)row].section;
  rowInSection = std::max(0, rows[(size_t)row].row);
  isHeader = rows[(size_t)row].row < 0;
  return true;
}

void HierarchicalListBox::scrollToSectionHeader(void *section) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].section == section) {
      getViewport()->setViewPosition(0, (int)i * getRowHeight());
      return;
    }
}

void HierarchicalListBox::move(const SectionedMove &m) {
  if (m.end == SectionedMove::top) {
    deselectAllRows();
    model->topWasSelected();
  } else if (m.end == SectionedMove::row) {
    selectRow(m.to, false, true);
  }
}

bool HierarchicalListBox::isUnselectableHeader(int listRow) {
  if (listRow < 0 || listRow >= (int)rows.size()) return false;
  const Row &r = rows[(size_t)listRow];
  return r.row < 0 && !model->sectionHeaderIsSelectable(r.section);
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

void HierarchicalListBox::setHeaderOpen(void *section, bool open) {
  if (!model) return;
  model->sectionSetOpen(section, open);
  model->sectionOpeningChanged(section);
  updateContent();
  repaint();
}

bool HierarchicalListBox::keyPressed(const juce::KeyPress &key) {
  if (key.isKeyCode(juce::KeyPress::downKey)) return selectNext(), true;
  if (key.isKeyCode(juce::KeyPress::upKey)) return selectPrevious(), true;
  if (model && model->otherKeyPressed(key, getSelectedRow())) return true;
  return juce::ListBox::keyPressed(key);
}

void HierarchicalListBox::paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) {
  if (!model || row < 0 || row >= (int)rows.size()) return;
  const Row &r = rows[(size_t)row];
  if (r.row < 0)
    paintHeader(r, g, width, height, selected);
  else
    paintItem(r, g, width, height, selected);
}

void HierarchicalListBox::paintHeader(const Row &r, juce::Graphics &g, int width, int height, bool selected) {
  if (model->paintSectionHeader(r.section, g, width, height, selected)) return;
  g.fillAll(model->getSectionHeaderBackgroundColour(r.section, model->sectionHeaderIsSelectable(r.section) && selected));
  model->drawDisclosureTriangle(r.section, g, width, height, model->isSectionOpen(r.section), selected, false);
  juce::String name = model->getSectionHeaderName(r.section);
  if (model->getSectionHeaderShowItemCount(r.section))
    name << " (" << model->getNumRowsForSection(r.section) << ")";
  g.setFont(model->getSectionHeaderFont(r.section));
  g.setColour(model->getSectionHeaderTextColour(r.section, selected));
  g.drawText(name, 23, 0, width - 23, height, juce::Justification::centredLeft, true);
  if (model->isSectionOpen(r.section) && model->sectionShowsMoreOrLess(r.section))
    model->drawMoreOrLess(r.section, g, width, height);
}

// The icon unscaled at (16, 4), the text in bold from x 36, then " " and the
// detail in the plain font.
void HierarchicalListBox::paintItem(const Row &r, juce::Graphics &g, int width, int height, bool selected) {
  if (model->paintSectionRowItem(r.section, r.row, g, width, height, selected)) return;
  g.fillAll(model->getSectionItemBackgroundColour(r.section, r.row, selected));
  const juce::Font font = model->getSectionItemFont(r.section, r.row);
  g.setColour(model->getSectionItemTextColour(r.section, r.row, selected));
  juce::Image icon;
  juce::String text, detail;
  model->getSectionItem(r.section, r.row, icon, text, detail);
  if (icon.isValid()) g.drawImageAt(icon, 16, 4);
  const juce::Font bold = font.boldened();
  g.setFont(bold);
  g.drawText(text, 36, 0, width - 36, height, juce::Justification::centredLeft, true);
  if (detail.isEmpty()) return;
  const int x = 36 + bold.getStringWidth(text);
  g.setFont(font);
  g.drawText(" " + detail, x, 0, width - x, height, juce::Justification::centredLeft, true);
}

// A header: x 17 and left of it opens or closes; right of it toggles the
// show-more when the section offers it.
void HierarchicalListBox::listBoxItemClicked(int row, const juce::MouseEvent &e) {
  void *section = nullptr;
  int r = 0;
  bool header = false;
  if (!model || !rowToSectionAndRow(row, section, r, header)) return;
  if (!header) return model->sectionItemClicked(section, r, e);
  if (model->sectionHeaderClicked(section, e)) return;
  if (e.x <= 17) {
    setHeaderOpen(section, !model->isSectionOpen(section));
  } else if (model->sectionShowsMoreOrLess(section)) {
    model->sectionSetShowsAll(section, !model->sectionShowsAll(section));
    model->sectionShowingAllChanged(section);
    updateContent();
    repaint();
  }
}

void HierarchicalListBox::listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) {
  void *section = nullptr;
  int r = 0;
  bool header = false;
  if (!model || !rowToSectionAndRow(row, section, r, header)) return;
  if (header)
    setHeaderOpen(section, !model->isSectionOpen(section));
  else
    model->sectionItemDoubleClicked(section, r, e);
}

void HierarchicalListBox::selectedRowsChanged(int lastRowSelected) {
  void *section = nullptr;
  int r = 0;
  bool header = false;
  if (model && rowToSectionAndRow(lastRowSelected, section, r, header) && !header)
    model->selectedRowsChangedInSection(section, r);
}
