// The completion pop-up: queries to the box's provider, the sections of the
// list, auto-fill of class names, keys and clicks that put a choice into the
// editor, and the window's placing and sizing.
#include "patcherview/autocompletion.h"

#include <cstring>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "patcherview/autocompletion_content.h"
#include "ui/hierarchicallistbox.h"

namespace qor_view {

namespace {

// Open and shows-all flags live as long as the program: a section closed in
// one pop-up stays closed in the next. The same goes for the window size.
struct SectionState {
  // Interned by section_symbol; the resulting symbol is the section's identity towards the list
  // box.
  const char *name;
  const char *header;
  bool open;
  // Consulted in class name mode only; the other modes show their sections in full.
  bool showsAll;
};
// Must stay in the order of the enum below, whose values index this array.
SectionState s_sections[] = {
    {"text_completion", "Text Completion", true, true},
    {"name_matches", "Name Matches", true, false},
    {"descriptions_tags", "Descriptions and Tags", true, false},
    {"arguments", "Arguments", true, true},
    {"attributes", "Attributes", true, true},
};
// The first three are the sections of class name mode, the last two those of the argument and
// attribute modes; getSectionAtIndex relies on both runs being contiguous.
enum { kTextCompletion, kNameMatches, kDescriptionsTags, kArguments, kAttributes, kSectionCount };
// Both zero means that no size has been remembered yet, and sizeWindow then works out a first one.
int s_windowWidth = 0, s_windowHeight = 0;

t_symbol *section_symbol(int i) { return gensym(s_sections[i].name); }

// Pointers can be compared because gensym gives the same symbol for the same name. Null and
// foreign pointers answer -1.
int section_index(void *section) {
  for (int i = 0; i < kSectionCount; ++i)
    if (section == section_symbol(i)) return i;
  return -1;
}

SectionState *state_of(void *section) {
  const int i = section_index(section);
  return i < 0 ? nullptr : &s_sections[i];
}

// Without a blank, find gives npos and substr returns the whole text. A leading blank would give
// an empty word, which is why tryToComplete strips those first.
std::string first_word(const std::string &text) { return text.substr(0, text.find(' ')); }

juce::String utf8(const char *s) { return juce::String::fromUTF8(s ? s : ""); }

// The character index of a byte offset into a UTF-8 text.
int chars_before(const char *text, t_qor_int bytes) {
  const t_qor_int length = (t_qor_int)strlen(text);
  // For "é1" the byte offset 2 gives character 1, since "é" takes two bytes. The clamp keeps an
  // offset outside the text from reading past it.
  return juce::String::fromUTF8(text, (int)juce::jlimit<t_qor_int>(0, length, bytes)).length();
}

// Frees the four texts of each record and then the array; the name is a symbol and is not owned by
// the record.
void free_arguments(t_jnewobj_arginfo *a, t_qor_int count) {
  for (t_qor_int i = 0; a && i < count; ++i) {
    sysmem_freeptr(a[i].fullname);
    sysmem_freeptr(a[i].type);
    sysmem_freeptr(a[i].digest);
    sysmem_freeptr(a[i].description);
  }
  sysmem_freeptr(a);
}

void free_attributes(t_jnewobj_attrinfo *a, t_qor_int count) {
  for (t_qor_int i = 0; a && i < count; ++i) {
    sysmem_freeptr(a[i].type);
    sysmem_freeptr(a[i].description);
    sysmem_freeptr(a[i].digest);
  }
  sysmem_freeptr(a);
}

}  // namespace

// Frees the arrays but not the symbols they point to, and resets the fields so that a second call
// frees nothing twice.
void ACQuery::clear() {
  sysmem_freeptr(names);
  sysmem_freeptr(kinds);
  names = kinds = nullptr;
  count = 0;
}

AutoCompletionComponent::AutoCompletionComponent(juce::TextEditor *e, t_object *p)
    : juce::ResizableWindow({}, false), juce::ComponentMovementWatcher(e), editor(e), provider(p) {
  setOpaque(true);
  setResizeLimits(250, 150, 5000, 5000);
  // The pop-up stays out of the focus order, so typing goes on in the editor while it is open.
  setWantsKeyboardFocus(false);
  setMouseClickGrabsKeyboardFocus(false);
  setBroughtToFrontOnMouseClick(false);
  addMouseListener(this, true);
  setResizable(true, true);
  setBackgroundColour(juce::Colours::white);
  editor->addListener(this);
  editorWindow = editor->getTopLevelComponent();
  // The window is watched as well as the editor, because moving it leaves the editor's place
  // inside it unchanged.
  if (editorWindow) editorWindow->addComponentListener(this);
}

AutoCompletionComponent::~AutoCompletionComponent() {
  if (editorWindow) editorWindow->removeComponentListener(this);
  // The list box uses this object as its model, so it is deleted while the object is still whole.
  hideList();
  editor->removeListener(this);
  freeClassInformation();
  textCompletion.clear();
  nameMatches.clear();
  descriptionsTags.clear();
}

int AutoCompletionComponent::getDesktopWindowStyleFlags() const {
  return juce::ResizableWindow::getDesktopWindowStyleFlags() | juce::ComponentPeer::windowIsTemporary |
         juce::ComponentPeer::windowIgnoresKeyPresses;
}

// ---- Refreshing ---------------------------------------------------------------------

void AutoCompletionComponent::tryToComplete(bool fill) {
  const juce::String typed = editor->getText();
  const std::string whole = typed.toStdString();
  // With nothing typed there is nothing to ask the provider, and the mode stays as it was.
  if (whole.empty()) return hideList();
  const long previous = mode;
  const char *start = nullptr;
  // The answer becomes the mode, and start may come back pointing into the text passed in, so
  // whole has to outlive its use below.
  if (provider)
    mode = (long)(t_qor_int)(intptr_t)object_method(provider, gensym("tokenmode"), (void *)whole.c_str(),
                                                    (void *)(intptr_t)caretInBytes(), &start);
  // start is used when it lies within whole's buffer, its end included; otherwise the whole text
  // is taken.
  std::string text = start && start >= whole.c_str() && start <= whole.c_str() + whole.size() ? start : whole;
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? std::string() : text.substr(first);
  // The sections differ between modes, so a selected row and its description would no longer match
  // the list.
  if (mode != previous && listBox) {
    listBox->deselectAllRows();
    setDescriptionText({});
  }
  if (text.empty()) return hideList();
  if (mode == attributesMode) return completeAttributes(text, previous);
  if (mode == argumentsMode) return completeArguments(text, previous);
  completeNames(text);
  if (fill) autoFill();
}

void AutoCompletionComponent::completeNames(const std::string &text) {
  const std::string word = first_word(text);
  ACQuery found[3];
  // The kinds 0, 1 and 2 follow the order of the stored queries below, and each query is made with
  // the first word alone.
  for (int kind = 0; kind < 3; ++kind)
    if (provider)
      object_method(provider, gensym("autocompletion_query"), gensym(word.c_str()), (void *)(intptr_t)kind,
                    &found[kind].count, &found[kind].names, &found[kind].kinds);
  // An empty result may still come with arrays, so these are cleared too. The stored queries are
  // left untouched.
  if (!found[0].count && !found[1].count && !found[2].count) {
    for (ACQuery &q : found) q.clear();
    return hideList();
  }
  ACQuery *stored[3] = {&textCompletion, &nameMatches, &descriptionsTags};
  for (int i = 0; i < 3; ++i) {
    // The old arrays are freed first, then the copy takes over the new ones; found must not be
    // cleared afterwards.
    stored[i]->clear();
    *stored[i] = found[i];
  }
  // Keeps what was typed, not just the word looked up, so that topWasSelected can put it back
  // after a choice.
  topText = juce::String::fromUTF8(text.c_str());
  showList();
  listBox->scrollToSectionHeader(section_symbol(kTextCompletion));
}

void AutoCompletionComponent::completeAttributes(const std::string &text, long previous) {
  fetchClassInformation(first_word(text));
  // The last "@" counts: "foo @ba 3" gives the filter "ba". Without one the filter is empty and
  // matches each attribute that has a name.
  const size_t at = text.rfind('@');
  const std::string filter = at == std::string::npos ? std::string() : first_word(text.substr(at + 1));
  attributeFilter = utf8(filter.c_str());
  markedAttributeCount = 0;
  for (t_qor_int i = 0; i < attributeCount; ++i) {
    t_jnewobj_attrinfo &a = attributes[i];
    a.mark = a.name && utf8(a.name->s_name).startsWithIgnoreCase(attributeFilter);
    if (a.mark) markedAttributeCount++;
  }
  if (!hasInformation) return hideList();
  showList();
  // The sections are opened and closed on entering the mode only, so a section the user toggles
  // stays that way while typing goes on.
  if (previous != attributesMode && listBox) {
    listBox->setHeaderOpen(section_symbol(kArguments), false);
    listBox->setHeaderOpen(section_symbol(kAttributes), true);
  }
}

void AutoCompletionComponent::completeArguments(const std::string &text, long previous) {
  fetchClassInformation(first_word(text));
  attributeFilter.clear();
  // No filter applies to arguments, so the attribute section lists the attributes in full.
  for (t_qor_int i = 0; i < attributeCount; ++i) attributes[i].mark = 1;
  markedAttributeCount = attributeCount;
  if (!hasInformation) return hideList();
  showList();
  if (previous != argumentsMode && listBox) {
    listBox->setHeaderOpen(section_symbol(kArguments), true);
    listBox->setHeaderOpen(section_symbol(kAttributes), false);
  }
}

// The class is asked for again only when the name differs from the last one. Without a provider
// the counts stay 0 and hasInformation becomes false.
void AutoCompletionComponent::fetchClassInformation(const std::string &name) {
  if (name == informationName) return;
  freeClassInformation();
  if (provider) {
    object_method(provider, gensym("getargumentinfo"), gensym(name.c_str()), &argumentCount, &arguments);
    object_method(provider, gensym("getattributeinfo"), gensym(name.c_str()), &attributeCount, &attributes);
  }
  informationName = name;
  hasInformation = argumentCount > 0 || attributeCount > 0;
}

// The counts are reset with the pointers, since the row functions use them as bounds. The name is
// left to the caller.
void AutoCompletionComponent::freeClassInformation() {
  free_arguments(arguments, argumentCount);
  free_attributes(attributes, attributeCount);
  arguments = nullptr;
  attributes = nullptr;
  argumentCount = attributeCount = markedAttributeCount = 0;
}

// Typing "pri" with "print" as the first match puts "print" in the editor and highlights
// characters 3 to 5, so the next key typed replaces the added part.
void AutoCompletionComponent::autoFill() {
  if (mode != classNameMode || !listBox || textCompletion.count <= 0) return;
  // The class name being typed: the first word.
  const juce::String word = topText.upToFirstOccurrenceOf(" ", false, false);
  // The first completion is the default, but an exact match wins: if the word is itself a class
  // name, it is no longer than the typed word and nothing is added.
  t_symbol *best = textCompletion.names[0];
  for (t_qor_int i = 0; i < textCompletion.count; ++i)
    if (utf8(textCompletion.names[i]->s_name) == word) best = textCompletion.names[i];
  const juce::String name = utf8(best->s_name);
  if (name.length() <= word.length()) return;
  const juce::String before = editor->getText();
  const int caret = editor->getCaretPosition();
  autocomplete(name, false);
  // The provider may decline the replacement or change nothing; highlighting then would select
  // text the user typed.
  if (editor->getText() == before) return;
  editor->setHighlightedRegion({caret, caret + name.length() - word.length()});
  autoFilled = true;
}

// Accepts an automatic fill by moving the caret to the end of the highlight, where a typed blank
// follows the name instead of replacing its added part.
bool AutoCompletionComponent::handleSpaceBar() {
  if (autoFilled && !editor->getHighlightedRegion().isEmpty())
    editor->setCaretPosition(editor->getHighlightedRegion().getEnd());
  autoFilled = false;
  return false;
}

// ---- Choosing -----------------------------------------------------------------------

size_t AutoCompletionComponent::caretInBytes() const {
  // The provider counts in UTF-8 bytes and the editor in characters: a caret after a single "é" is
  // 1 here and 2 there.
  return editor->getText().substring(0, editor->getCaretPosition()).getNumBytesAsUTF8();
}

// In class name mode the provider builds the new text and says which part to highlight. In the
// other modes the token from the last "@" is replaced here, and select has no effect.
void AutoCompletionComponent::autocomplete(const juce::String &choice, bool select) {
  const juce::String text = editor->getText();
  if (mode == classNameMode) {
    char *replaced = nullptr;
    t_qor_int start = 0, end = 0;
    if (provider)
      object_method(provider, gensym("replacenametext"), gensym(choice.toRawUTF8()), (void *)text.toRawUTF8(),
                    (void *)(intptr_t)caretInBytes(), &replaced, &start, &end);
    if (!replaced) return;
    // The text and both offsets are read before the buffer is freed. The larger of start and end
    // is used, so the range cannot run backwards.
    const juce::String now = utf8(replaced);
    // The provider answers byte offsets into its text.
    const int first = chars_before(replaced, start), last = chars_before(replaced, std::max(start, end));
    sysmem_freeptr(replaced);
    if (now != text) {
      // Makes textEditorTextChanged skip this change; a new query there would deselect the chosen
      // row.
      setByCompletion = true;
      editor->setText(now, true);
    }
    if (select) editor->setHighlightedRegion({first, last});
    return;
  }
  // For "foo @ba 3" and the choice "@bar", at is 4 and blank is 7, so the text becomes "foo @bar
  // 3" with the caret at 8. Without an "@" the choice is appended to the text.
  const int at = text.lastIndexOfChar('@');
  const juce::String head = at < 0 ? text : text.substring(0, at);
  const int blank = at < 0 ? -1 : text.indexOfChar(at, ' ');
  const juce::String rest = blank < 0 ? juce::String() : text.substring(blank);
  const juce::String now = head + choice + rest;
  // The same text sends no change notice that would clear the flag.
  if (now != text) {
    setByCompletion = true;
    editor->setText(now, true);
  }
  editor->setCaretPosition(at < 0 ? editor->getTotalNumChars() : head.length() + choice.length());
}

// Null tells callers that the section is filled from the class information and not from a query.
const ACQuery *AutoCompletionComponent::queryFor(void *section) const {
  switch (section_index(section)) {
    case kTextCompletion: return &textCompletion;
    case kNameMatches: return &nameMatches;
    case kDescriptionsTags: return &descriptionsTags;
    default: return nullptr;
  }
}

// Rows number the marked attributes only: with the marks 1, 0, 1, 1, row 1 is the attribute at
// index 2. A row past the last marked one gives null.
const t_jnewobj_attrinfo *AutoCompletionComponent::markedAttribute(int row) const {
  for (t_qor_int i = 0; i < attributeCount; ++i)
    if (attributes[i].mark && row-- == 0) return &attributes[i];
  return nullptr;
}

void AutoCompletionComponent::showDescriptionOf(void *section, int row) {
  if (const ACQuery *q = queryFor(section)) {
    if (row >= q->count || !provider) return;
    char *text = nullptr;
    // The provider hands over a text that is freed here. When it gives none, the previous
    // description stays in place.
    object_method(provider, gensym("getdescription"), q->names[row], q->kinds[row], &text);
    if (text) setDescriptionText(utf8(text));
    sysmem_freeptr(text);
  } else if (section_index(section) == kAttributes) {
    if (const t_jnewobj_attrinfo *a = markedAttribute(row)) setDescriptionText(utf8(a->description));
  } else if (section_index(section) == kArguments && row < argumentCount) {
    setDescriptionText(utf8(arguments[row].description));
  }
}

// A row of the arguments section puts nothing in the editor and just shows its description.
void AutoCompletionComponent::completeWithRow(void *section, int row) {
  if (const ACQuery *q = queryFor(section)) {
    if (row < q->count) autocomplete(utf8(q->names[row]->s_name), true);
  } else if (section_index(section) == kAttributes) {
    if (const t_jnewobj_attrinfo *a = markedAttribute(row)) autocomplete("@" + utf8(a->name->s_name), true);
  }
  showDescriptionOf(section, row);
}

void AutoCompletionComponent::completeWithSelectedRow() {
  if (!listBox) return;
  void *section = nullptr;
  int row = -1;
  bool header = false;
  // The list box counts headers and items together, so its row is translated first; a header
  // inserts nothing.
  listBox->rowToSectionAndRow(listBox->getSelectedRow(), section, row, header);
  if (section && !header) completeWithRow(section, row);
}

// Up and shift-tab step back, down and tab step forward, and each step puts the newly selected row
// into the editor at once.
void AutoCompletionComponent::notifyKeyPressed(const juce::KeyPress &key) {
  const int code = key.getKeyCode();
  if (code == juce::KeyPress::escapeKey) return hideList();
  if (code == juce::KeyPress::backspaceKey) {
    // Remembered until the text change that follows, which then completes without filling in;
    // otherwise the deleted letters would come straight back.
    backspacePressed = true;
    return;
  }
  if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::tabKey) {
    if (!listBox) return;
    if (code == juce::KeyPress::upKey || key.getModifiers().isShiftDown())
      listBox->selectPrevious();
    else
      listBox->selectNext();
    return completeWithSelectedRow();
  }
  if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) return;
  // Completes without filling in, which is left to textEditorTextChanged.
  if (key.getTextCharacter() != 0 && !key.getModifiers().isCommandDown()) tryToComplete(false);
}

