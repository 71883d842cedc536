// The box's side of in-box text editing: starting and ending edits, text
// commands on the open editor, the box's key filter and text notices.
#include <algorithm>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jkeyboard_juce.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/textfieldcomponent.h"
#include "settings/preferences.h"

namespace qor_view {

// Connects a box that has a text field with the component that edits its text in the view. The
// text component is a child made here, and the other methods do nothing or answer false while it
// is missing. Opening an edit turns off the box's own focus handling, and closing one gives the
// focus back. Menu commands act on the open editor, while changed text travels the other way, to
// the box's object and then into the box's size. Ending an edit or sending a message can delete
// the box, so the code that continues afterwards checks for that first.
void BoxComponent::makeTextComponent() {
  t_object *tf = jbox_get_textfield(box);
  if (!tf) return;
  text = new TextfieldComponent(*this);
  text->setUndoableEdit(object_attr_getchar(tf, gensym("editwhenunlocked")) != 0);
  addAndMakeVisible(text);
  text->updateComponentBounds();
}

void BoxComponent::dropTextComponent() {
  if (!text) return;
  // The surface must let go of this box as its edit box before the text component is deleted.
  if (surface.getCurrentEditBox() == this) surface.setCurrentEditBox(nullptr);
  delete text;
  text = nullptr;
}

bool BoxComponent::isEditing() const { return text && text->isEditing(); }

void BoxComponent::notify_textmargins() {
  if (text) text->updateComponentBounds();
}

void BoxComponent::notify_editonclick() {
  if (text) text->updateMouseInterception();
}

void BoxComponent::notify_textsettings() {
  if (text) text->somethingChanged();
}

void BoxComponent::notify_textchanged() {
  if (text) text->somethingChanged();
  // The digest can depend on the text, because for object boxes the first word names the class.
  if (annotationShown) showAnnotation();
}

long BoxComponent::beginEdit(const juce::KeyPress *key) {
  if (!text) return 0;
  // A locked view opens the editor for any box with a text component; an unlocked one only if the
  // text field has editwhenunlocked set. The result is 1 when an edit was started, else 0.
  if (!surface.getLocked() && !object_attr_getchar(text->getTextfield(), gensym("editwhenunlocked"))) return 0;
  // While the editor is open the box must not take the keyboard focus itself, or a click on it
  // would pull the focus out of the editor.
  setMouseClickGrabsKeyboardFocus(false);
  setWantsKeyboardFocus(false);
  text->beginEdit(key);
  repaint();
  return 1;
}

void BoxComponent::endEdit() {
  if (!text) return;
  // Read before the editor closes, since closing it can take the focus away; the editor counts
  // because children are included.
  const bool hadFocus = hasKeyboardFocus(true);
  // Closing the editor may delete this box, so no member is touched after it until the pointer has
  // been checked.
  juce::Component::SafePointer<BoxComponent> self(this);
  notify_canhilite(surface.getLocked());
  text->endEdit();
  if (!self) return;
  // A window without the focus gives it back to its last focused component.
  if (hadFocus) grabKeyboardFocus();
  repaint();
}

void BoxComponent::endEditByKey(bool byReturn) {
  // Kept in locals because the box may be gone after endEdit, while the surface and patcher are
  // still needed.
  PatcherComponent &s = surface;
  t_object *patcher = s.getPatcher();
  if (s.getLocked()) {
    endEdit();
  } else {
    // The moniker is taken while the box still exists. After the edit it finds the box that now
    // stands in its place, which may be a different object with a new component.
    t_dictionary *moniker = jpatcher_monikerforobject(patcher, box);
    endEdit();  // may free this component with its box
    if (byReturn && moniker)
      if (t_object *found = jpatcher_objectformoniker(patcher, moniker))
        if (BoxComponent *c = s.boxComponentFromBox(found)) {
          s.boxSelection.deselectAll();
          s.lineSelection.deselectAll();
          s.boxSelection.addToSelection(c);
        }
    // The moniker belongs to this method and is freed whether or not a box was found.
    if (moniker) object_free(moniker);
  }
  // Moves the focus from some child up to the surface itself; a focus outside the surface is left
  // alone.
  if (!s.hasKeyboardFocus(false) && s.hasKeyboardFocus(true)) s.grabKeyboardFocus();
}

bool BoxComponent::canUndoTextEditing() const { return isEditing() && text->getEditor()->canUndo(); }
bool BoxComponent::canRedoTextEditing() const { return isEditing() && text->getEditor()->canRedo(); }
bool BoxComponent::canCutOrCopyTextEditing() const { return text && text->canCutOrCopy(); }
bool BoxComponent::canSelectAllTextEditing() const { return text && text->canSelectAll(); }

// The editor's own commands tell the box through the text component. Undo
// and redo go as their keys, through the box's key filter.
void BoxComponent::menu_undo() {
  if (isEditing()) text->getEditor()->keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
}

void BoxComponent::menu_redo() {
  if (isEditing()) text->getEditor()->keyPressed(juce::KeyPress('y', juce::ModifierKeys::commandModifier, 0));
}

void BoxComponent::menu_cut() {
  if (isEditing()) text->getEditor()->cut(true);
}

void BoxComponent::menu_copy() {
  if (isEditing()) text->getEditor()->copyToClipboard();
}

void BoxComponent::menu_paste() {
  if (isEditing()) text->getEditor()->pasteText();
}

void BoxComponent::menu_clear() {
  // Goes as a press of the delete key, so it takes the editor's key path like undo and redo.
  if (isEditing()) text->getEditor()->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
}

void BoxComponent::menu_selectall() {
  if (isEditing()) text->getEditor()->setHighlightedRegion({0, text->getEditor()->getTotalNumChars()});
}

void BoxComponent::setTextHighlightedRegion(int start, int length) {
  if (!isEditing()) return;
  juce::TextEditor *e = text->getEditor();
  // A negative length selects to the end. With start 3 and 10 characters the region asked for is 3
  // to 13, and the editor limits it to the text.
  if (length < 0) length = e->getTotalNumChars();
  e->setHighlightedRegion({start, std::max(start, start + length)});
}

void BoxComponent::setTextCaretPosition(int position) {
  if (isEditing()) text->getEditor()->setCaretPosition(position);
}

void BoxComponent::insertText(const char *utf8) {
  if (!isEditing()) return;
  juce::TextEditor *e = text->getEditor();
  // Replaces the whole text and leaves the caret behind it; null counts as empty text.
  e->clear();
  e->setCaretPosition(0);
  e->insertTextAtCaret(juce::String::fromUTF8(utf8 ? utf8 : ""));
  e->moveCaretToEnd();
}

void BoxComponent::showAutocompletion() {
  if (surface.getLocked() || !isEditing()) return;
  if (AutoCompletionComponent *completion = text->getAutoCompletion()) completion->tryToComplete(false);
}

bool BoxComponent::keyPressedFilter(juce::KeyPress &key) {
  method m = zgetfn(box, gensym("keyfilter"));
  // Without a filter the key passes unchanged.
  if (!m) return true;
  t_qor_int code = qor_keycode_from_juce_keycode(key.getKeyCode());
  t_qor_int modifiers = qor_modifiers_from_juce_modifier_keys(key.getModifiers(), 0);
  t_qor_int character = qor_character_from_juce_keypress(key);
  // The box gets the addresses of the three values and may rewrite them; a nonzero result lets the
  // key through. The key is rebuilt from them in either case.
  const bool pass = object_method(box, gensym("keyfilter"), surface.getView(), &code, &modifiers, &character) != nullptr;
  key = juce::KeyPress((int)juce_keycode_from_qor_keycode(code), juce_modifiers_from_qor_modifiers(modifiers),
                       (juce::juce_wchar)juce_textcharacter_from_qor_character(character));
  return pass;
}

void BoxComponent::textfieldComponentNotifyTextChanged(const char *utf8) {
  t_object *tf = text ? text->getTextfield() : nullptr;
  const bool editWhenUnlocked = tf && object_attr_getchar(tf, gensym("editwhenunlocked"));
  if (zgetfn(box, gensym("settext"))) object_method(box, gensym("settext"), (void *)utf8);
  // Only text fields editable in unlocked views resize their box, and only if they can report
  // their layout.
  if (!editWhenUnlocked || !zgetfn(tf, gensym("getlayoutinfo"))) return;
  // The box follows its text: wider up to the visible edge (at most 600) with
  // auto-fix, else within its width; as high as the text.
  t_object *view = surface.getView();
  const bool autofix = preferences_getchar("autofixwidth") && object_attr_getchar(tf, gensym("autofixwidth"));
  t_rect r{0, 0, 0, 0};
  jbox_get_rect_for_view(box, view, &r);
  double width = r.width;
  if (autofix) {
    t_rect visible{0, 0, 0, 0};
    if (zgetfn(view, gensym("getvisiblecanvasrect"))) object_method(view, gensym("getvisiblecanvasrect"), &visible);
    // With a visible area from 0 to 1000, a box at x 100 gets 600 (895 is over the limit), and one
    // at x 700 gets 295.
    width = std::min(600.0, visible.x + visible.width - r.x - 5);
  }
  double height = r.height, minwidth = 0, minheight = 0;
  t_qor_int lines = 0;
  object_method(tf, gensym("getlayoutinfo"), (void *)1, &width, &height, &lines, &minwidth, &minheight);
  // A box narrower than the minimum is widened to it, and the text is measured again because its
  // height depends on the width. For example, 40 with a minimum of 64 becomes 64.
  if (r.width < minwidth) {
    width = r.width = minwidth;
    object_method(tf, gensym("getlayoutinfo"), (void *)1, &width, &height, &lines, &minwidth, &minheight);
  }
  // The width only grows here: 120 measured against 100 gives 123, while shorter text leaves it as
  // it was. The height follows the text both ways, down to the minimum.
  if (width > r.width) r.width = width + 3;
  r.height = std::max(height, minheight);
  jbox_set_rect_for_view(box, view, &r);
}

void BoxComponent::textfieldComponentNotifyTextChangedFromMenuCommand() {
  if (zgetfn(box, gensym("textchangedfrommenu"))) object_method(box, gensym("textchangedfrommenu"));
}

void BoxComponent::textfieldComponentMouseDownOnCharacter(int index, int character, const juce::String &word) {
  juce::Component::SafePointer<BoxComponent> self(this);
  if (zgetfn(box, gensym("mousedownonchar")))
    object_method(box, gensym("mousedownonchar"), (void *)(intptr_t)index, (void *)(intptr_t)character,
                  gensym(word.toRawUTF8()));
  // The box's handler may have deleted the box or dropped its text component, so both are checked
  // again.
  if (self && text) text->editorMouseDown();
}

}  // namespace qor_view
