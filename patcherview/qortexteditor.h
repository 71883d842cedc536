// A toolkit text editor with what in-box editing needs beyond the stock one:
// undo and redo it can be asked about, cut, paste, undo and redo that tell
// their listeners, the text the last keystroke inserted, a question before a
// single space is inserted, and the word at a character index.
#pragma once

#include <algorithm>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_view {

// Told after the editor's own cut, paste, undo or redo changed its text.
class TextEditCommandListener {
 public:
  virtual ~TextEditCommandListener() = default;
  virtual void textEditorTextCut(juce::TextEditor &) {}
  virtual void textEditorTextPasted(juce::TextEditor &) {}
  virtual void textEditorTextUndone(juce::TextEditor &) {}
  virtual void textEditorTextRedone(juce::TextEditor &) {}
};

class QorTextEditor : public juce::TextEditor {
 public:
  QorTextEditor() : juce::TextEditor({}, 0) {}

  void addCommandListener(TextEditCommandListener *l) { commandListeners.push_back(l); }
  void removeCommandListener(TextEditCommandListener *l) {
    commandListeners.erase(std::remove(commandListeners.begin(), commandListeners.end(), l), commandListeners.end());
  }

  // An edit can be undone once its text differs from the text it began with
  // (startTracking), redone after an undo until the next typing.
  void startTracking();
  bool canUndo() const { return getText() != startText; }
  bool canRedo() const { return redoable > 0; }
  bool undoStep();
  bool redoStep();
  // Removes the selection, copying it to the clipboard first when asked.
  void cut(bool toClipboard);
  // Inserts the clipboard's text at the caret.
  void pasteText();
  // Runs the cut, paste, undo and redo keys; false for any other key.
  bool keyPressedEditingCommand(const juce::KeyPress &key);

  // The text the last insertion put in, at most 15 characters.
  const juce::String &getLastInserted() const { return lastInserted; }
  void clearLastInserted() { lastInserted.clear(); }
  void insertTextAtCaret(const juce::String &text) override;
  // Asked before a single space is inserted at the caret: true drops it.
  virtual bool spaceInserted() { return false; }
  // The run of non-blank characters around a character index.
  juce::String getWordAt(int index) const;

 private:
  juce::String startText, lastInserted;
  int redoable = 0;
  void tell(void (TextEditCommandListener::*callback)(juce::TextEditor &));
  std::vector<TextEditCommandListener *> commandListeners;
};

}  // namespace qor_view
