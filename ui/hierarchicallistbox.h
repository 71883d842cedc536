// A list box of collapsible sections over a HierarchicalListBoxModel: each
// section shows its header (when the model wants one) and, while open, its
// rows, cut to the model's default count until the section shows all.
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/hierarchicallistboxmodel.h"
#include "ui/sectionedmove.h"

class HierarchicalListBox : public juce::ListBox, private juce::ListBoxModel {
 public:
  HierarchicalListBox(const juce::String &name, HierarchicalListBoxModel *model);

  // The section of a list row, the row within it and whether it is the
  // section's header; false past the last row.
  bool rowToSectionAndRow(int row, void *&section, int &rowInSection, bool &isHeader);
  // Scrolls the section's first row (its header) to the top.
  void scrollToSectionHeader(void *section);
  // The next or previous item row (headers skipped), round the ends when the
  // model's selection is circular, through the top when it is selectable.
  void selectNext();
  void selectPrevious();
  void setHeaderOpen(void *section, bool open);

  bool keyPressed(const juce::KeyPress &key) override;
  // The rows laid out from the model's sections now.
  int getNumRows() override;

 private:
  struct Row {
    void *section;
    int row;  // -1: the header
  };
  void rebuildRows();
  bool isUnselectableHeader(int listRow);
  void move(const SectionedMove &m);
  void paintHeader(const Row &r, juce::Graphics &g, int width, int height, bool selected);
  void paintItem(const Row &r, juce::Graphics &g, int width, int height, bool selected);

  void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override;
  void listBoxItemClicked(int row, const juce::MouseEvent &e) override;
  void listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) override;
  void selectedRowsChanged(int lastRowSelected) override;

  HierarchicalListBoxModel *model;
  std::vector<Row> rows;
};
