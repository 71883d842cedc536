// In-box text editing: the editor's set-up from the text field, keys, the
// commit through the editing controller or the box's "enter".
#include "patcherview/textfieldcomponent.h"

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_text.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "graphics/patcherview_services.h"
#include "settings/preferences.h"

namespace qor_view {

namespace {

// Edits a box's text in a juce::TextEditor that lives between beginEdit and endEdit; whether
// editor is set tells painting, mouse handling and layout which state they are in. Keys are
// offered to the completion list first, then to the box's filter, and then to the editor itself.
// Each text change is reported to the box at once, so endEdit can destroy the editor before it
// commits. The first change opens the text entry on the controller and endEdit closes it, or sends
// enter to the box when the edit is not undoable. The last inserted text is one string shared by
// all fields.
juce::String &inserted() {
  static juce::String s;
  return s;
}

// A missing text field reads as every option off.
char tf_flag(t_object *tf, const char *name) { return tf ? (char)object_attr_getchar(tf, gensym(name)) : 0; }

bool plain(const juce::KeyPress &k, int code) { return k.getKeyCode() == code && k.getModifiers().isAnyModifierKeyDown() == false; }

}  // namespace

const juce::String &TextfieldComponent::insertedText() { return inserted(); }

// ---- Editor -------------------------------------------------------------------------

TextfieldTextEditor::TextfieldTextEditor(BoxComponent &b, TextfieldComponent &o) : box(b), owner(o) {}

// Spaces typed come through keyPressed, which asks the pop-up first; others
// (text input) are asked here.
bool TextfieldTextEditor::spaceInserted() { return !inKeyPress && owner.handleSpaceBar(); }

bool TextfieldTextEditor::keyPressed(const juce::KeyPress &key) {
  clearLastInserted();
  const int code = key.getKeyCode();
  if (plain(key, juce::KeyPress::spaceKey) && key.getTextCharacter() == ' ' && owner.handleSpaceBar()) return true;
  if (plain(key, juce::KeyPress::returnKey) && owner.handleReturnKey()) return true;
  if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) && owner.handleUpOrDownArrowKey(key))
    return true;
  if (code == juce::KeyPress::tabKey && owner.handleTabKey(key)) return true;
  juce::KeyPress filtered = key;
  // The box's filter may change the key or end the edit and with it this editor, so nothing here
  // is touched again unless self is still set.
  juce::Component::SafePointer<TextfieldTextEditor> self(this);
  if (!box.keyPressedFilter(filtered) || !self) return true;
  t_object *tf = owner.getTextfield();
  bool wantsReturn = tf_flag(tf, "wantsreturn") != 0, wantsTab = tf_flag(tf, "wantstab") != 0;
  // Shift+Return becomes a plain Return with the meaning of wantsreturn reversed: with the option
  // off it starts a new line, with it on it ends the edit.
  if (filtered.getKeyCode() == juce::KeyPress::returnKey &&
      filtered.getModifiers().getRawFlags() == juce::ModifierKeys::shiftModifier) {
    filtered = juce::KeyPress(juce::KeyPress::returnKey);
    wantsReturn = !wantsReturn;
  }
  const bool isReturn = plain(filtered, juce::KeyPress::returnKey), isTab = plain(filtered, juce::KeyPress::tabKey);
  if ((!wantsReturn && isReturn) || (!wantsTab && isTab)) {
    // Returns at once, since ending the edit destroys this editor.
    box.endEditByKey(isReturn);
    return true;
  }
  // While this is set spaceInserted leaves the completion list alone, because the code above has
  // already asked it about a plain space.
  inKeyPress = true;
  const bool used = keyPressedEditingCommand(filtered) || juce::TextEditor::keyPressed(filtered);
  inKeyPress = false;
  if (!plain(key, juce::KeyPress::tabKey)) owner.editorKeyPressed(key);
  return used;
}

