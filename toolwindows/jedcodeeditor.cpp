/*
 * Adds the window's own behaviour to JUCE's code editor: font and scroll notices, owner-handled
 * paste, an evaluate shortcut, automatic indentation and token selection. Key presses are checked
 * for the special combinations first and otherwise go to the base class, after which a caret that
 * has changed line is announced by a change message. Two listener lists are kept, one for layout
 * changes and one for evaluation. Messages to the owner are sent only if it has a method for them.
 */
#include <algorithm>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/packedtext.h"
#include "core/runtime/sysmem.h"
#include "toolwindows/jedtexteditor.h"

JedCodeEditorComponent::JedCodeEditorComponent(juce::CodeDocument &document, juce::CodeTokeniser *t)
    : juce::CodeEditorComponent(document, t), tokeniser(t) {
  // The built-in numbers are turned off because a separate gutter component draws them.
  setLineNumbersShown(false);
  // Dark text on white, whatever the look: the token colours are for a light page.
  setColour(backgroundColourId, juce::Colours::white);
  setColour(defaultTextColourId, juce::Colours::black);
  setColour(highlightColourId, juce::Colour(181, 213, 255));
  setColour(juce::CaretComponent::caretColourId, juce::Colours::black);
}

void JedCodeEditorComponent::removeJedListener(JedListener *l) {
  // remove() shifts the kept entries forward and erase() cuts the tail, so duplicates go too and
  // an unknown listener changes nothing.
  jedListeners.erase(std::remove(jedListeners.begin(), jedListeners.end(), l), jedListeners.end());
}

void JedCodeEditorComponent::removeListener(Listener *l) {
  listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
}

void JedCodeEditorComponent::setEditorFont(const juce::Font &font) {
  setFont(font);
  // Loops over a copy, so a listener that registers or unregisters during the call does not
  // invalidate the iteration. Setting the font by setFont() alone would skip these notices.
  for (Listener *l : std::vector<Listener *>(listeners)) l->codeEditorFontChanged();
}

void JedCodeEditorComponent::editorViewportPositionChanged() {
  juce::CodeEditorComponent::editorViewportPositionChanged();
  for (Listener *l : std::vector<Listener *>(listeners)) l->codeEditorFirstLineChanged();
}

// A message without arguments, only when the owner answers it: typed, or
// called directly when the owner takes it only so.
bool JedCodeEditorComponent::tellOwner(const char *message) {
  t_symbol *s = gensym(message);
  if (!owner || !object_getmethod(owner, s)) return false;
  t_atom rv;
  if (object_method_typed(owner, s, 0, nullptr, &rv) != QOR_ERR_NONE) object_method(owner, s);
  // True means that the owner has the method, not that it succeeded; keyPressed() relies on this
  // to choose between the owner's paste and its own.
  return true;
}

bool JedCodeEditorComponent::keyPressed(const juce::KeyPress &key) {
  const juce::ModifierKeys mods = key.getModifiers();
  // Tested before the base class sees the key, which would otherwise paste by itself.
  if ((key.getKeyCode() == 'V' && mods.isCommandDown()) ||
      (key.getKeyCode() == juce::KeyPress::insertKey && mods.isShiftDown())) {
    if (!tellOwner("paste")) handlePaste();
    return true;
  }
  if (key.getKeyCode() == juce::KeyPress::returnKey && mods.isCommandDown()) {
    for (JedListener *l : std::vector<JedListener *>(jedListeners)) l->evaluate();
    // The key counts as used even with no listener, so this combination does not insert a line
    // break.
    return true;
  }
  // The line is noted before the base class acts. Moves within one line send no message, since
  // listeners such as the status line depend on the line alone.
  const int line = getCaretPos().getLineNumber();
  const bool handled = juce::CodeEditorComponent::keyPressed(key);
  if (key.getKeyCode() == juce::KeyPress::escapeKey) tellOwner("finddoneclicked");
  if (getCaretPos().getLineNumber() != line) sendChangeMessage();
  return handled;
}

void JedCodeEditorComponent::mouseDown(const juce::MouseEvent &e) {
  juce::CodeEditorComponent::mouseDown(e);
  if (isShowing() && !hasKeyboardFocus(true)) grabKeyboardFocus();
}

