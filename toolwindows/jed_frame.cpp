/*
 * Lays out the text editor window and keeps its status line current. The frame owns the editing
 * surface, the find bar and the status line, and builds or tears them down as a set. The status
 * line listens to the code editor for mouse and change events, caches the pointer and caret lines,
 * and repaints when one of them changes. The error status is not cached: it is asked of the jed
 * object whenever it is drawn or hit-tested. The status line holds a reference to the editor, so
 * its listeners must be detached before the editor goes.
 */
#include "toolwindows/jed_frame.h"

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate_string.h"
#include "toolwindows/jed_private.h"

namespace {

juce::Font statusFont() { return juce::Font("Arial", 12.5f, juce::Font::bold); }

}  // namespace

// The caret line is read at once, so that the first change message is compared with a real line
// and not with -1.
JedLineComponent::JedLineComponent(t_jed *j, JedTextEditor &e) : jed(j), editor(e) { readCaretLine(); }

void JedLineComponent::readCaretLine() { caretLine = editor.getEditor().getCaretPos().getLineNumber(); }

int JedLineComponent::getCaretPosition() const { return editor.getEditor().getCaretPos().getPosition(); }

// The object writes a string pointer through &status. When there is no object, or the pointer
// stays null, the result is an empty string, which callers take as no error.
juce::String JedLineComponent::getErrorStatus() const {
  char *status = nullptr;
  if (jed) object_method(jed, gensym("geterrorstatus"), &status);
  return status ? juce::String::fromUTF8(status) : juce::String();
}

// The 15 pixels are a margin. A status needing more than half the width gets all of it: in a width
// of 400, a text of 180 gives 195, but one of 190 gives 205 and so 400.
int JedLineComponent::errorStatusWidth(const juce::String &status) const {
  const int w = statusFont().getStringWidth(status) + 15;
  return w > getWidth() / 2 ? getWidth() : w;
}

int JedLineComponent::errorStatusLine(const juce::String &status) {
  const int at = status.indexOfIgnoreCase("line");
  if (at < 0) return 0;
  const juce::String rest = status.substring(at + 5);
  if (rest.isEmpty() || !juce::CharacterFunctions::isDigit(rest[0])) return 0;
  return rest.getIntValue();
}

bool JedLineComponent::mouseOverErrorStatus(int x) const {
  const juce::String status = getErrorStatus();
  // Uses the same width as paint(), so the area that reacts to the mouse matches the one set aside
  // for the text. A status without "line" does not react.
  return status.containsIgnoreCase("line") && x > getWidth() - errorStatusWidth(status);
}

void JedLineComponent::selectErrorStatusLine() {
  if (const int line = errorStatusLine(getErrorStatus())) jed_selectline(jed, line);
}

void JedLineComponent::mouseMove(const juce::MouseEvent &e) {
  // Events arrive here both from this component and, through the listener set up by the frame,
  // from the code editor. The latter carry another component's coordinates and must be converted
  // before the line lookup.
  if (fromEditor(e)) {
    const juce::Point<int> p = e.getEventRelativeTo(&editor.getEditor()).getPosition();
    const int line = editor.getEditor().getPositionAt(p.x, p.y).getLineNumber();
    if (line != mouseLine) {
      mouseLine = line;
      repaint();
    }
    return;
  }
  const bool over = mouseOverErrorStatus(e.x);
  setMouseCursor(over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
  if (over != overError) {
    overError = over;
    repaint();
  }
}

void JedLineComponent::mouseExit(const juce::MouseEvent &) {
  // repaint() only marks the area for later painting, so the fields may be reset after it.
  if (overError || mouseLine != -1) repaint();
  overError = false;
  mouseLine = -1;
}

void JedLineComponent::mouseUp(const juce::MouseEvent &e) {
  if (fromEditor(e)) {
    // A click in the editor may have moved the caret. The callback ignores its argument, so null
    // will do.
    changeListenerCallback(nullptr);
    return;
  }
  if (mouseOverErrorStatus(e.x)) selectErrorStatusLine();
}

void JedLineComponent::changeListenerCallback(juce::ChangeBroadcaster *) {
  const int before = caretLine;
  readCaretLine();
  if (caretLine != before) repaint();
}

void JedLineComponent::paint(juce::Graphics &g) {
  g.fillAll(juce::Colour(210, 210, 210));
  g.setColour(juce::Colour(83, 83, 83));
  g.drawLine(0.0f, 0.0f, (float)getWidth(), 0.0f);
  const juce::Font font = statusFont();
  g.setFont(font);
  juce::String text;
  // Both lines are counted from 0 and shown from 1; -1 means unknown and leaves the part out.
  if (mouseLine >= 0) text << String_tr("Cursor Line") << ": " << (mouseLine + 1) << "   ";
  if (caretLine >= 0) text << String_tr("Insertion Point Line") << ": " << (caretLine + 1);
  g.setColour(juce::Colours::black);
  g.drawText(text, 10, 0, font.getStringWidth(text) + 5, getHeight(), juce::Justification::centredLeft, false);
  const juce::String status = getErrorStatus();
  if (status.isEmpty()) return;
  const int w = errorStatusWidth(status);
  g.setFont(overError ? font.withStyle(juce::Font::bold | juce::Font::underlined) : font);
  g.drawText(status, getWidth() - w, 0, w - 15, getHeight(), juce::Justification::centredRight, false);
}

JedFrameComponent::JedFrameComponent(t_jed *j) : jed(j) { makeEditorComponents(); }

JedFrameComponent::~JedFrameComponent() { deleteEditorComponents(); }

void JedFrameComponent::makeEditorComponents() {
  // The surface comes first because the status line takes a reference to it.
  textEditor = std::make_unique<JedTextEditor>((t_object *)jed);
  addAndMakeVisible(textEditor->getAnnotationComponent());
  findBar = std::make_unique<FindComponent>(false);
  findBar->setFindMaster((t_object *)jed);
  addChildComponent(*findBar);
  lineComponent = std::make_unique<JedLineComponent>(jed, *textEditor);
  addAndMakeVisible(*lineComponent);
  // The true asks for events from the editor's nested child components as well.
  textEditor->getEditor().addMouseListener(lineComponent.get(), true);
  textEditor->getEditor().addChangeListener(lineComponent.get());
  resized();
}

void JedFrameComponent::deleteEditorComponents() {
  if (textEditor) {
    // Listeners are detached while both sides still exist. The pointers are null afterwards, so a
    // second call, such as the one from the destructor, finds nothing left to undo.
    textEditor->getEditor().removeAllChangeListeners();
    if (lineComponent) textEditor->getEditor().removeMouseListener(lineComponent.get());
  }
  removeAllChildren();
  textEditor.reset();
  findBar.reset();
  lineComponent.reset();
}

void JedFrameComponent::resized() {
  // The find bar's visibility is read here, so showing or hiding it takes effect on the layout at
  // the next call. With a height of 400 and the bar shown, the surface gets 400 - 20 - 26 = 354
  // pixels from y = 26.
  const int top = findBar && findBar->isVisible() ? kFindBarHeight : 0;
  if (findBar) findBar->setBounds(0, 0, getWidth(), top);
  if (lineComponent) lineComponent->setBounds(0, getHeight() - kStatusHeight, getWidth(), kStatusHeight);
  if (textEditor)
    textEditor->getAnnotationComponent().setBounds(0, top, getWidth(), juce::jmax(0, getHeight() - kStatusHeight - top));
}