void TextfieldTextEditor::mouseDown(const juce::MouseEvent &e) {
  juce::TextEditor::mouseDown(e);
  const juce::String text = getText();
  if (text.isEmpty()) return;
  const int caret = getCaretPosition();
  // A caret behind the last character reports that character: in abc, caret 3 looks at index 2.
  // The caret itself is passed unclamped.
  const int at = caret < text.length() ? caret : text.length() - 1;
  box.textfieldComponentMouseDownOnCharacter(caret, (int)text[at], getWordAt(at));
}

// ---- Component ----------------------------------------------------------------------

TextfieldComponent::TextfieldComponent(BoxComponent &b)
    : ZoomableComponent(b.getController()), box(b), textfield(jbox_get_textfield(b.getObject())) {
  updateMouseInterception();
  setMouseCursor(juce::MouseCursor::IBeamCursor);
}

TextfieldComponent::~TextfieldComponent() {
  // The completion list holds a plain pointer to the editor, so it goes first, here and in
  // endEdit.
  destroyAutoCompletion();
  destroyTextEditor();
}

void TextfieldComponent::beginEdit(const juce::KeyPress *key) {
  // A second call during an edit just takes the focus; its key is dropped.
  if (editor) {
    editor->grabKeyboardFocus();
    return;
  }
  const bool selectAll = tf_flag(textfield, "selectallonedit") != 0;
  createTextEditor();
  createAutoCompletion();
  if (selectAll) editor->setHighlightedRegion({0, editor->getTotalNumChars()});
  editor->setCaretVisible(true);
  updateMouseInterception();
  editor->grabKeyboardFocus();
  // From here on changes count as the user's, so the key that opened the edit is sent after this
  // line. Return merely opens it and is not typed.
  textChanged = false;
  if (key && key->getKeyCode() != juce::KeyPress::returnKey) editor->keyPressed(*key);
  PatcherComponent &surface = box.getSurface();
  if (textfield && zgetfn(textfield, gensym("seteditview")))
    object_method(textfield, gensym("seteditview"), surface.getView());
  // Just one box is edited at a time: the previous one is ended before this box takes its place.
  if (BoxComponent *current = surface.getCurrentEditBox())
    if (current != &box) current->endEdit();
  surface.setCurrentEditBox(&box);
}

void TextfieldComponent::endEdit() {
  destroyAutoCompletion();
  destroyTextEditor();
  PatcherComponent &surface = box.getSurface();
  if (surface.getCurrentEditBox() == &box) surface.setCurrentEditBox(nullptr);
  if (textfield && zgetfn(textfield, gensym("seteditview"))) object_method(textfield, gensym("seteditview"), nullptr);
  updateMouseInterception();
  if (!textChanged) return;
  // Cleared before the calls below, so an endEdit reached from them does not commit twice.
  textChanged = false;
  t_object *patcher = surface.getPatcher();
  const bool locked = surface.getLocked();
  t_qor_int fixwidth = 0;
  if (!locked) {
    // The text field's flag counts if the preference is on, and Alt reverses the outcome: flag and
    // preference on with Alt held gives 0. A locked surface always passes 0.
    fixwidth = preferences_getchar("autofixwidth") ? tf_flag(textfield, "autofixwidth") : 0;
    if (juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown()) fixwidth = !fixwidth;
  }
  t_object *view = surface.getView();
  t_object *b = box.getObject();
  if (undoableEdit) {
    if (auto *c = (t_jpatchercontroller *)jpatcher_get_controller(patcher)) {
      // The controller works on this view for the one call, and its former view is put back after.
      t_object *old = jpatchercontroller_setpatcherview(c, view);
      jpatchercontroller_entertext(c, b, fixwidth, nullptr);
      jpatchercontroller_setpatcherview(c, old);
    }
  } else if (zgetfn(b, gensym("enter"))) {
    object_method(b, gensym("enter"));
  }
  if (view && zgetfn(view, gensym("updatefind"))) object_method(view, gensym("updatefind"));
}

void TextfieldComponent::createTextEditor() {
  editor = std::make_unique<TextfieldTextEditor>(box, *this);
  editor->setIndents(0, 0);
  editor->setBorder(juce::BorderSize<int>(0));
  addAndMakeVisible(*editor);
  editor->addListener(this);
  editor->addCommandListener(this);
  textChanged = false;
  initTextEditorParams();
  initTextEditorBounds();
  initTextEditorFont();
  updateTextEditorText(true);
  editor->startTracking();
}

