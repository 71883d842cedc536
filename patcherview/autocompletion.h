// The completion pop-up of an object box being edited: a window under the
// in-box editor listing class names (Text Completion, Name Matches,
// Descriptions and Tags) or, after the class name, its arguments and
// attributes, with a description pane. All keys stay with the editor, which
// tells this component of them.
#pragma once

#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "patcher/jnewobj_autocomplete.h"
#include "ui/hierarchicallistboxmodel.h"

class HierarchicalListBox;

namespace qor_view {

class AutoCompletionContentComp;

// One name query's answer, arrays owned here.
struct ACQuery {
  t_symbol **names = nullptr;
  t_symbol **kinds = nullptr;
  t_qor_int count = 0;
  void clear();
};

class AutoCompletionComponent : public juce::ResizableWindow,
                                public HierarchicalListBoxModel,
                                public juce::TextEditor::Listener,
                                public juce::ComponentMovementWatcher {
 public:
  // What the provider's "tokenmode" answers.
  enum Mode { classNameMode = 0, argumentsMode = 1, attributesMode = 2 };

  AutoCompletionComponent(juce::TextEditor *editor, t_object *provider);
  ~AutoCompletionComponent() override;

  // Re-reads the editor text and refreshes the list; auto-fill puts the
  // best class name into the editor with the added letters selected.
  void tryToComplete(bool autoFill);
  void notifyKeyPressed(const juce::KeyPress &key);
  void notifyMouseDown() { tryToComplete(false); }
  // Places the window again when the editor's height changed.
  void notifyTextChanged();
  // Accepts an auto-filled suffix; always false, so the space is typed.
  bool handleSpaceBar();
  bool listBoxVisible() const { return listBox != nullptr; }
  HierarchicalListBox *getListBox() const { return listBox; }
  AutoCompletionContentComp *getContent() const { return content; }
  long getMode() const { return mode; }
  void setDescriptionText(const juce::String &text);

  int getDesktopWindowStyleFlags() const override;
  juce::BorderSize<int> getBorderThickness() override { return {0, 0, 20, 0}; }

  int getNumSections() override;
  bool getSelectionIsCircular() override { return true; }
  bool getTopIsSelectable() override { return mode == classNameMode; }
  void *getSectionAtIndex(int index) override;
  bool isSectionOpen(void *section) override;
  bool isSectionHeaderVisible(void *) override { return true; }
  bool getSectionHeaderShowItemCount(void *) override { return mode == classNameMode; }
  int getSectionDefaultShowingItemCount(void *section) override;
  void textEditorTextChanged(juce::TextEditor &) override;
  void textEditorFocusLost(juce::TextEditor &) override;
  void textEditorReturnKeyPressed(juce::TextEditor &) override { hideList(); }
  void textEditorEscapeKeyPressed(juce::TextEditor &) override { hideList(); }
  bool otherKeyPressed(const juce::KeyPress &, int) override { return false; }
  int getRowHeight() override { return 20; }
  void componentPeerChanged() override {}
  void componentMovedOrResized(bool wasMoved, bool wasResized) override;
  // Moves of the editor's top-level window, which the watcher does not report.
  void componentMovedOrResized(juce::Component &moved, bool wasMoved, bool wasResized) override;
  void componentVisibilityChanged() override {}
  void sectionItemClicked(void *section, int row, const juce::MouseEvent &) override;
  void sectionItemDoubleClicked(void *section, int row, const juce::MouseEvent &) override;
  void getSectionItem(void *section, int row, juce::Image &icon, juce::String &text,
                      juce::String &description) override;
  int getNumRowsForSection(void *section) override;
  juce::String getSectionHeaderName(void *section) override;
  void sectionSetOpen(void *section, bool open) override;
  void topWasSelected() override;
  bool sectionShowsAll(void *section) override;
  void sectionSetShowsAll(void *section, bool all) override;

  void paint(juce::Graphics &g) override;
  void resized() override;
  void mouseDrag(const juce::MouseEvent &) override {}

 private:
  void completeNames(const std::string &text);
  void completeAttributes(const std::string &text, long previousMode);
  void completeArguments(const std::string &text, long previousMode);
  void autoFill();
  void fetchClassInformation(const std::string &className);
  void freeClassInformation();
  void autocomplete(const juce::String &choice, bool select);
  // The caret as the provider counts it: bytes of the UTF-8 text.
  size_t caretInBytes() const;
  void completeWithRow(void *section, int row);
  void completeWithSelectedRow();
  void showDescriptionOf(void *section, int row);
  void showList();
  void hideList();
  void placeWindow();
  void sizeWindow();
  // Keeps the content's size for the pop-ups to come.
  void rememberSize();
  const ACQuery *queryFor(void *section) const;
  // The attribute of the row-th marked one.
  const t_jnewobj_attrinfo *markedAttribute(int row) const;

  HierarchicalListBox *listBox = nullptr;
  juce::TextEditor *editor;
  juce::Component::SafePointer<juce::Component> editorWindow;
  t_object *provider;
  juce::String topText;
  ACQuery textCompletion, nameMatches, descriptionsTags;
  bool backspacePressed = false;
  AutoCompletionContentComp *content = nullptr;
  long mode = classNameMode;
  bool hasInformation = false;
  std::string informationName;
  t_jnewobj_attrinfo *attributes = nullptr;
  t_jnewobj_arginfo *arguments = nullptr;
  t_qor_int attributeCount = 0, argumentCount = 0, markedAttributeCount = 0;
  int editorHeight = 0;
  juce::String attributeFilter;
  bool setByCompletion = false, autoFilled = false;
};

}  // namespace qor_view
