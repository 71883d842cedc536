// The progress dialog.
#include "toolwindows/progressdialog.h"

#include "core/runtime/translate_string.h"

namespace qor_tool {

namespace {
// Builds a fixed-size window whose content stacks a read-only message, a progress bar and an
// optional Cancel button. Both dialog constructors go through build, which creates the content and
// shows the window at once. A click on Cancel only runs the callback; it does not close the
// window.
const juce::Colour kBackground(238, 238, 238);
}

ModelessProgressComponent::ModelessProgressComponent(bool showCancel) {
  message.setColour(juce::TextEditor::backgroundColourId, kBackground);
  message.setColour(juce::TextEditor::textColourId, juce::Colour(68, 68, 68));
  message.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
  message.setReadOnly(true);
  message.setMultiLine(true, true);
  addAndMakeVisible(message);
  bar.setColour(juce::ProgressBar::foregroundColourId, juce::Colour(118, 144, 170));
  bar.setPercentageDisplay(false);
  addAndMakeVisible(bar);
  // Without the button, cancel stays null, and the destructor and resized test for that.
  if (showCancel) {
    cancel = std::make_unique<juce::TextButton>(String_tr("Cancel"));
    cancel->setName(String_tr("Cancel"));
    cancel->addListener(this);
    addAndMakeVisible(cancel.get());
  }
}

ModelessProgressComponent::~ModelessProgressComponent() {
  if (cancel) cancel->removeListener(this);
}

void ModelessProgressComponent::resized() {
  const int w = getWidth(), h = getHeight();
  // In a 480 by 120 area the message takes 380 by 45 at 50, 10, the bar starts at y 60 and the
  // button at 380, 90.
  message.setBounds(50, 10, w - 100, h - 75);
  bar.setBounds(25, h - 60, w - 50, 20);
  if (cancel) cancel->setBounds(w - 100, h - 30, 50, 18);
}

void ModelessProgressComponent::buttonClicked(juce::Button *b) {
  // The button is known by its translated name, which must match the one set in the constructor.
  if (b->getName() == String_tr("Cancel") && cancelCallback) cancelCallback();
}

ModelessProgressDialog::ModelessProgressDialog(const juce::String &title)
    : juce::DocumentWindow(title, kBackground, juce::DocumentWindow::minimiseButton) {
  build(true, false);
}

ModelessProgressDialog::ModelessProgressDialog(const juce::String &title, bool showCancel)
    : juce::DocumentWindow(title, kBackground, juce::DocumentWindow::minimiseButton) {
  build(showCancel, true);
}

void ModelessProgressDialog::build(bool showCancel, bool shadow) {
  setUsingNativeTitleBar(true);
  setBounds(150, 150, 480, 120);
  setResizable(false, false);
  setDropShadowEnabled(shadow);
  content = new ModelessProgressComponent(showCancel);
  // The window now owns the content and deletes it; the member is only a borrowed pointer.
  setContentOwned(content, false);
  setVisible(true);
}

}  // namespace qor_tool
