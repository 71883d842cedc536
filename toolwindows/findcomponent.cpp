/*
 * Builds and lays out a find bar and turns what the user does into messages for a master object.
 * The buttons and the text field report to the bar as their listener and the labels call it
 * directly; each path ends in a message looked up by name on findMaster, so nothing happens until
 * setFindMaster has supplied one. Texts come back through setters that change them without
 * notification, so an answer starts no new message. Setting a result text also runs resized, where
 * labels, field and buttons share out the width.
 */
#include "toolwindows/findcomponent.h"

#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate_string.h"

namespace {

constexpr float kFontHeight = 14.0f;

juce::Font barFont() { return juce::Font("Arial", kFontHeight, juce::Font::plain); }

}  // namespace

FindComponentTextEditor::FindComponentTextEditor() {
  setText({}, false);
  setPasswordCharacter(0);
  setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
  // The field paints its own white box: dark text, whatever the look.
  setColour(juce::TextEditor::textColourId, juce::Colours::black);
  setColour(juce::TextEditor::highlightColourId, juce::Colour(181, 213, 255));
  setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
  setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
  setColour(juce::CaretComponent::caretColourId, juce::Colours::black);
  setIndents(8, 3);
  setFont(barFont());
}

// The corner radius is 40 percent of the width or of the height, whichever is smaller, rounded:
// 200 by 22 gives min(80, 9) = 9. The box is drawn before the base class paints, whose background
// colour is transparent, so it stays visible behind the text.
void FindComponentTextEditor::paint(juce::Graphics &g) {
  const int w = getWidth(), h = getHeight();
  const float r = (float)juce::jmin(juce::roundToInt(0.4 * w), juce::roundToInt(0.4 * h));
  const juce::Rectangle<float> box(2.0f, 2.0f, (float)(w - 4), (float)(h - 4));
  g.setColour(juce::Colours::white);
  g.fillRoundedRectangle(box, r);
  g.setColour(juce::Colours::white.contrasting(1.0f).withAlpha(0.5f));
  g.drawRoundedRectangle(box, r, 1.4f);
  juce::TextEditor::paint(g);
}

FindComponentLabel::FindComponentLabel(FindComponent &o, const juce::String &name) : owner(o) {
  setName(name);
  setFont(barFont());
}

void FindComponentLabel::mouseDown(const juce::MouseEvent &) { owner.findComponentLabelClicked(this); }

// The width includes the height, so a given height has to be set first: a text 40 pixels wide at
// height 20 makes the label 40 + 20 + 6 = 66 wide. A negative h keeps the present height.
void FindComponentLabel::changeWidthToFitText(int h) {
  if (h >= 0) setSize(juce::jmax(1, getWidth()), h);
  setSize(getFont().getStringWidth(getText()) + getHeight() + 6, getHeight());
}

FindComponent::FindComponent(bool selectAllVisible)
    : selectAll(String_tr("Select All")),
      prev(String_tr("Prev")),
      next(String_tr("Next")),
      done(String_tr("Done")),
      result1(*this, String_tr("TopResults")),
      result2(*this, String_tr("SubpatcherResults")) {
  juce::Font underlined = barFont();
  underlined.setUnderline(true);
  result2.setFont(underlined);
  // selectAll is missing from this list because setSelectAllVisible adds it on demand. Its
  // listener is registered below all the same, so showing it later needs no more setup.
  for (juce::Component *c : std::initializer_list<juce::Component *>{&result1, &result2, &field, &prev, &next, &done})
    addAndMakeVisible(c);
  for (juce::Button *b : {&selectAll, &prev, &next, &done}) b->addListener(this);
  field.addListener(this);
  setSelectAllVisible(selectAllVisible);
}

FindComponent::~FindComponent() {
  field.removeListener(this);
  for (juce::Button *b : {&selectAll, &prev, &next, &done}) b->removeListener(this);
}

void FindComponent::send(const char *message) {
  if (findMaster) object_method(findMaster, gensym(message));
}

void FindComponent::setFindText(const juce::String &text) { field.setText(text, false); }
juce::String FindComponent::getFindText() const { return field.getText(); }

void FindComponent::setFindResult1Text(const juce::String &text) {
  result1.setText(text, juce::dontSendNotification);
  // The second label starts where the first one ends, so a new text here can move both.
  resized();
}

void FindComponent::setFindResult2Text(const juce::String &text) {
  result2.setText(text, juce::dontSendNotification);
  resized();
}

