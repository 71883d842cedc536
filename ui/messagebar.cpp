#include "ui/messagebar.h"

MessageBarComponent::MessageBarComponent() { setSize(1000, 0); }

void MessageBarComponent::setMessage(const juce::String &cls, const juce::String &message) {
  className = cls;
  text = message;
  setSize(getWidth(), text.isEmpty() ? 0 : kHeight);
  repaint();
}

void MessageBarComponent::paint(juce::Graphics &g) {
  g.fillAll(juce::Colour(255, 240, 200));
  g.setColour(juce::Colours::black);
  const int h = getHeight();
  g.drawText(className.isEmpty() ? text : className + ": " + text, 6, 0, getWidth() - h - 6, h,
             juce::Justification::centredLeft, true);
  g.drawText("x", getWidth() - h, 0, h, h, juce::Justification::centred, false);
}

void MessageBarComponent::mouseUp(const juce::MouseEvent &e) {
  const bool clear = e.mouseDownPosition.x >= getWidth() - getHeight() && contains(e.getPosition());
  for (int i = listeners.size(); --i >= 0;) {
    if (i >= listeners.size()) continue;
    if (clear)
      listeners[i]->messageBarClearButtonClicked(this);
    else
      listeners[i]->messageBarClicked(this);
  }
}