void AutoCompletionComponent::textEditorTextChanged(juce::TextEditor &) {
  // The highlight is the mark of a pending fill; once it is gone, a blank has nothing left to
  // accept.
  if (autoFilled && editor->getHighlightedRegion().isEmpty()) autoFilled = false;
  if (setByCompletion) {
    setByCompletion = false;
    return;
  }
  // The text was changed by something other than a completion, so the selected row no longer
  // describes what is in the editor.
  if (listBox) listBox->deselectAllRows();
  setDescriptionText({});
  tryToComplete(!backspacePressed);
  backspacePressed = false;
}

// The windowing system hands the keyboard focus to any window clicked: a
// click on the pop-up gives it back to the editor, caret and selection kept.
void AutoCompletionComponent::textEditorFocusLost(juce::TextEditor &) {
  // Focus lost to anything but the pop-up closes it; the mouse position tells the two cases apart.
  if (!isOnDesktop() || !getScreenBounds().contains(juce::Desktop::getMousePosition())) return hideList();
  // The callback runs after the focus change is over, and the editor may have been deleted by
  // then.
  juce::Component::SafePointer<juce::TextEditor> e(editor);
  juce::MessageManager::callAsync([e] {
    if (!e) return;
    // Read before the focus is taken back, since gaining it can alter the selection.
    const juce::Range<int> region = e->getHighlightedRegion();
    const int caret = e->getCaretPosition();
    e->grabKeyboardFocus();
    if (region.isEmpty())
      e->setCaretPosition(caret);
    else
      e->setHighlightedRegion(region);
  });
}

