#include "toolwindows/findcomponent.h"

FindComponent::FindComponent(bool withSelectAll) {
  setSize(1000, kHeight);
  addAndMakeVisible(field);
  addChildComponent(selectAll);
  selectAll.setVisible(withSelectAll);
  for (juce::Label &l : results) addAndMakeVisible(l);
}

FindBarComponent *FindComponent::make() { return new FindComponent(true); }

void FindComponent::setSelectAllVisible(bool on) {
  selectAll.setVisible(on);
  resized();
}

void FindComponent::activateFind(bool on) {
  setVisible(on);
  if (!on) return;
  field.selectAll();
  if (field.isShowing()) field.grabKeyboardFocus();
}

void FindComponent::setResultText(int line, const juce::String &text) {
  if (line == 1 || line == 2) results[line - 1].setText(text, juce::dontSendNotification);
}

void FindComponent::resized() {
  juce::Rectangle<int> r = getLocalBounds().reduced(2);
  field.setBounds(r.removeFromLeft(200));
  if (selectAll.isVisible()) selectAll.setBounds(r.removeFromLeft(90));
  results[0].setBounds(r.removeFromLeft(r.getWidth() / 2));
  results[1].setBounds(r);
}

void FindComponent::paint(juce::Graphics &g) { g.fillAll(juce::Colour(232, 232, 232)); }
