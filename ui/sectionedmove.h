// The arrow-key moves of the sectioned lists, from the first selected row
// (-1 for none) over a list of rows: unselectable header rows are skipped and
// a move wraps at most once.
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

struct SectionedMove {
  enum End { stay, row, top } end = stay;  // top: clear the selection, report the top
  int to = -1;
};

// skip(r): list row r is a header that cannot be selected.
SectionedMove sectioned_previous(int rows, int start, bool circular, bool topSelectable,
                                 const std::function<bool(int)> &skip);
SectionedMove sectioned_next(int rows, int start, bool circular, bool topSelectable,
                             const std::function<bool(int)> &skip);

// Carries a move out on the list: selects the row (scrolled into view, the
// others deselected), or clears the selection and calls `top`.
void sectioned_apply(juce::ListBox &list, const SectionedMove &move, const std::function<void()> &top);

// The keys of the sectioned lists over the stock list's handling: the
// navigation keys go to `other` first (with the last selected row), return,
// delete and backspace on a selected last row and command-A with a selected
// row keep the stock handling, every other key goes to `other`.
bool sectioned_key(juce::ListBox &list, const juce::KeyPress &key,
                   const std::function<bool(const juce::KeyPress &, int)> &other);
