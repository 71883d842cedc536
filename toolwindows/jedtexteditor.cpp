/*
 * Ties a code document to its owner object: it chooses the tokeniser from the owner's "syntax"
 * attribute, loads text, and mirrors the document's modified state in the owner's "dirty"
 * attribute. Insertions and deletions both end in one handler, which also refreshes the gutter and
 * annotations when the number of lines changes.
 */
#include "toolwindows/jedtexteditor.h"

#include "core/objects/attr_typed.h"
#include "core/objects/symbol.h"
#include "toolwindows/syntax_tokenisers.h"

JedTextEditor::JedTextEditor(t_object *o)
    : owner(o),
      tokeniser(createTokeniserFromType(o)),
      annotations(std::make_unique<JedCodeAnnotationComponent>(document, tokeniser.get())) {
  getEditor().owner = owner;
  document.setNewLineCharacters("\n");
  document.addListener(this);
}

JedTextEditor::~JedTextEditor() {
  document.removeListener(this);
  // The editing components refer to the document and the tokeniser, so they are destroyed while
  // both still exist.
  annotations.reset();
}

std::unique_ptr<juce::CodeTokeniser> JedTextEditor::createTokeniserFromType(t_object *owner) {
  t_symbol *syntax = owner ? object_attr_getsym(owner, gensym("syntax")) : nullptr;
  if (syntax == gensym(".cpp")) return std::make_unique<juce::CPlusPlusCodeTokeniser>();
  if (syntax == gensym(".js")) return std::make_unique<JSCodeTokeniser>();
  if (syntax == gensym(".expr")) return std::make_unique<ExprCodeTokeniser>();
  if (syntax == gensym(".lua")) return std::make_unique<LuaCodeTokeniser>();
  // Other syntaxes get no tokeniser, which also turns off automatic indentation in the editor.
  return nullptr;
}

void JedTextEditor::setText(const juce::String &text, bool) {
  document.replaceAllContent(text);
  // The order matters: replacing the content triggers the change handler, which may mark the owner
  // dirty. Clearing the history keeps undo from returning to the former text, and the save point
  // and flag are then reset.
  document.clearUndoHistory();
  document.setSavePoint();
  if (owner) object_attr_setchar(owner, gensym("dirty"), 0);
  setCaretPosition(0);
}

void JedTextEditor::setCaretPosition(int position) {
  getEditor().moveCaretTo(juce::CodeDocument::Position(document, position), false);
}

void JedTextEditor::codeDocumentTextInserted(const juce::String &text, int start) {
  codeDocumentChanged(start, start + text.length());
}

void JedTextEditor::codeDocumentTextDeleted(int start, int end) { codeDocumentChanged(start, end); }

void JedTextEditor::codeDocumentChanged(int, int) {
  // Compared with the save point, so undoing back to it clears the flag again.
  if (owner) object_attr_setchar(owner, gensym("dirty"), document.hasChangedSinceSavePoint() ? 1 : 0);
  const int lines = document.getNumLines();
  if (lines == lineCount) return;
  lineCount = lines;
  // The gutter and the annotations depend on the number of lines.
  annotations->getLineNumberComponent().repaint();
  annotations->updateAnnotations();
  codeDocumentLineCountChanged();
}
