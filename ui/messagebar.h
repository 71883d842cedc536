// The bar above the canvas that shows a patcher's first obtrusive error.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MessageBarComponent;

class MessageBarComponentListener {
 public:
  virtual void messageBarClicked(MessageBarComponent *bar) = 0;
  virtual void messageBarClearButtonClicked(MessageBarComponent *bar) = 0;
  virtual ~MessageBarComponentListener() = default;
};

// Least form: a plain text line with a clear square; no icon or colours of
// the error's class yet.
class MessageBarComponent : public juce::Component {
 public:
  static constexpr int kHeight = 26;
  MessageBarComponent();
  // 26 pixels high with a text, 0 without.
  void setMessage(const juce::String &className, const juce::String &text);
  const juce::String &getText() const { return text; }
  const juce::String &getClassName() const { return className; }
  void addListener(MessageBarComponentListener *l) { listeners.addIfNotAlreadyThere(l); }
  void removeListener(MessageBarComponentListener *l) { listeners.removeFirstMatchingValue(l); }

  void paint(juce::Graphics &g) override;
  void mouseUp(const juce::MouseEvent &e) override;

 private:
  juce::String className, text;
  juce::Array<MessageBarComponentListener *> listeners;
};
