// The in-box text of a box with a text field: painted by the text field
// while idle, edited in a toolkit text editor laid over the text area.
#pragma once

#include <memory>

#include "core/objects/qor_types.h"
#include "patcherview/autocompletion.h"
#include "patcherview/qortexteditor.h"
#include "patcherview/zoom.h"

namespace qor_view {

class BoxComponent;
class TextfieldComponent;

class TextfieldTextEditor : public QorTextEditor {
 public:
  TextfieldTextEditor(BoxComponent &box, TextfieldComponent &owner);
  bool keyPressed(const juce::KeyPress &key) override;
  void mouseDown(const juce::MouseEvent &e) override;
  bool spaceInserted() override;

 private:
  BoxComponent &box;
  TextfieldComponent &owner;
  bool inKeyPress = false;
};

class TextfieldComponent : public ZoomableComponent,
                           public juce::TextEditor::Listener,
                           public TextEditCommandListener {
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
  // The completion pop-up of a box with a provider, while editing.
  void createAutoCompletion();
  void destroyAutoCompletion() { autocompletion.reset(); }
  AutoCompletionComponent *getAutoCompletion() const { return autocompletion.get(); }
  // Keys the pop-up takes first; true when it took them.
  bool handleTabKey(const juce::KeyPress &key) { return passToVisibleList(key); }
  bool handleUpOrDownArrowKey(const juce::KeyPress &key) { return passToVisibleList(key); }
  bool handleSpaceBar();
  bool handleReturnKey();
  void editorKeyPressed(const juce::KeyPress &key);
  void editorMouseDown();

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
  void textEditorTextCut(juce::TextEditor &) override;
  void textEditorTextPasted(juce::TextEditor &) override;
  void textEditorTextUndone(juce::TextEditor &) override;
  void textEditorTextRedone(juce::TextEditor &) override;

  // The text that the last keystroke inserted, at most 15 characters.
  static const juce::String &insertedText();

 private:
  bool passToVisibleList(const juce::KeyPress &key);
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
  std::unique_ptr<AutoCompletionComponent> autocompletion;
};

}  // namespace qor_view