// One click fills in the row and leaves the pop-up open; a double click also ends the edit.
void AutoCompletionComponent::sectionItemClicked(void *section, int row, const juce::MouseEvent &) {
  completeWithRow(section, row);
}

void AutoCompletionComponent::sectionItemDoubleClicked(void *section, int row, const juce::MouseEvent &) {
  const ACQuery *q = queryFor(section);
  if (mode != classNameMode || !q || row >= q->count) return;
  autocomplete(utf8(q->names[row]->s_name), true);
  // The list box is in its own click: hide it and end the edit after it.
  juce::Component::SafePointer<AutoCompletionComponent> self(this);
  juce::MessageManager::callAsync([self] {
    if (!self) return;
    self->hideList();
    // Has to stay the last step: ending the edit may delete the editor and this component with it.
    self->editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
  });
}

void AutoCompletionComponent::topWasSelected() {
  if (mode == classNameMode) autocomplete(topText, true);
}

// ---- Sections -----------------------------------------------------------------------

int AutoCompletionComponent::getNumSections() { return mode == classNameMode ? 3 : 2; }

void *AutoCompletionComponent::getSectionAtIndex(int index) {
  if (index < 0 || index >= getNumSections()) return nullptr;
  // In class name mode the index is the section itself; otherwise 0 gives kArguments and 1 gives
  // kAttributes.
  return section_symbol(mode == classNameMode ? index : kArguments + index);
}

