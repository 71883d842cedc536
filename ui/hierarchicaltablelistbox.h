// A table whose rows fall into collapsible sections over a
// HierarchicalTableListBoxModel: each section shows its header row (when
// visible) and, while open, its rows, cut to the model's default count until
// the section shows all. The table is its own table model and hands every
// callback on to the hierarchical model, translated to (section, row). On
// top of the stock table it offers key hooks (keyPressed), per-cell mouse
// reports (a mouse listener over its rows) and painting below the rows.
#pragma once

#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/hierarchicaltablelistboxmodel.h"
#include "ui/sectionedmove.h"
#include "ui/sectionedrows.h"

class HierarchicalTableListBox : public juce::TableListBox, public juce::TableListBoxModel {
 public:
  HierarchicalTableListBox(const juce::String &name, HierarchicalTableListBoxModel *model);
  ~HierarchicalTableListBox() override;

  HierarchicalTableListBoxModel *getHierarchicalModel() const { return model; }

  // The list rows a section takes (its header included).
  int sectionRowCount(void *section);
  // The list row of a section's row (-1: its header); 0 for a section the
  // model does not list.
  void sectionAndRowToRow(void *section, int row, int &listRow);
  // The section of a list row (null past the end), its row within the
  // section and whether it is the header; row is left alone past the end.
  void rowToSectionAndRow(int listRow, void *&section, int &row, bool &isHeader);

  bool isRowSelectedInSection(void *section, int row);
  void selectRowInSection(void *section, int row, bool dontScroll, bool deselectOthersFirst);
  void scrollToEnsureSectionRowIsOnscreen(void *section, int row);
  juce::Component *getSectionRowComponent(void *section, int row);
  juce::Component *getSectionCellComponent(void *section, int column, int row);
  juce::Rectangle<int> getSectionCellPosition(void *section, int column, int row, bool relativeToComponentTopLeft);
  void scrollToSectionHeader(void *section);

  // The rows of the set that lie in the section of its last range's first
  // row, translated to that section's rows.
  juce::SparseSet<int> transformRows(const juce::SparseSet<int> &rows, void *&section);
  // The selected rows of the last selected range's section.
  void getSelectedRowsAndSection(juce::SparseSet<int> &rows, void *&section);
  // The selected rows, each range translated within its own sections (header
  // rows left out), in section order.
  std::vector<std::pair<void *, juce::SparseSet<int>>> getSelectedRowsBySection();

  void toggleHeaderOpen(void *section);
  void toggleMoreOrLess(void *section);
  void selectPrevious();
  void selectNext();

  // Key handling: the model may ignore every key, take the navigation keys
  // first, and gets every key the stock table does not use.
  bool keyPressed(const juce::KeyPress &key) override;
  bool otherKeyPressed(const juce::KeyPress &key, int listRow);
  // Fills the background, then lets the model paint over the visible rows'
  // area; the viewport stays transparent so that it does not cover it.
  void paint(juce::Graphics &g) override;
  void colourChanged() override;

  // Table callbacks, translated.
  int getNumRows() override;
  void paintRowBackground(juce::Graphics &g, int listRow, int width, int height, bool selected) override;
  void paintCell(juce::Graphics &g, int listRow, int column, int width, int height, bool selected) override;
  void cellClicked(int listRow, int column, const juce::MouseEvent &e) override;
  void cellDoubleClicked(int listRow, int column, const juce::MouseEvent &e) override;
  void selectedRowsChanged(int lastRowSelected) override;
  juce::String getCellTooltip(int listRow, int column) override;
  void returnKeyPressed(int listRow) override;
  void deleteKeyPressed(int listRow) override;
  juce::Component *refreshComponentForCell(int listRow, int column, bool selected,
                                           juce::Component *existing) override;
  int getColumnAutoSizeWidth(int column) override;
  juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override;
  void backgroundClicked(const juce::MouseEvent &) override;
  void sortOrderChanged(int column, bool forwards) override;
  void mouseEnteredCell(int listRow, int column, const juce::MouseEvent &e);
  void mouseExitedCell(int listRow, int column, const juce::MouseEvent &e);
  void mouseMovedInCell(int listRow, int column, const juce::MouseEvent &e);
  // The listener over every row that reports cells as the mouse enters,
  // moves in and leaves them.
  juce::MouseListener &getCellMouseListener();

 private:
  class CellMouse;
  std::vector<SectionSpan> spans();
  bool isUnselectableHeader(int listRow);
  void move(const SectionedMove &m);

  HierarchicalTableListBoxModel *model;
  std::unique_ptr<CellMouse> cellMouse;
};

// The component of one visible section header, spanning the whole row.
class HTLBSectionHeaderComponent : public juce::Component {
 public:
  HTLBSectionHeaderComponent(int listRow, HierarchicalTableListBox *owner, HierarchicalTableListBoxModel *model,
                             void *section, bool selected);
  // Takes a new row, section and state when the table reuses it.
  void reset(int listRow, void *section, bool selected);
  void *getSection() const { return section; }
  int getMoreOrLessPosition() const { return moreOrLessPosition; }

  void resized() override;
  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;

 private:
  int listRow;
  HierarchicalTableListBox *owner;
  HierarchicalTableListBoxModel *model;
  void *section;
  bool selected;
  bool resizing = false;
  int moreOrLessPosition = 0;
};

// The disclosure triangle of a section header: down when open, right when
// closed, centred on half the height.
void htlb_drawDisclosureTriangle(juce::Graphics &g, int height, bool open);
