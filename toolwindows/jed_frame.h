// The text editor window's content: the editing surface, the find bar on top
// (26 px while shown) and the status line at the bottom (20 px).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "toolwindows/findcomponent.h"
#include "toolwindows/jedtexteditor.h"

struct t_jed;

// The status line: the line under the pointer, the insertion point's line
// and the owner's error status, which selects its line when clicked.
class JedLineComponent : public juce::Component, public juce::ChangeListener {
 public:
  JedLineComponent(t_jed *jed, JedTextEditor &editor);

  void mouseMove(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void paint(juce::Graphics &g) override;
  void changeListenerCallback(juce::ChangeBroadcaster *) override;

  int getCaretPosition() const;
  juce::String getErrorStatus() const;
  int errorStatusWidth(const juce::String &status) const;
  bool mouseOverErrorStatus(int x) const;
  void selectErrorStatusLine();

  int getMouseLine() const { return mouseLine; }
  int getCaretLine() const { return caretLine; }
  bool isOverError() const { return overError; }

  // The line number a status names after "line " (any case); 0 for none.
  static int errorStatusLine(const juce::String &status);

 private:
  bool fromEditor(const juce::MouseEvent &e) const { return e.eventComponent != this; }
  void readCaretLine();

  t_jed *jed;
  JedTextEditor &editor;
  int mouseLine = -1;
  int caretLine = -1;
  bool overError = false;
};

class JedFrameComponent : public juce::Component {
 public:
  explicit JedFrameComponent(t_jed *jed);
  ~JedFrameComponent() override;

  void resized() override;
  void makeEditorComponents();
  void deleteEditorComponents();

  JedTextEditor *getTextEditor() const { return textEditor.get(); }
  FindComponent *getFindBar() const { return findBar.get(); }
  JedLineComponent *getLineComponent() const { return lineComponent.get(); }

  static constexpr int kFindBarHeight = 26;
  static constexpr int kStatusHeight = 20;

 private:
  t_jed *jed;
  std::unique_ptr<JedTextEditor> textEditor;
  std::unique_ptr<FindComponent> findBar;
  std::unique_ptr<JedLineComponent> lineComponent;
};
