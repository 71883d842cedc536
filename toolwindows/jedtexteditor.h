// One editing surface of the text editor window and of each view of a code
// box: a document with its syntax tokeniser, the code editor (automatic
// indentation, word detection, paste, Command-Return), a line-number gutter
// and per-line error and warning annotations over the text.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

#include "core/objects/qor_types.h"

class JedCodeEditorComponent : public juce::CodeEditorComponent, public juce::ChangeBroadcaster {
 public:
  // Told of Command-Return (the code box compiles).
  class JedListener {
   public:
    virtual ~JedListener() = default;
    virtual void evaluate() = 0;
  };
  // Told when the first visible line or the font changes.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void codeEditorFirstLineChanged() = 0;
    virtual void codeEditorFontChanged() = 0;
  };

  JedCodeEditorComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser);

  t_object *owner = nullptr;
  void addJedListener(JedListener *l) { jedListeners.push_back(l); }
  void removeJedListener(JedListener *l);
  void addListener(Listener *l) { listeners.push_back(l); }
  void removeListener(Listener *l);

  // setFont, then the listeners hear of it.
  void setEditorFont(const juce::Font &font);
  juce::CodeTokeniser *getTokeniser() const { return tokeniser; }

  bool keyPressed(const juce::KeyPress &key) override;
  void handleReturnKey() override;
  // Also takes the keyboard focus when a host hands it the press directly.
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void editorViewportPositionChanged() override;

  // Inserts a line break (Return): with a syntax, indented by the line's
  // leading tabs plus one tab per "{" in it when the caret ends the line.
  virtual void insertNewLine(const juce::String &newLine);
  // The word around end, for double-click selection: letters, digits and
  // "_", and a "." inside a number.
  virtual void detectToken(juce::CodeDocument::Position &start, juce::CodeDocument::Position &end);
  // Inserts the clipboard's text (compressed patcher text as its JSON).
  void handlePaste();

 private:
  bool tellOwner(const char *message);

  juce::CodeTokeniser *tokeniser;
  std::vector<JedListener *> jedListeners;
  std::vector<Listener *> listeners;
};

class JedLineNumberComponent : public juce::Component, public JedCodeEditorComponent::Listener {
 public:
  explicit JedLineNumberComponent(JedCodeEditorComponent &editor);
  ~JedLineNumberComponent() override;
  // Digits for the last line that may show (at least 4); the gutter's width.
  int determineWidth();
  int getDigits() const { return digits; }
  void paint(juce::Graphics &g) override;
  void codeEditorFirstLineChanged() override { repaint(); }
  void codeEditorFontChanged() override { repaint(); }

 private:
  JedCodeEditorComponent &editor;
  int digits = 4;
};

class JedCodeAnnotationComponent;
class JedCodeAnnotation;

class JedCodeAnnotationButtonComponent : public juce::Component {
 public:
  explicit JedCodeAnnotationButtonComponent(JedCodeAnnotation &a);
  void mouseUp(const juce::MouseEvent &) override;
  void paint(juce::Graphics &g) override;
  bool expanded = true;

 private:
  JedCodeAnnotation &annotation;
};

class JedCodeAnnotationLineComponent : public juce::Component {
 public:
  explicit JedCodeAnnotationLineComponent(JedCodeAnnotation &a);
  bool hitTest(int, int) override { return false; }
  void paint(juce::Graphics &g) override;

 private:
  JedCodeAnnotation &annotation;
};

class JedCodeAnnotation : public JedCodeEditorComponent::Listener {
 public:
  enum AnnotationType { error = 0, warning = 1 };
  JedCodeAnnotation(JedCodeAnnotationComponent &owner, AnnotationType type, const juce::String &message, int line,
                    int column);
  ~JedCodeAnnotation() override;
  void setDescription(const juce::String &d);
  // Shows the button and line display over their line while it is visible.
  void updateComponents();
  JedCodeEditorComponent &getEditor();
  void codeEditorFirstLineChanged() override { updateComponents(); }
  void codeEditorFontChanged() override { updateComponents(); }

  JedCodeAnnotationComponent &annotationComponent;
  JedCodeAnnotationButtonComponent button;
  JedCodeAnnotationLineComponent lineDisplay;
  AnnotationType type;
  juce::String message, description;
  bool hasDescription = false;
  int line, column;
};

class JedCodeAnnotationComponent : public juce::Component, public JedCodeEditorComponent::Listener {
 public:
  JedCodeAnnotationComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser);
  ~JedCodeAnnotationComponent() override;
  JedCodeAnnotation *addAnnotation(JedCodeAnnotation::AnnotationType type, const juce::String &message, int line,
                                   int column);
  void clearAnnotations();
  void updateAnnotations();
  JedCodeEditorComponent &getEditor() { return editor; }
  JedLineNumberComponent &getLineNumberComponent() { return lineNumbers; }
  const std::vector<std::unique_ptr<JedCodeAnnotation>> &getAnnotations() const { return annotations; }

  void resized() override;
  void codeEditorFirstLineChanged() override {}
  void codeEditorFontChanged() override;

 private:
  JedCodeEditorComponent editor;
  JedLineNumberComponent lineNumbers;
  std::vector<std::unique_ptr<JedCodeAnnotation>> annotations;
};

// The surface of one owner (a "jed" or a "codebox"), whose "syntax"
// attribute chooses the tokeniser and whose "dirty" follows the document.
class JedTextEditor : public juce::CodeDocument::Listener {
 public:
  explicit JedTextEditor(t_object *owner);
  ~JedTextEditor() override;

  static std::unique_ptr<juce::CodeTokeniser> createTokeniserFromType(t_object *owner);
  // Replaces the text as a fresh, unchanged document.
  void setText(const juce::String &text, bool);
  void setCaretPosition(int position);
  // Forgets the owner (it goes before the surface does).
  void forgetOwner() {
    owner = nullptr;
    getEditor().owner = nullptr;
  }

  juce::CodeDocument &getDocument() { return document; }
  JedCodeAnnotationComponent &getAnnotationComponent() { return *annotations; }
  JedCodeEditorComponent &getEditor() { return annotations->getEditor(); }

  void codeDocumentTextInserted(const juce::String &, int) override;
  void codeDocumentTextDeleted(int, int) override;
  virtual void codeDocumentChanged(int start, int end);
  virtual void codeDocumentLineCountChanged() {}

 private:
  t_object *owner;
  juce::CodeDocument document;
  std::unique_ptr<juce::CodeTokeniser> tokeniser;
  std::unique_ptr<JedCodeAnnotationComponent> annotations;
  int lineCount = 1;
};

// Each tab replaced by the spaces up to the next multiple of tabSize.
juce::String convertTabs(const juce::String &text, int tabSize);