void TextfieldComponent::destroyTextEditor() {
  if (!editor) return;
  editor->removeListener(this);
  editor->removeCommandListener(this);
  // The listeners are removed first, and editor is null while the object is destroyed, so a
  // callback arriving then returns early.
  std::unique_ptr<TextfieldTextEditor> gone = std::move(editor);  // cleared before the editor goes
  gone.reset();
}

void TextfieldComponent::initTextEditorParams() {
  if (!editor) return;
  editor->setPopupMenuEnabled(false);
  editor->setReadOnly(tf_flag(textfield, "readonly") != 0);
  editor->setMultiLine(true, tf_flag(textfield, "wordwrap") != 0);
  editor->setReturnKeyStartsNewLine(true);
  editor->setTabKeyUsedAsCharacter(true);
  editor->setScrollbarsShown(false);
  editor->setScrollToShowCursor(tf_flag(textfield, "autoscroll") != 0);
  editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
  // Bit 2 is right and 4 centred, else left; 16 is bottom and 32 centred, else top. So 36 centres
  // both ways, and 6 is right, as the first test wins.
  const int j = tf_flag(textfield, "justification");
  int flags = (j & 2) ? juce::Justification::right : (j & 4) ? juce::Justification::horizontallyCentred
                                                              : juce::Justification::left;
  flags |= (j & 16) ? juce::Justification::bottom : (j & 32) ? juce::Justification::verticallyCentred
                                                              : juce::Justification::top;
  editor->setJustification(juce::Justification(flags));
}

// This component already lies within the text margins (getBoundsCanvasRelative),
// where the idle text is drawn: the editor covers it whole.
void TextfieldComponent::initTextEditorBounds() {
  if (editor) editor->setBounds(getLocalBounds());
}

void TextfieldComponent::initTextEditorFont() {
  if (!editor) return;
  // Both are saved and put back round the font change; the selection comes last, because placing
  // the caret clears it.
  const int caret = editor->getCaretPosition();
  const juce::Range<int> region = editor->getHighlightedRegion();
  t_object *b = box.getObject();
  t_symbol *name = jbox_get_fontname(b);
  const int face = ((t_jbox *)b)->b_fontface;
  int style = juce::Font::plain;
  if (face == 1 || face == 3) style |= juce::Font::bold;
  if (face == 2 || face == 3) style |= juce::Font::italic;
  // The character height the drawing API gives the idle text (its font scale included).
  t_jfont *made = jfont_create(name && *name->s_name ? name->s_name : "Courier", (style & juce::Font::italic) != 0,
                               (style & juce::Font::bold) != 0, jbox_get_fontsize(b) * getController().getZoomFactor());
  if (!made) return;
  const juce::Font font = juce_font_from_jfont(made);
  jfont_destroy(made);
  editor->setFont(font);
  initTextEditorColors();
  editor->applyFontToAllText(font);
  editor->setCaretPosition(caret);
  editor->setCaretPosition(caret);
  if (!region.isEmpty()) editor->setHighlightedRegion({region.getStart(), std::max(region.getStart(), region.getEnd())});
}

void TextfieldComponent::initTextEditorColors() {
  if (!editor) return;
  t_jrgba c{0, 0, 0, 1};
  // The call below writes four doubles from red on, so the colour's fields must lie in that order
  // in memory.
  if (textfield) object_attr_getdouble_array(textfield, gensym("textcolor"), 4, &c.red);
  // The casts truncate, so 0.5 becomes 127; components must lie within 0 to 1.
  const juce::Colour text((juce::uint8)(c.red * 255), (juce::uint8)(c.green * 255), (juce::uint8)(c.blue * 255),
                          (juce::uint8)(c.alpha * 255));
  editor->setColour(juce::TextEditor::textColourId, text);
  // setColour reaches text typed later; text already there needs this call.
  editor->applyColourToAllText(text);
  editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);
  editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
  editor->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
}