bool AutoCompletionComponent::isSectionOpen(void *section) {
  const SectionState *s = state_of(section);
  return s && s->open;
}

void AutoCompletionComponent::sectionSetOpen(void *section, bool open) {
  if (SectionState *s = state_of(section)) s->open = open;
}

bool AutoCompletionComponent::sectionShowsAll(void *section) {
  const SectionState *s = state_of(section);
  return mode != classNameMode || (s && s->showsAll);
}

void AutoCompletionComponent::sectionSetShowsAll(void *section, bool all) {
  if (mode != classNameMode) return;
  if (SectionState *s = state_of(section)) s->showsAll = all;
}

// The limit of 5 applies to class name sections that are not expanded; the other cases answer 0.
int AutoCompletionComponent::getSectionDefaultShowingItemCount(void *section) {
  return mode == classNameMode && !sectionShowsAll(section) ? 5 : 0;
}

int AutoCompletionComponent::getNumRowsForSection(void *section) {
  if (const ACQuery *q = queryFor(section)) return (int)q->count;
  // The attribute rows are the marked ones, which must agree with the numbering in
  // markedAttribute.
  return section_index(section) == kArguments ? (int)argumentCount : (int)markedAttributeCount;
}

juce::String AutoCompletionComponent::getSectionHeaderName(void *section) {
  const SectionState *s = state_of(section);
  if (!s) return {};
  if (mode == classNameMode) return s->header;
  juce::String name;
  if (hasInformation) name << utf8(informationName.c_str()) << " ";
  name << s->header;
  // Counts the attributes of the class without the filter, so the header can say 12 while three
  // rows are listed.
  const t_qor_int count = section_index(section) == kArguments ? argumentCount : attributeCount;
  if (count) name << " (" << (juce::int64)count << ")";
  return name;
}

