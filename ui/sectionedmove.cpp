/*
 * Works out where an arrow key should land in a list with unselectable rows, then carries the
 * result out on a list box. The two search functions touch no list: they walk row numbers, ask
 * skip about them and return a SectionedMove, which sectioned_apply turns into a selection, a call
 * of top or nothing. Key presses are shared out separately between the caller's handler and the
 * stock list.
 */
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
    // A header in row 0 counts as the edge. With five rows, headers at 0 and 3, and start 1, a
    // circular move wraps from 0 to row 4.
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
      // Unlike the upward search, this one reports the top just for circular lists.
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

void sectioned_apply(juce::ListBox &list, const SectionedMove &m, const std::function<void()> &top) {
  if (m.end == SectionedMove::top) {
    list.deselectAllRows();
    top();
  } else if (m.end == SectionedMove::row) {
    list.selectRow(m.to, false, true);
  }
}

// The stock handler is called by its qualified name, so an override of keyPressed that calls this
// function is not entered again.
bool sectioned_key(juce::ListBox &list, const juce::KeyPress &key,
                   const std::function<bool(const juce::KeyPress &, int)> &other) {
  const int last = list.getLastRowSelected();
  for (int code : {juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::pageUpKey,
                   juce::KeyPress::pageDownKey, juce::KeyPress::homeKey, juce::KeyPress::endKey})
    if (key.isKeyCode(code)) return other(key, last) || list.juce::ListBox::keyPressed(key);
  const bool editing = key.isKeyCode(juce::KeyPress::returnKey) || key.isKeyCode(juce::KeyPress::deleteKey) ||
                       key.isKeyCode(juce::KeyPress::backspaceKey);
  if (editing && list.isRowSelected(last)) return list.juce::ListBox::keyPressed(key);
  const bool all = key == juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0);
  // The stock list takes it only with multiple selection on.
  if (all && list.isRowSelected(last) && list.juce::ListBox::keyPressed(key)) return true;
  return other(key, last);
}
