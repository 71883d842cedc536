// The in-box text of a box with a text field: painted by the text field
// while idle, edited in a toolkit text editor laid over the text area.
#pragma once

#include <memory>

#include "core/objects/qor_types.h"
#include "patcherview/zoom.h"

namespace qor_view {

class BoxComponent;
class TextfieldComponent;

class TextfieldTextEditor : public juce::TextEditor {
 public:
  TextfieldTextEditor(BoxComponent &box, TextfieldComponent &owner);
  bool keyPressed(const juce::KeyPress &key) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void insertTextAtCaret(const juce::String &text) override;
  // The text the last keystroke inserted.
  const juce::String &getLastInserted() const { return lastInserted; }
  // The toolkit keeps its undo history to itself: an edit can be undone once
  // its text differs from the text it began with, redone after an undo until
  // the next typing.
  void startTracking();
  bool canUndo() const { return getText() != startText; }
  bool canRedo() const { return redoable > 0; }
  bool undoStep();
  bool redoStep();

 private:
  juce::String startText;
  int redoable = 0;
  BoxComponent &box;
  TextfieldComponent &owner;
  juce::String lastInserted;
};

class TextfieldComponent : public ZoomableComponent, public juce::TextEditor::Listener {
 public:
  explicit TextfieldComponent(BoxComponent &box);
  ~TextfieldComponent() override;

  void beginEdit(const juce::KeyPress *key);
  void endEdit();
  bool isEditing() const { return editor != nullptr; }
  TextfieldTextEditor *getEditor() const { return editor.get(); }
  t_object *getTextfield() const { return textfield; }
  void setUndoableEdit(bool on) { undoableEdit = on; }
  bool getUndoableEdit() const { return undoableEdit; }

  // Re-reads the text field's settings into an open editor, else repaints the text.
  void somethingChanged();
  void updateMouseInterception();
  void updateTextEditorText(bool forView);
  bool canCutOrCopy() const;
  bool canSelectAll() const;
  int getTextIndexAt(int x, int y) const;
  // Return, Tab and the arrows go to the autocompletion first, which is not built.
  bool handleReturnKey() { return false; }

  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  using ZoomableComponent::paint;
  void resized() override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;

  void textEditorTextChanged(juce::TextEditor &) override;
  void textEditorReturnKeyPressed(juce::TextEditor &) override;
  void textEditorEscapeKeyPressed(juce::TextEditor &) override {}
  void textEditorFocusLost(juce::TextEditor &) override {}

  // The text that the last keystroke inserted, at most 15 characters.
  static const juce::String &insertedText();

 private:
  void createTextEditor();
  void destroyTextEditor();
  void initTextEditorParams();
  void initTextEditorBounds();
  void initTextEditorFont();
  void initTextEditorColors();
  BoxComponent &box;
  std::unique_ptr<TextfieldTextEditor> editor;
  t_object *textfield;
  bool textChanged = false, undoableEdit = false, beganWithClick = false;
};

}  // namespace qor_view
