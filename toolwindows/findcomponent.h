// The find bar of patcher and text windows: a search field, "Prev", "Next",
// "Done" (and "Select All" in patcher windows) and two result labels. It
// searches nothing itself: every action goes as a message to its find master,
// which writes results back through the setters.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"

class FindComponent;

class FindComponentTextEditor : public juce::TextEditor {
 public:
  FindComponentTextEditor();
  void paint(juce::Graphics &g) override;
};

class FindComponentLabel : public juce::Label {
 public:
  FindComponentLabel(FindComponent &owner, const juce::String &name);
  void mouseDown(const juce::MouseEvent &e) override;
  // With h >= 0, first takes height h; then fits its width to the text.
  void changeWidthToFitText(int h);

 private:
  FindComponent &owner;
};

class FindComponent : public juce::Component, public juce::TextEditor::Listener, public juce::Button::Listener {
 public:
  explicit FindComponent(bool selectAllVisible);
  ~FindComponent() override;

  void setFindMaster(t_object *master) { findMaster = master; }
  t_qor_uint getFindFlags() const { return findFlags; }
  void setFindFlags(unsigned long flags) { findFlags = (t_qor_uint)flags; }
  void setFindText(const juce::String &text);
  juce::String getFindText() const;
  void setFindResult1Text(const juce::String &text);
  void setFindResult2Text(const juce::String &text);
  void setFindEnablement(bool enabled);
  void activateFind(bool show);
  void setSelectAllVisible(bool visible);
  void findComponentLabelClicked(FindComponentLabel *label);
  void handleDoneClicked();

  void resized() override;
  void paint(juce::Graphics &g) override;
  void buttonClicked(juce::Button *b) override;
  void textEditorTextChanged(juce::TextEditor &) override;
  void textEditorReturnKeyPressed(juce::TextEditor &) override;
  void textEditorEscapeKeyPressed(juce::TextEditor &) override;
  void textEditorFocusLost(juce::TextEditor &) override {}

  // The children, for the window frame and tests.
  FindComponentTextEditor &searchField() { return field; }
  juce::TextButton &selectAllButton() { return selectAll; }
  juce::TextButton &prevButton() { return prev; }
  juce::TextButton &nextButton() { return next; }
  juce::TextButton &doneButton() { return done; }
  FindComponentLabel &result1Label() { return result1; }
  FindComponentLabel &result2Label() { return result2; }

  // The search field's width for an available width (see resized).
  static int searchFieldWidth(int available);

 private:
  void send(const char *message);

  t_object *findMaster = nullptr;
  FindComponentTextEditor field;
  juce::TextButton selectAll, prev, next, done;
  FindComponentLabel result1, result2;
  t_qor_uint findFlags = 0xFFFF;
  bool selectAllShown = false;
};