void TextfieldComponent::updateTextEditorText(bool forView) {
  if (!editor || !textfield || !zgetfn(textfield, gensym("getptr_forview"))) return;
  t_object *view = forView ? box.getSurface().getView() : nullptr;
  const char *text = (const char *)object_method(textfield, gensym("getptr_forview"), view);
  if (!text) return;
  const juce::String t = juce::String::fromUTF8(text);
  // The false sends no change message, so text loaded here does not mark the edit as changed or
  // reach the box.
  if (t != editor->getText()) editor->setText(t, false);
}

void TextfieldComponent::somethingChanged() {
  if (!editor) return repaint();  // the idle text is painted by the text field
  initTextEditorParams();
  initTextEditorBounds();
  initTextEditorFont();
  updateTextEditorText(false);
}

void TextfieldComponent::resized() {
  initTextEditorBounds();
  // The font height is multiplied by the zoom, so a resize caused by zooming needs it made again.
  initTextEditorFont();
}

void TextfieldComponent::updateMouseInterception() {
  // Reads editor, so it has to run after the editor is made or destroyed. Without one, clicks fall
  // through unless the surface is locked and the field has editonclick.
  const bool on = editor || (box.getSurface().getLocked() && tf_flag(textfield, "editonclick"));
  setInterceptsMouseClicks(on, on);
}

bool TextfieldComponent::canCutOrCopy() const { return editor && !editor->getHighlightedRegion().isEmpty(); }
bool TextfieldComponent::canSelectAll() const { return editor && editor->getTotalNumChars() > 0; }

int TextfieldComponent::getTextIndexAt(int x, int y) const {
  if (!editor) return 0;
  const juce::Point<int> p = editor->getLocalPoint(this, juce::Point<int>(x, y));
  return editor->getTextIndexAt(p.x, p.y);
}

void TextfieldComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  x = y = w = h = 0;
  if (!box.getParentComponent()) return;
  double x0, y0, x1, y1;
  getController().componentPositionToCanvas(&box, 0, 0, x0, y0);
  getController().componentPositionToCanvas(&box, box.getWidth(), box.getHeight(), x1, y1);
  double m[4] = {0, 0, 0, 0};
  if (textfield) object_attr_getdouble_array(textfield, gensym("textmargins"), 4, m);
  const double margin = BoxComponent::getMargin();
  // Margins run left, top, right, bottom. With 4, 2, 6, 2 the left edge moves in by 4 plus the box
  // margin, and the width loses 10 plus twice that margin.
  x = x0 + m[0] + margin;
  y = y0 + m[1] + margin;
  w = (x1 - x0) - 2 * margin - (m[0] + m[2]);
  h = (y1 - y0) - 2 * margin - (m[1] + m[3]);
}

// The text field paints itself with the view's context while the box is not edited.
void TextfieldComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
  if (editor || !textfield || !zgetfn(textfield, gensym("paint"))) return;
  // A field without the visible attribute is still painted.
  if (object_attr_get(textfield, gensym("visible")) && !object_attr_getchar(textfield, gensym("visible"))) return;
  float w = (float)getWidth(), h = (float)getHeight();
  // The context takes its size in untransformed units: under a scale of 2, 200 pixels become 100.
  t.inverted().transformPoint(w, h);
  t_object *view = box.getSurface().getView();
  t_jgraphics *jg = jgraphics_create_internal(g, t, w, h);
  // The view has the context just for this call; it is taken away before the context is destroyed,
  // so the view keeps no dead pointer.
  patcherview_set_jgraphics(view, jg);
  object_method(textfield, gensym("paint"), view);
  patcherview_set_jgraphics(view, nullptr);
  jgraphics_destroy(jg);
}

void TextfieldComponent::mouseDown(const juce::MouseEvent &e) {
  if (!editor && tf_flag(textfield, "editonclick")) {
    beginEdit(nullptr);
    beganWithClick = true;
  }
  if (!editor) return;
  // The press that opened the edit is handed on as well, so the caret lands where the click was.
  editor->mouseDown(e.getEventRelativeTo(editor.get()));
  editorMouseDown();
}

