// The row mapping of the sectioned lists: list rows run through the model's
// sections in order, each taking its visible header and, while open, its
// rows (cut to the default showing count until it shows all).
#pragma once

#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

struct SectionSpan {
  void *section;
  int start, count;  // list rows [start, start + count)
  bool header;       // the first of them is the section's header
};

// The list rows a section takes.
template <class Model>
int sectioned_row_count(Model &model, void *section) {
  const int header = model.isSectionHeaderVisible(section) ? 1 : 0;
  if (!model.isSectionOpen(section)) return header;
  int n = model.getNumRowsForSection(section);
  const int shown = model.getSectionDefaultShowingItemCount(section);
  if (shown != 0 && !model.sectionShowsAll(section) && shown < n) n = shown;
  return n + header;
}

template <class Model>
std::vector<SectionSpan> sectioned_spans(Model *model) {
  std::vector<SectionSpan> out;
  if (!model) return out;
  int start = 0;
  for (int i = 0, n = model->getNumSections(); i < n; i++) {
    void *s = model->getSectionAtIndex(i);
    const int count = sectioned_row_count(*model, s);
    out.push_back({s, start, count, model->isSectionHeaderVisible(s)});
    start += count;
  }
  return out;
}

int sectioned_total(const std::vector<SectionSpan> &spans);
// The list row of a section's row (-1: its header); 0 for an unlisted section.
int sectioned_list_row(const std::vector<SectionSpan> &spans, void *section, int row);
// The section of a list row (null past the end), the row within it (-1 for
// the header) and whether it is the header; row is left alone past the end.
void sectioned_find(const std::vector<SectionSpan> &spans, int listRow, void *&section, int &row, bool &isHeader);
// The list row of a section's header, or of its first row when the header is
// hidden; 0 for an unlisted section.
int sectioned_first_row(const std::vector<SectionSpan> &spans, void *section);
// The item rows of a set of list rows, each range translated within its own
// sections (headers left out), in section order.
std::vector<std::pair<void *, juce::SparseSet<int>>> sectioned_rows_by_section(const std::vector<SectionSpan> &spans,
                                                                               const juce::SparseSet<int> &rows);
// The section of the last range's first row and the rows of the set that lie
// in it; null and no rows for an empty set.
juce::SparseSet<int> sectioned_transform(const std::vector<SectionSpan> &spans, const juce::SparseSet<int> &rows,
                                         void *&section);
