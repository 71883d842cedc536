#include "ui/sectionedmove.h"

SectionedMove sectioned_previous(int n, int start, bool circular, bool top, const std::function<bool(int)> &skip) {
  SectionedMove move;
  if (n == 0) return move;
  int d;
  bool wrapped = false;
  if (start < 0) {
    if (!circular) return move;
    d = n - 1;
  } else {
    d = start - 1;
  }
  for (;;) {
    if (d < 0 || (d == 0 && skip(0))) {
      if (top) {
        move.end = SectionedMove::top;
        return move;
      }
      if (!circular || wrapped) return move;
      d = n - 1;
      wrapped = true;
    }
    if (!skip(d)) break;
    if (d == start) return move;
    d--;
  }
  move.end = SectionedMove::row;
  move.to = d;
  return move;
}

SectionedMove sectioned_next(int n, int start, bool circular, bool top, const std::function<bool(int)> &skip) {
  SectionedMove move;
  if (n == 0) return move;
  int i = start;
  bool wrapped = false;
  for (;;) {
    i++;
    if (i >= n) {
      if (!circular) return move;
      if (top) {
        move.end = SectionedMove::top;
        return move;
      }
      if (wrapped) return move;
      i = 0;
      wrapped = true;
    }
    if (!skip(i)) break;
    if (i == start) return move;
  }
  move.end = SectionedMove::row;
  move.to = i;
  return move;
}
