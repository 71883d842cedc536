// The find bar of patcher and text windows: a search field, "Prev", "Next",
// "Done" (and "Select All" in patcher windows) and two result labels. It
// searches nothing itself: every action goes as a message to its find master,
// which writes results back through the setters.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "ui/findbar.h"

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

class FindComponent : public FindBarComponent, public juce::TextEditor::Listener, public juce::Button::Listener {
 public:
  explicit FindComponent(bool selectAllVisible);
  ~FindComponent() override;

  // The window frame's maker of find bars (with "Select All").
  static FindBarComponent *make() { return new FindComponent(true); }

  void setFindMaster(t_object *master) override { findMaster = master; }
  t_qor_uint getFindFlags() const override { return findFlags; }
  void setFindFlags(t_qor_uint flags) override { findFlags = flags; }
  void setFindText(const juce::String &text) override;
  juce::String getFindText() const override;
  void setFindResult1Text(const juce::String &text) override;
  void setFindResult2Text(const juce::String &text) override;
  void setFindEnablement(bool enabled) override;
  void activateFind(bool show) override;
  void setSelectAllVisible(bool visible) override;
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