void AutoCompletionComponent::getSectionItem(void *section, int row, juce::Image &icon, juce::String &text,
                                             juce::String &description) {
  icon = {};
  text.clear();
  description.clear();
  if (const ACQuery *q = queryFor(section)) {
    if (row >= q->count) return;
    text = utf8(q->names[row]->s_name);
    char *nametext = nullptr;
    t_jsurface *surface = nullptr;
    if (provider)
      object_method(provider, gensym("getnametextandicon"), q->names[row], q->kinds[row], &nametext, &surface);
    if (nametext) description = "- " + utf8(nametext);
    sysmem_freeptr(nametext);
    if (surface) icon = jgraphics_image_from_surface(surface);
    return;
  }
  if (section_index(section) == kArguments) {
    if (row >= argumentCount) return;
    const t_jnewobj_arginfo &a = arguments[row];
    text = utf8(a.name ? a.name->s_name : "");
    // A required argument of type float reads "(float, required)", an optional one "(float)".
    if (a.type) description = "(" + utf8(a.type) + (a.optional ? ")" : ", required)");
    return;
  }
  const t_jnewobj_attrinfo *a = markedAttribute(row);
  if (!a) return;
  text = "@" + utf8(a->name ? a->name->s_name : "");
  if (!a->type) return;
  // A size of 4 with type float reads "4 floats"; sizes below 2 show the type alone.
  const juce::String type = a->size >= 2 ? juce::String((juce::int64)a->size) + " " + utf8(a->type) + "s" : utf8(a->type);
  description = "(" + type + ")";
  if (a->digest && strcmp(a->digest, "TEXT_HERE") != 0) description << " - " << utf8(a->digest);
}

