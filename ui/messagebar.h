// The bar above the canvas that shows a patcher's pending error for its user:
// the raising object's class name underlined, a colon, the error text, and a
// round clear button at the right end.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MessageBarComponent;

class MessageBarComponentListener {
 public:
  virtual void messageBarClicked(MessageBarComponent *bar) = 0;
  virtual void messageBarClearButtonClicked(MessageBarComponent *bar) = 0;
  virtual ~MessageBarComponentListener() = default;
};

class MessageBarComponent : public juce::Component, public juce::TooltipClient {
 public:
  static constexpr int kHeight = 26;
  MessageBarComponent();
  // 26 pixels high with a message, 0 without.
  void setMessage(const juce::String &title, const juce::String &message);
  const juce::String &getTitle() const { return title; }
  const juce::String &getMessage() const { return message; }
  void addListener(MessageBarComponentListener *l) { listeners.add(l); }
  void removeListener(MessageBarComponentListener *l) { listeners.removeFirstMatchingValue(l); }
  juce::String getTooltip() override { return message; }
  // Where the message text starts.
  int getMessageX() const;
  bool isClearButtonDown() const { return clearPressed && overClear; }

  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;

 private:
  bool onClearButton(juce::Point<int> p) const;
  template <typename Call>
  void tellListeners(Call call);

  juce::Array<MessageBarComponentListener *> listeners;
  juce::String title, message;
  juce::Font font;
  int barHeight = kHeight;
  bool clearPressed = false, overClear = false;
};
