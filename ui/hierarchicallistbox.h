// A list box of collapsible sections over a HierarchicalListBoxModel: each
// section shows its header (when the model wants one) and, while open, its
// rows, cut to the model's default count until the section shows all. The
// list is its own list model: it paints headers and items from what the model
// supplies and hands clicks, selection, row components and drags on to it,
// translated to (section, row).
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/hierarchicallistboxmodel.h"
#include "ui/sectionedmove.h"
#include "ui/sectionedrows.h"

class HierarchicalListBox : public juce::ListBox, private juce::ListBoxModel {
 public:
  HierarchicalListBox(const juce::String &name, HierarchicalListBoxModel *model);

  HierarchicalListBoxModel *getHierarchicalModel() const { return model; }
  // Takes another model (and its row height) and lays the rows out anew.
  void setModel(HierarchicalListBoxModel *model);

  // The list rows a section takes (its header included).
  int sectionRowCount(void *section);
  // The list row of a section's row (-1: its header); 0 for a section the
  // model does not list.
  void sectionAndRowToRow(void *section, int row, int &listRow);
  // The section of a list row (null past the end), its row within the
  // section (-1 for the header) and whether it is the header; row is left
  // alone past the end.
  void rowToSectionAndRow(int listRow, void *&section, int &row, bool &isHeader);
  // The rows of the set that lie in the section of its last range's first
  // row, translated to that section's rows.
  juce::SparseSet<int> transformRows(const juce::SparseSet<int> &rows, void *&section);
  void getSelectedRowsAndSection(juce::SparseSet<int> &rows, void *&section);

  bool isRowSelectedInSection(void *section, int row);
  void selectRowInSection(void *section, int row, bool dontScroll, bool deselectOthersFirst);
  void scrollToEnsureSectionRowIsOnscreen(void *section, int row);
  juce::Component *getSectionRowComponent(void *section, int row);
  // Scrolls so that the section's header (or first row) comes to the top.
  void scrollToSectionHeader(void *section);

  void setHeaderOpen(void *section, bool open);
  void toggleHeaderOpen(void *section);
  void toggleMoreOrLess(void *section);
  // The next or previous row (unselectable headers skipped), round the ends
  // when the model's selection is circular, through the top when it is
  // selectable.
  void selectNext();
  void selectPrevious();

  bool keyPressed(const juce::KeyPress &key) override;
  // Up and down move the selection; other keys go to the model.
  bool otherKeyPressed(const juce::KeyPress &key, int listRow);

  // List callbacks, translated.
  int getNumRows() override;
  void paintListBoxItem(int listRow, juce::Graphics &g, int width, int height, bool selected) override;
  void listBoxItemClicked(int listRow, const juce::MouseEvent &e) override;
  void listBoxItemDoubleClicked(int listRow, const juce::MouseEvent &e) override;
  juce::Component *refreshComponentForRow(int listRow, bool selected, juce::Component *existing) override;
  void selectedRowsChanged(int lastRowSelected) override;
  juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override;

 private:
  std::vector<SectionSpan> spans();
  bool isUnselectableHeader(int listRow);
  void move(const SectionedMove &m);
  void paintHeader(void *section, juce::Graphics &g, int width, int height, bool selected);
  void paintItem(void *section, int row, juce::Graphics &g, int width, int height, bool selected);

  HierarchicalListBoxModel *model;
};