void TextfieldComponent::mouseDrag(const juce::MouseEvent &e) {
  if (editor) editor->mouseDrag(e.getEventRelativeTo(editor.get()));
}

void TextfieldComponent::mouseUp(const juce::MouseEvent &e) {
  if (editor) {
    editor->mouseUp(e.getEventRelativeTo(editor.get()));
    // That press replaced the selection beginEdit made, so a click without a drag selects
    // everything again here. A drag keeps the range it marked.
    if (tf_flag(textfield, "selectallonedit") && beganWithClick && !e.mouseWasDraggedSinceMouseDown()) {
      editor->moveCaretToEnd();
      editor->setHighlightedRegion({0, editor->getTotalNumChars()});
      editor->setCaretVisible(true);
    }
  }
  beganWithClick = false;
}

void TextfieldComponent::textEditorTextChanged(juce::TextEditor &) {
  if (!editor) return;
  // The entry must be opened before the box hears of the first change, and once per edit; endEdit
  // closes it with jpatchercontroller_entertext.
  if (!textChanged) {
    t_object *patcher = box.getSurface().getPatcher();
    if (undoableEdit)
      if (auto *c = (t_jpatchercontroller *)jpatcher_get_controller(patcher))
        jpatchercontroller_beginentertext(c, box.getObject());
    textChanged = true;
  }
  inserted() = editor->getLastInserted();
  t_symbol *s = gensym("textfield_inserted");
  // The symbol carries the inserted text, at most 63 bytes and a terminator, for the length of the
  // notification. Readers must take it as characters, not as an object, and copy what they keep,
  // as the buffer is reused.
  static char buffer[64];
  juce::CharPointer_UTF8::CharType *end = buffer;
  inserted().copyToUTF8(end, sizeof buffer);
  s->s_thing = (t_object *)buffer;
  box.textfieldComponentNotifyTextChanged(editor->getText().toRawUTF8());
  s->s_thing = nullptr;
  if (autocompletion) autocompletion->notifyTextChanged();
}

void TextfieldComponent::textEditorTextCut(juce::TextEditor &) {
  box.textfieldComponentNotifyTextChangedFromMenuCommand();
}
void TextfieldComponent::textEditorTextPasted(juce::TextEditor &) {
  box.textfieldComponentNotifyTextChangedFromMenuCommand();
}
void TextfieldComponent::textEditorTextUndone(juce::TextEditor &) {
  box.textfieldComponentNotifyTextChangedFromMenuCommand();
}
void TextfieldComponent::textEditorTextRedone(juce::TextEditor &) {
  box.textfieldComponentNotifyTextChangedFromMenuCommand();
}

// ---- Autocompletion -----------------------------------------------------------------

void TextfieldComponent::createAutoCompletion() {
  if (autocompletion || !editor) return;
  if (t_object *provider = jbox_get_autocompletion(box.getObject()))
    autocompletion = std::make_unique<AutoCompletionComponent>(editor.get(), provider);
}

bool TextfieldComponent::passToVisibleList(const juce::KeyPress &key) {
  // False hands the key back to the editor; with the list showing, the list takes it whole.
  if (!autocompletion || !autocompletion->listBoxVisible()) return false;
  autocompletion->notifyKeyPressed(key);
  return true;
}

bool TextfieldComponent::handleSpaceBar() {
  return autocompletion && autocompletion->isOnDesktop() && autocompletion->handleSpaceBar();
}

bool TextfieldComponent::handleReturnKey() {
  if (!autocompletion || !editor || editor->getReturnKeyStartsNewLine()) return false;
  box.endEdit();
  return true;
}

void TextfieldComponent::editorKeyPressed(const juce::KeyPress &key) {
  if (autocompletion) autocompletion->notifyKeyPressed(key);
}

void TextfieldComponent::editorMouseDown() {
  if (autocompletion) autocompletion->notifyMouseDown();
}

void TextfieldComponent::textEditorReturnKeyPressed(juce::TextEditor &) { box.endEdit(); }

}  // namespace qor_view
