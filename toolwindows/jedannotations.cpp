/*
 * Draws what surrounds the code: a gutter of line numbers and, over the lines concerned,
 * annotations with a button and an expandable message. A container component owns the code editor,
 * the gutter and the annotations, and places them in that editor's line grid. The parts register
 * as listeners of the editor, so the editor must outlive those registrations. Annotation lines
 * count from 1, while the editor and its document count from 0, and the code converts between the
 * two where they meet.
 */
#include "toolwindows/jedtexteditor.h"

namespace {

int decimalDigits(int n) { return juce::String(juce::jmax(0, n)).length(); }

}  // namespace

JedLineNumberComponent::JedLineNumberComponent(JedCodeEditorComponent &e) : editor(e) { editor.addListener(this); }
JedLineNumberComponent::~JedLineNumberComponent() { editor.removeListener(this); }

int JedLineNumberComponent::determineWidth() {
  digits = juce::jmax(4, decimalDigits(editor.getFirstLineOnScreen() + editor.getNumLinesOnScreen() + 2));
  return (int)(digits * editor.getCharWidth() + 8);
}

void JedLineNumberComponent::paint(juce::Graphics &g) {
  g.fillAll(juce::Colour(241, 241, 241));
  g.setColour(juce::Colour(83, 83, 83));
  g.drawVerticalLine(getWidth(), 0.0f, (float)getHeight());
  const juce::Font font = editor.getFont();
  g.setFont(font);
  g.setColour(juce::Colour(130, 130, 130));
  const int first = editor.getFirstLineOnScreen();
  // The document's length caps the range, and the lower limit of 1 still gives a document without
  // lines its first number.
  const int last =
      juce::jmax(1, juce::jmin(first + editor.getNumLinesOnScreen() + 1, editor.getDocument().getNumLines()));
  const int charWidth = (int)editor.getCharWidth();
  // y is the text baseline, not the top of the row, hence the start at the font's ascent.
  int y = (int)font.getAscent();
  for (int k = first + 1; k <= last; ++k, y += editor.getLineHeight()) {
    const juce::String number(k);
    // Right-aligns by whole characters: with four digits reserved, 42 starts two character widths
    // in, plus the margin of 4.
    g.drawSingleLineText(number, (digits - number.length()) * charWidth + 4, y);
  }
}

JedCodeAnnotationButtonComponent::JedCodeAnnotationButtonComponent(JedCodeAnnotation &a) : annotation(a) {
  setAlwaysOnTop(true);
}

void JedCodeAnnotationButtonComponent::mouseUp(const juce::MouseEvent &) {
  // The state lives in the button, but its effect is in the line display, whose paint() draws
  // nothing while this is false. That is why the other component is repainted.
  expanded = !expanded;
  annotation.lineDisplay.repaint();
}

void JedCodeAnnotationButtonComponent::paint(juce::Graphics &g) {
  g.setColour(juce::Colour(255, 35, 35));
  g.fillEllipse(getLocalBounds().toFloat().reduced(1.0f));
  const juce::Font font = annotation.getEditor().getFont();
  g.setFont(font);
  g.setColour(juce::Colour(224, 255, 255));
  const int w = font.getStringWidth("!");
  g.drawSingleLineText("!", (getWidth() - w) / 2, (int)font.getAscent() + 1);
}

JedCodeAnnotationLineComponent::JedCodeAnnotationLineComponent(JedCodeAnnotation &a) : annotation(a) {
  setAlwaysOnTop(true);
}

void JedCodeAnnotationLineComponent::paint(juce::Graphics &g) {
  if (!annotation.button.expanded) return;
  JedCodeEditorComponent &editor = annotation.getEditor();
  const juce::String line = editor.getDocument().getLine(annotation.line - 1);
  // Tabs are expanded so that the count matches screen columns and the message starts to the right
  // of the code. With c = 7 and characters 8 pixels wide, x0 is 9 * 8 + 4 = 76.
  const int c = convertTabs(line, editor.getTabSize()).length();
  const int x0 = (int)((c + 2) * editor.getCharWidth() + 4);
  g.setColour(juce::Colour(30, 30, 30));
  g.setFont(editor.getFont());
  // A description replaces the message once it has been set, even if it is empty.
  const juce::String &text = annotation.hasDescription ? annotation.description : annotation.message;
  g.drawFittedText(text, x0, 0, getWidth() - 4 - x0, getHeight(), juce::Justification::centredRight, 1, 0.85f);
  // The shade is filled over the text drawn above, so its colours have to stay translucent for the
  // message to show through.
  juce::ColourGradient shade(juce::Colour(255, 255, 255).withAlpha((juce::uint8)204), 0.0f, 0.0f,
                             juce::Colour(46, 46, 46).withAlpha((juce::uint8)25), 0.0f, (float)getHeight(), false);
  shade.addColour(0.48, juce::Colour(193, 193, 193).withAlpha((juce::uint8)38));
  shade.addColour(0.52, juce::Colour(46, 46, 46).withAlpha((juce::uint8)25));
  g.setGradientFill(shade);
  g.fillAll();
  g.setColour(juce::Colour(229, 229, 229));
  g.drawHorizontalLine(0, 0.0f, (float)getWidth());
  g.setColour(juce::Colour(209, 209, 209));
  g.drawHorizontalLine(getHeight() - 1, 0.0f, (float)getWidth());
}