// ---- Window -------------------------------------------------------------------------

void AutoCompletionComponent::setDescriptionText(const juce::String &text) {
  if (content) content->setDescriptionText(text);
}

void AutoCompletionComponent::showList() {
  if (!listBox) {
    listBox = new HierarchicalListBox({}, this);
    listBox->setWantsKeyboardFocus(false);
    listBox->setMouseClickGrabsKeyboardFocus(false);
    listBox->setRowHeight(20);
    listBox->getViewport()->setScrollBarsShown(true, false);
    content = new AutoCompletionContentComp(*listBox);
    // The window owns the content component but not the list box, which hideList deletes itself.
    setContentOwned(content, false);
  }
  // The rows are reread before sizing, because a first size depends on their number.
  listBox->updateContent();
  sizeWindow();
  if (!isOnDesktop()) {
    placeWindow();
    addToDesktop(getDesktopWindowStyleFlags());
    setAlwaysOnTop(true);
    setVisible(true);
  }
  listBox->repaint();
}

void AutoCompletionComponent::hideList() {
  // The arrays stay until the next fetch or the destructor frees them; with the name cleared, even
  // the same class is asked for again.
  hasInformation = false;
  informationName.clear();
  if (listBox) {
    // The content holds a reference to the list box, so it is deleted first.
    clearContentComponent();
    content = nullptr;
    delete listBox;
    listBox = nullptr;
  }
  if (isOnDesktop()) removeFromDesktop();
  setVisible(false);
}

