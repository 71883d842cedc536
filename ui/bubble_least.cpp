// Least bubbles: body, text and circle painting, placement and fades; not yet
// the frame's arrow or placement that avoids the screen edges.
#include "ui/bubble.h"

namespace qor_ui {

// The width is that of the text at 12 points but never below minimumWidth. The height is rounded
// up so that a fractional line height does not cut the glyphs: 13.2 would give 14.
void MyBubbleComponent::getContentSize(int &w, int &h) {
  juce::Font f(12.0f);
  w = juce::jmax(minimumWidth, f.getStringWidth(text));
  h = (int)std::ceil(f.getHeight());
}

void MyBubbleComponent::paint(juce::Graphics &g) {
  g.setColour(juce::Colour(0xe0202020));
  g.fillRoundedRectangle(getLocalBounds().toFloat(), round);
  g.setColour(juce::Colours::white);
  g.setFont(12.0f);
  g.drawText(text, margins[0], margins[1], getWidth() - margins[0] - margins[2], getHeight() - 2 * margins[1],
             juce::Justification::centredLeft);
  paintExtraContent(g);
}

void MyBubbleMessageComponent::setUseCircle(bool on, int measure, float circle, bool outlet, bool hot) {
  useCircle = on, circleMeasure = measure, circleSize = circle, circleOutlet = outlet, circleHot = hot;
}

void MyBubbleMessageComponent::setText(const juce::String &t) {
  text = t;
  int w = 0, h = 0;
  getContentSize(w, h);
  // The size has to follow the text before anything is placed, which is why showAt calls this
  // first.
  setSize(w + margins[0] + margins[2], h + 2 * margins[1] + margins[2]);
  repaint();
}

void MyBubbleMessageComponent::showAt(int x, int y, const juce::Rectangle<int> &target, const juce::String &t) {
  setText(t);
  // The bubble starts 4 pixels right of x or of the target's right edge, whichever is further: x
  // 100 and an edge at 140 give 144.
  const int left = juce::jmax(x, target.getRight()) + 4;
  setTopLeftPosition(left, y + 4);
  // Text, size and position are already up to date here, even when the bubble stays hidden.
  if (!showBubble) return;
  if (fadeIn > 0 && isOnDesktop()) juce::Desktop::getInstance().getAnimator().fadeIn(this, fadeIn);
  else setVisible(true);
}

void MyBubbleMessageComponent::deleteMe() {
  if (fadeOut > 0 && isShowing()) juce::Desktop::getInstance().getAnimator().fadeOut(this, fadeOut);
  // The object must come from new, and the caller's pointer is dead once this returns.
  delete this;
}

bool MyBubbleMessageComponent::canShow() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(); }

}  // namespace qor_ui