void FindComponent::setFindEnablement(bool enabled) {
  for (juce::Button *b : {&selectAll, &next, &prev}) b->setEnabled(enabled);
}

void FindComponent::activateFind(bool show) {
  setVisible(show);
  if (!show) return;
  // The bar must already be visible, since a hidden component cannot take the keyboard focus. With
  // the whole text selected, the next typed character replaces the old search.
  field.setHighlightedRegion({0, field.getTotalNumChars()});
  field.grabKeyboardFocus();
}

// selectAllShown keeps repeated calls from adding or removing the button twice. No layout follows,
// as resized reserves the button's room in both states.
void FindComponent::setSelectAllVisible(bool visible) {
  if (visible && !selectAllShown) addAndMakeVisible(selectAll);
  if (!visible && selectAllShown) removeChildComponent(&selectAll);
  selectAllShown = visible;
}

void FindComponent::findComponentLabelClicked(FindComponentLabel *label) {
  if (!findMaster) return;
  // The master receives the label's bottom left corner in screen coordinates: a label at (300,
  // 200) that is 22 high sends (300, 222).
  const juce::Rectangle<int> screen = label->getScreenBounds();
  const double x = screen.getX(), y = screen.getY() + label->getHeight();
  t_symbol *message = gensym(label == &result1 ? "findresults1clicked" : "findresults2clicked");
  // A direct call with two doubles.
  if (method m = object_getmethod(findMaster, message)) dispatch_call<void>(m, findMaster, x, y);
}

void FindComponent::handleDoneClicked() { send("finddoneclicked"); }

// A third of the space, held between 100 and 250: 600 gives 200, 240 gives 100 and 900 gives 250.
// Negative space gives 100 too.
int FindComponent::searchFieldWidth(int available) { return juce::jlimit(100, 250, available / 3); }

void FindComponent::resized() {
  const int w = getWidth(), h = getHeight();
  int buttons = 0;
  for (juce::TextButton *b : {&selectAll, &next, &prev, &done}) {
    b->changeWidthToFitText(h - 6);
    buttons += b->getWidth();
  }
  field.setSize(searchFieldWidth(w - 32 - buttons), h - 4);
  result1.changeWidthToFitText(h - 4);
  result2.changeWidthToFitText(h - 4);
  // The row is filled from the right edge, with 4 pixels before each item. With a width of 800 and
  // four buttons of 60, the field is (800 - 32 - 240) / 3 = 176 wide, and the left edges are 736,
  // 556, 492, 428 and 364.
  int x = w;
  const struct {
    juce::Component *c;
    int y;
  } row[] = {{&done, 3}, {&field, 2}, {&next, 3}, {&prev, 3}, {&selectAll, 3}};
  for (const auto &item : row) {
    x -= 4 + item.c->getWidth();
    item.c->setTopLeftPosition(x, item.y);
  }
  result1.setTopLeftPosition(4, 2);
  // This uses the first label's full width, before the loop below cuts either label. If the first
  // one fills the space, the second is left with width 0.
  result2.setTopLeftPosition(result1.getWidth() + 4, 2);
  // The labels end before the leftmost button (x), shown or not.
  for (FindComponentLabel *label : {&result1, &result2})
    label->setSize(juce::jlimit(0, label->getWidth(), x - 4 - label->getX()), label->getHeight());
}

void FindComponent::paint(juce::Graphics &g) {
  const float h = (float)getHeight();
  g.setGradientFill(juce::ColourGradient(juce::Colour(213, 220, 231), 0.0f, 0.0f, juce::Colour(190, 200, 218), 0.0f,
                                         h, false));
  g.fillAll();
  g.setColour(juce::Colour(182, 186, 192));
  g.drawHorizontalLine(getHeight() - 1, 0.0f, (float)getWidth());
}

void FindComponent::buttonClicked(juce::Button *b) {
  if (b == &selectAll) send("findselectallclicked");
  else if (b == &next) send("findnextclicked");
  else if (b == &prev) send("findprevclicked");
  else if (b == &done) handleDoneClicked();
}

void FindComponent::textEditorTextChanged(juce::TextEditor &) { send("findtextchanged"); }
void FindComponent::textEditorReturnKeyPressed(juce::TextEditor &) { send("findreturnkeypressed"); }
void FindComponent::textEditorEscapeKeyPressed(juce::TextEditor &) { handleDoneClicked(); }