void AutoCompletionComponent::placeWindow() {
  const juce::Point<int> at = editor->getScreenPosition();
  // Kept so that notifyTextChanged can tell when the editor has grown or shrunk and the pop-up
  // must move.
  editorHeight = editor->getHeight();
  setTopLeftPosition(at.x, at.y + editorHeight + 4);
}

void AutoCompletionComponent::sizeWindow() {
  if (s_windowWidth == 0 && s_windowHeight == 0)
    setContentComponentSize(350, juce::jlimit(7, 10, listBox->getNumRows()) * 20 + 67);
  else
    setContentComponentSize(s_windowWidth, s_windowHeight);
  rememberSize();
}

void AutoCompletionComponent::rememberSize() {
  // An unsized content must not be stored, as zeros would read as no remembered size.
  if (!content || content->getWidth() <= 0 || content->getHeight() <= 0) return;
  s_windowWidth = content->getWidth();
  s_windowHeight = content->getHeight();
}

void AutoCompletionComponent::notifyTextChanged() {
  if (isOnDesktop() && editor->getHeight() != editorHeight) placeWindow();
}

// The watcher reports the editor's place relative to its top-level window, so this covers moves
// inside the window; the overload below covers the window itself.
void AutoCompletionComponent::componentMovedOrResized(bool wasMoved, bool) {
  if (wasMoved) hideList();
}

void AutoCompletionComponent::componentMovedOrResized(juce::Component &moved, bool wasMoved, bool wasResized) {
  if (&moved == editorWindow.getComponent() && wasMoved) return hideList();
  // Other changes are passed on, since the base class derives its own move notices from them.
  juce::ComponentMovementWatcher::componentMovedOrResized(moved, wasMoved, wasResized);
}

void AutoCompletionComponent::resized() {
  juce::ResizableWindow::resized();
  // Content put in before the first sizing has no size of its own yet.
  if (isOnDesktop()) rememberSize();
}

void AutoCompletionComponent::paint(juce::Graphics &g) {
  // The bottom 20 pixels get a gradient strip. In a window lower than that strip is negative, and
  // the fill above is held at height 0.
  const int strip = getHeight() - 20;
  g.setColour(juce::Colour(222, 228, 234));
  g.fillRect(0, 0, getWidth(), std::max(0, strip));
  const juce::Colour grey(202, 202, 202);
  g.setGradientFill(juce::ColourGradient(grey, 0.0f, (float)strip, grey.darker(0.3f), 0.0f, (float)getHeight(), false));
  g.fillRect(0, strip, getWidth(), 20);
}

}  // namespace qor_view