JedCodeAnnotation::JedCodeAnnotation(JedCodeAnnotationComponent &owner, AnnotationType t, const juce::String &m,
                                     int l, int c)
    : annotationComponent(owner), button(*this), lineDisplay(*this), type(t), message(m), line(l), column(c) {
  // The editor is reached through the owning component, which must therefore have built it before
  // any annotation is added.
  getEditor().addListener(this);
}

JedCodeAnnotation::~JedCodeAnnotation() { getEditor().removeListener(this); }

JedCodeEditorComponent &JedCodeAnnotation::getEditor() { return annotationComponent.getEditor(); }

void JedCodeAnnotation::setDescription(const juce::String &d) {
  description = d;
  hasDescription = true;
  lineDisplay.repaint();
}

void JedCodeAnnotation::updateComponents() {
  JedCodeEditorComponent &editor = getEditor();
  const int first = editor.getFirstLineOnScreen() + 1;
  // The range takes in one line beyond the count on screen, so a partly visible bottom line keeps
  // its annotation.
  const int last = juce::jmin(first + editor.getNumLinesOnScreen(), editor.getDocument().getNumLines());
  const bool shown = line >= first && line <= last;
  button.setVisible(shown);
  lineDisplay.setVisible(shown);
  if (!shown) return;
  const int h = editor.getLineHeight(), y = (line - first) * h;
  button.setBounds(4, y, h, h);
  // Starts where the gutter ends, so x positions in the display agree with those in the editor.
  lineDisplay.setBounds(annotationComponent.getLineNumberComponent().getWidth(), y, editor.getWidth(), h);
  button.repaint();
  lineDisplay.repaint();
}

JedCodeAnnotationComponent::JedCodeAnnotationComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser)
    : editor(document, tokeniser), lineNumbers(editor) {
  addAndMakeVisible(editor);
  addAndMakeVisible(lineNumbers);
  editor.addListener(this);
}

JedCodeAnnotationComponent::~JedCodeAnnotationComponent() {
  // Annotations go first, because each one's destructor calls back into the editor to unregister.
  clearAnnotations();
  editor.removeListener(this);
}

JedCodeAnnotation *JedCodeAnnotationComponent::addAnnotation(JedCodeAnnotation::AnnotationType type,
                                                             const juce::String &message, int line, int column) {
  annotations.push_back(std::make_unique<JedCodeAnnotation>(*this, type, message, line, column));
  // The list owns the annotation. The returned pointer survives later additions, as only the
  // owning pointers move, but it is invalid after clearAnnotations().
  JedCodeAnnotation *a = annotations.back().get();
  // Added hidden; updateComponents() then shows both parts if the line is on screen.
  addChildComponent(a->button);
  addChildComponent(a->lineDisplay);
  a->updateComponents();
  return a;
}

void JedCodeAnnotationComponent::clearAnnotations() { annotations.clear(); }

void JedCodeAnnotationComponent::updateAnnotations() {
  for (auto &a : annotations) a->updateComponents();
}

void JedCodeAnnotationComponent::resized() {
  // The gutter width must be settled first: the editor takes the rest, and the annotations read it
  // when they are placed.
  const int w = lineNumbers.determineWidth();
  lineNumbers.setBounds(0, 0, w, getHeight());
  editor.setBounds(w, 0, getWidth() - w, getHeight());
  updateAnnotations();
}

void JedCodeAnnotationComponent::codeEditorFontChanged() {
  // A new font changes the character width and so the gutter, which calls for a full layout and
  // not just a repaint.
  resized();
  repaint();
}
