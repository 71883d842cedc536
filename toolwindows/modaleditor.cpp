// The modal text editor window.
#include "toolwindows/modaleditor.h"

#include "core/objects/symbol.h"
#include "core/runtime/translate_string.h"
#include "settings/preferences.h"
#include "toolwindows/jcolourselector.h"

namespace qor_tool {

namespace {

// Builds the modal dialog in two layers: the window places itself beside a reference component and
// owns an inner component holding the prompt, text field and buttons. Both keys and clicks end in
// buttonClicked, which leaves the modal state with a result. The caller must read the text before
// it deletes the window.
juce::String systemFontName() {
  t_symbol *name = preferences_getsym("system_fontname");
  return name && *name->s_name ? juce::String(name->s_name) : juce::Font::getDefaultSansSerifFontName();
}

}  // namespace

ModalEditorComponent::ModalEditorComponent(ModalEditorWindow &w, const juce::String &text, const juce::String &prompt,
                                           bool returnKeyConfirms)
    : ok(String_tr("OK")), cancel(String_tr("Cancel")), window(w) {
  field.setFont(juce::Font(systemFontName(), 13.0f, juce::Font::plain));
  // Wraps long lines as well as allowing line breaks.
  field.setMultiLine(true, true);
  field.setText(text, false);
  // When Return confirms, the field inserts no line break and reports the key to its listener
  // instead, which clicks OK.
  field.setReturnKeyStartsNewLine(!returnKeyConfirms);
  field.setBorder(juce::BorderSize<int>(1));
  field.setScrollbarsShown(true);
  field.addListener(this);
  // buttonClicked tells the buttons apart by these names, so they must stay the same translated
  // strings it compares with.
  ok.setName(String_tr("OK"));
  cancel.setName(String_tr("Cancel"));
  ok.addListener(this);
  cancel.addListener(this);
  label.setText(prompt, juce::dontSendNotification);
  addAndMakeVisible(field);
  addAndMakeVisible(ok);
  addAndMakeVisible(cancel);
  addAndMakeVisible(label);
}

ModalEditorComponent::~ModalEditorComponent() {
  field.removeListener(this);
  ok.removeListener(this);
  cancel.removeListener(this);
}

// Records where the window stands at the press; mouseDrag adds the pointer's offset to it.
void ModalEditorComponent::mouseDown(const juce::MouseEvent &) {
  dragX = window.getX();
  dragY = window.getY();
}

void ModalEditorComponent::mouseDrag(const juce::MouseEvent &e) {
  window.setTopLeftPosition(dragX + e.x - e.getMouseDownX(), dragY + e.y - e.getMouseDownY());
}

void ModalEditorComponent::paint(juce::Graphics &g) {
  if (field.getWidth() <= 0 || field.getHeight() <= 0) return;
  g.setColour(juce::Colours::black);
  g.drawRect(field.getBounds().expanded(1), 1);
}

// For a 418 by 260 content the field is 375 by 169 and OK spans x 344 to 395, with Cancel 8 pixels
// to its left.
void ModalEditorComponent::resized() {
  const int w = getWidth(), h = getHeight();
  field.setBounds(21, 44, w - 43, h - 91);
  ok.setBounds(w - 74, h - 36, 51, 18);
  cancel.setBounds(w - 133, h - 36, 51, 18);
  label.setBounds(21, 17, label.getFont().getStringWidth(label.getText()) + 7, 18);
}

void ModalEditorComponent::textEditorReturnKeyPressed(juce::TextEditor &) { ok.triggerClick(); }
void ModalEditorComponent::textEditorEscapeKeyPressed(juce::TextEditor &) { cancel.triggerClick(); }

void ModalEditorComponent::buttonClicked(juce::Button *b) {
  if (b->getName() == String_tr("OK")) window.exitModalState(1);
  else if (b->getName() == String_tr("Cancel")) window.exitModalState(0);
}

ModalEditorWindow::ModalEditorWindow(juce::Component *ref, const juce::String &text, const juce::String &prompt,
                                     bool returnKeyConfirms)
    : juce::ResizableWindow("", juce::Colours::white, true), juce::ComponentMovementWatcher(ref), reference(ref) {
  setWantsKeyboardFocus(false);
  setResizable(true, true);
  editor = new ModalEditorComponent(*this, text, prompt, returnKeyConfirms);
  // The window now owns the component. False keeps it from resizing to its content, which has no
  // size yet; setBounds below lays it out.
  setContentOwned(editor, false);
  juce::Point<int> at = ref ? ref->getScreenPosition() : juce::Point<int>();
  const juce::Rectangle<int> area = workAreaAt(at);
  int x = at.x + 25, y = at.y + 25;
  // Only the bottom and right edges are corrected. With the work area ending at 1440, a reference
  // at x 1100 gives 1125, and 1125 + 418 passes the edge, so x becomes 1022.
  if (y + height > area.getBottom()) y = area.getBottom() - height;
  if (x + width > area.getRight()) x = area.getRight() - width;
  setBounds(x, y, width, height);
  setVisible(true);
}

ModalEditorWindow::~ModalEditorWindow() = default;

void ModalEditorWindow::componentMovedOrResized(bool wasMoved, bool) {
  // A mere resize of the reference leaves the window where the user put it.
  if (!wasMoved || !reference) return;
  setTopLeftPosition(reference->getScreenPosition() + juce::Point<int>(25, 25));
  // Raises the window without taking the keyboard focus.
  toFront(false);
}

}  // namespace qor_tool