void JedCodeEditorComponent::handleReturnKey() {
  // Starts a new undo step, so the line break can be undone apart from the typing before it.
  getDocument().newTransaction();
  insertNewLine(getDocument().getNewLineCharacters());
}

void JedCodeEditorComponent::insertNewLine(const juce::String &newLine) {
  if (!tokeniser) {
    insertTextAtCaret(newLine);
    return;
  }
  const juce::CodeDocument::Position caret = getCaretPos();
  const juce::String text = caret.getLineText();
  // The line text includes its line break, so a smaller index means that code follows the caret;
  // the break is then inserted without indentation.
  if (caret.getIndexInLine() < text.length() - 1) {
    insertTextAtCaret(newLine);
    return;
  }
  int tabs = 0;
  while (tabs < text.length() && text[tabs] == '\t') ++tabs;
  // Each opening brace adds a level to the leading tabs: after "\tif (x) {" the new line starts
  // with 1 + 1 = 2 tabs.
  for (juce::juce_wchar c : text)
    if (c == '{') ++tabs;
  insertTextAtCaret(newLine + juce::String::repeatedString("\t", tabs));
}

namespace {

// The word rule, with its two marks carried from the forward pass to the backward.
struct WordRule {
  // Once a letter or underscore has been taken, a dot ends the word. So "3.14" is selected whole,
  // while a double click on the b of "foo.bar" selects "bar".
  bool letter = false, underscore = false;
  bool takes(juce::juce_wchar c) {
    if (juce::CharacterFunctions::isLetter(c)) return letter = true;
    if (juce::CharacterFunctions::isDigit(c)) return true;
    if (c == '.') return !letter && !underscore;
    if (c == '_') return underscore = true;
    return false;
  }
};

}  // namespace

void JedCodeEditorComponent::detectToken(juce::CodeDocument::Position &start, juce::CodeDocument::Position &end) {
  WordRule rule;
  const int length = getDocument().getNumCharacters();
  while (end.getPosition() < length && rule.takes(end.getCharacter())) end.moveBy(1);
  // The incoming start is replaced by the end found going forward, and the backward pass then
  // crosses the whole word with the same rule object, so the marks set going forward still apply.
  start = end;
  while (start.getPosition() > 0 && rule.takes(start.movedBy(-1).getCharacter())) start.moveBy(-1);
}

void JedCodeEditorComponent::mouseDoubleClick(const juce::MouseEvent &e) {
  // Three or more clicks keep the base class's behaviour.
  if (e.getNumberOfClicks() > 2) {
    juce::CodeEditorComponent::mouseDoubleClick(e);
    return;
  }
  juce::CodeDocument::Position start(getPositionAt(e.x, e.y)), end(start);
  detectToken(start, end);
  selectRegion(start, end);
}

void JedCodeEditorComponent::handlePaste() {
  t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  if (!clip) return;
  t_handle h = sysmem_newhandle(0);
  if (h && !object_method(clip, gensym("getdata"), h, (void *)1)) {
    juce::String text = juce::String::fromUTF8(*h);
    const size_t n = strlen(*h);
    // The second handle is made only for compressed text. If it cannot be allocated or
    // decompression fails, the plain clipboard text is inserted.
    t_handle json = compression_istextcompressedjson(*h, n) ? sysmem_newhandle(0) : nullptr;
    if (json && compression_decompressjson(*h, n, json) == QOR_ERR_NONE && *json) text = juce::String::fromUTF8(*json);
    if (json) sysmem_freehandle(json);
    insertTextAtCaret(text);
  }
  if (h) sysmem_freehandle(h);
  object_free(clip);
}

juce::String convertTabs(const juce::String &text, int tabSize) {
  juce::String out = text;
  if (tabSize <= 0) return out;
  // Working from the left makes i the true screen column, as earlier tabs are already spaces. With
  // a tab size of 4, "a\tb" has its tab at column 1 and gets 3 spaces. The test above avoids a
  // division by zero.
  for (int i = out.indexOfChar('\t'); i >= 0; i = out.indexOfChar('\t'))
    out = out.replaceSection(i, 1, juce::String::repeatedString(" ", tabSize - i % tabSize));
  return out;
}
