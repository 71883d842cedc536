/*
 * Edits text through the JUCE editor while counting what can be redone. Typed text comes in
 * through insertTextAtCaret, which records it and ends any redo; keyPressedEditingCommand sends
 * the shortcut keys to cut, paste, undo and redo. Those return early when there is nothing to do;
 * otherwise the base class changes the text first and the listeners hear of it afterwards through
 * tell. startTracking must run when an edit begins, since canUndo compares against the text it
 * stores.
 */
#include "patcherview/qortexteditor.h"

namespace qor_view {

// A copy: a listener may go while it is told.
void QorTextEditor::tell(void (TextEditCommandListener::*callback)(juce::TextEditor &)) {
  const std::vector<TextEditCommandListener *> listeners = commandListeners;
  for (TextEditCommandListener *l : listeners)
    if (std::find(commandListeners.begin(), commandListeners.end(), l) != commandListeners.end()) (l->*callback)(*this);
}

void QorTextEditor::startTracking() {
  startText = getText();
  redoable = 0;
}

void QorTextEditor::insertTextAtCaret(const juce::String &text) {
  // A refused space returns before the record changes, so the last inserted text and the redo
  // count survive.
  if (text == " " && spaceInserted()) return;
  lastInserted = text.substring(0, 15);
  redoable = 0;
  juce::TextEditor::insertTextAtCaret(text);
}

bool QorTextEditor::undoStep() {
  if (!juce::TextEditor::undo()) return false;
  redoable++;
  tell(&TextEditCommandListener::textEditorTextUndone);
  return true;
}

bool QorTextEditor::redoStep() {
  if (!juce::TextEditor::redo()) return false;
  if (redoable > 0) redoable--;
  tell(&TextEditCommandListener::textEditorTextRedone);
  return true;
}

void QorTextEditor::cut(bool toClipboard) {
  if (isReadOnly() || getHighlightedRegion().isEmpty()) return;
  // Copied first, because the selection is gone after the cut.
  if (toClipboard) copyToClipboard();
  juce::TextEditor::cut();
  tell(&TextEditCommandListener::textEditorTextCut);
}

void QorTextEditor::pasteText() {
  if (isReadOnly() || juce::SystemClipboard::getTextFromClipboard().isEmpty()) return;
  juce::TextEditor::paste();
  tell(&TextEditCommandListener::textEditorTextPasted);
}

bool QorTextEditor::keyPressedEditingCommand(const juce::KeyPress &key) {
  using juce::KeyPress;
  const int command = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
  if (isReadOnly()) return false;
  // A recognised key returns true even if its command found nothing to do, so it goes no further.
  if (key == KeyPress('x', command, 0) || key == KeyPress(KeyPress::deleteKey, shift, 0)) return cut(true), true;
  if (key == KeyPress('v', command, 0) || key == KeyPress(KeyPress::insertKey, shift, 0)) return pasteText(), true;
  if (key == KeyPress('z', command, 0)) return undoStep(), true;
  if (key == KeyPress('y', command, 0) || key == KeyPress('z', command | shift, 0)) return redoStep(), true;
  return false;
}

juce::String QorTextEditor::getWordAt(int index) const {
  const juce::String text = getText();
  // An index out of range is clamped. In "ab cd", index 2 lies on the blank but touches the word
  // before it and gives "ab"; index 3 gives "cd".
  int start = juce::jlimit(0, text.length(), index), end = start;
  while (start > 0 && !juce::CharacterFunctions::isWhitespace(text[start - 1])) start--;
  while (end < text.length() && !juce::CharacterFunctions::isWhitespace(text[end])) end++;
  return text.substring(start, end);
}

}  // namespace qor_view
