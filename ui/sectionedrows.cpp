/*
 * Translates between list rows and rows within sections, using spans laid end to end. The
 * functions keep nothing between calls, so the spans must be built afresh when sections open,
 * close or change. sectioned_transform combines two of the others: it finds one section for a
 * selection, then picks that section's group of rows.
 */
#include "ui/sectionedrows.h"

int sectioned_total(const std::vector<SectionSpan> &spans) {
  int n = 0;
  for (const SectionSpan &s : spans) n += s.count;
  return n;
}

int sectioned_list_row(const std::vector<SectionSpan> &spans, void *section, int row) {
  for (const SectionSpan &s : spans)
    if (s.section == section) return s.start + (s.header ? 1 : 0) + row;
  return 0;
}

void sectioned_find(const std::vector<SectionSpan> &spans, int listRow, void *&section, int &row, bool &isHeader) {
  section = nullptr;
  isHeader = false;
  for (const SectionSpan &s : spans)
    if (listRow >= s.start && listRow < s.start + s.count) {
      isHeader = s.header && listRow == s.start;
      row = listRow - s.start - (s.header ? 1 : 0);
      section = s.section;
      return;
    }
}

int sectioned_first_row(const std::vector<SectionSpan> &spans, void *section) {
  for (const SectionSpan &s : spans)
    if (s.section == section) return s.start;
  return 0;
}

std::vector<std::pair<void *, juce::SparseSet<int>>> sectioned_rows_by_section(const std::vector<SectionSpan> &spans,
                                                                               const juce::SparseSet<int> &rows) {
  std::vector<std::pair<void *, juce::SparseSet<int>>> out;
  for (const SectionSpan &s : spans) {
    const int first = s.start + (s.header ? 1 : 0), end = s.start + s.count;
    juce::SparseSet<int> in;
    for (int i = 0; i < rows.getNumRanges(); i++) {
      // For a span starting at 3 with a count of 4 and a header, the items are 4 to 6. A selected
      // range of 2 to 5 meets them at 4 and 5, giving section rows 0 and 1.
      const juce::Range<int> hit = rows.getRange(i).getIntersectionWith({first, end});
      if (!hit.isEmpty()) in.addRange(hit - first);
    }
    if (!in.isEmpty()) out.emplace_back(s.section, in);
  }
  return out;
}

juce::SparseSet<int> sectioned_transform(const std::vector<SectionSpan> &spans, const juce::SparseSet<int> &rows,
                                         void *&section) {
  section = nullptr;
  if (rows.isEmpty()) return {};
  int row = -1;
  bool header;
  sectioned_find(spans, rows.getRange(rows.getNumRanges() - 1).getStart(), section, row, header);
  for (auto &group : sectioned_rows_by_section(spans, rows))
    if (group.first == section) return group.second;
  // Reached when no item row of the chosen section is in the set, as when its header alone is
  // selected; section then stays set.
  return {};
}
