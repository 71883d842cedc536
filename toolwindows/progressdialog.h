// A small window with a message, a progress bar and, optionally, a Cancel
// button, shown while a long task runs without blocking the interface.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_tool {

// Holds the widgets of a progress display and the window around them. The dialog forwards its
// setters to the content, which stores the progress value that the bar reads by reference.
class ModelessProgressComponent : public juce::Component, public juce::Button::Listener {
 public:
  explicit ModelessProgressComponent(bool showCancel);
  ~ModelessProgressComponent() override;
  void setProgress(double p) { progress = p; }
  void setMessage(const juce::String &text) { message.setText(text, false); }
  // A plain function pointer cannot carry state; null turns the callback off.
  void setCancelCallback(void (*fn)()) { cancelCallback = fn; }
  void resized() override;
  void buttonClicked(juce::Button *b) override;
  // Null when the component was built without a Cancel button.
  juce::Button *getCancelButton() const { return cancel.get(); }
  juce::ProgressBar &getBar() { return bar; }

 private:
  juce::TextEditor message;
  // Declared before bar, which binds to it and reads it while being constructed.
  double progress = 0;
  juce::ProgressBar bar{progress};
  std::unique_ptr<juce::TextButton> cancel;
  void (*cancelCallback)() = nullptr;
};

class ModelessProgressDialog : public juce::DocumentWindow {
 public:
  explicit ModelessProgressDialog(const juce::String &title);
  ModelessProgressDialog(const juce::String &title, bool showCancel);
  void setProgress(double p) { content->setProgress(p); }
  void setMessage(const juce::String &text) { content->setMessage(text); }
  void setCancelCallback(void (*fn)()) { content->setCancelCallback(fn); }
  ModelessProgressComponent &getContent() { return *content; }

 private:
  void build(bool showCancel, bool shadow);
  ModelessProgressComponent *content = nullptr;
};

}  // namespace qor_tool
