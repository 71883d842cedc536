// The arrow-key moves of the sectioned lists, from the first selected row
// (-1 for none) over a list of rows: unselectable header rows are skipped and
// a move wraps at most once.
#pragma once

#include <functional>

struct SectionedMove {
  enum End { stay, row, top } end = stay;  // top: clear the selection, report the top
  int to = -1;
};

// skip(r): list row r is a header that cannot be selected.
SectionedMove sectioned_previous(int rows, int start, bool circular, bool topSelectable,
                                 const std::function<bool(int)> &skip);
SectionedMove sectioned_next(int rows, int start, bool circular, bool topSelectable,
                             const std::function<bool(int)> &skip);
