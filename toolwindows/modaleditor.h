// A small resizable window with a prompt, a multi-line text field and the
// buttons "OK" and "Cancel", placed below and right of a component and run
// modally by its caller: the modal loop answers 1 for OK, 0 for Cancel.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_tool {

class ModalEditorWindow;

class ModalEditorComponent : public juce::Component, public juce::Button::Listener, public juce::TextEditor::Listener {
 public:
  ModalEditorComponent(ModalEditorWindow &window, const juce::String &text, const juce::String &prompt,
                       bool returnKeyConfirms);
  ~ModalEditorComponent() override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void paint(juce::Graphics &g) override;
  void resized() override;
  void textEditorReturnKeyPressed(juce::TextEditor &) override;
  void textEditorEscapeKeyPressed(juce::TextEditor &) override;
  void textEditorTextChanged(juce::TextEditor &) override {}
  void textEditorFocusLost(juce::TextEditor &) override {}
  void buttonClicked(juce::Button *b) override;
  void getText(juce::String &out) const { out = field.getText(); }
  juce::TextEditor &getField() { return field; }
  juce::TextButton &getOK() { return ok; }
  juce::TextButton &getCancel() { return cancel; }

 private:
  juce::TextEditor field;
  juce::TextButton ok, cancel;
  juce::Label label;
  ModalEditorWindow &window;
  int dragX = 0, dragY = 0;
};

class ModalEditorWindow : public juce::ResizableWindow, public juce::ComponentMovementWatcher {
 public:
  static constexpr int width = 418, height = 260;
  ModalEditorWindow(juce::Component *reference, const juce::String &text, const juce::String &prompt,
                    bool returnKeyConfirms);
  ~ModalEditorWindow() override;
  void componentMovedOrResized(bool wasMoved, bool wasResized) override;
  void componentPeerChanged() override {}
  void componentVisibilityChanged() override {}
  void getEditorText(juce::String &out) const { editor->getText(out); }
  ModalEditorComponent &getEditor() { return *editor; }

 private:
  juce::Component *reference;
  ModalEditorComponent *editor;
};

}  // namespace qor_tool
