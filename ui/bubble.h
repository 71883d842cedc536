// Fading hint bubbles put on the desktop: a rounded body with a text, and
// optionally a connection circle at the pointed place.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_ui {

class MyBubbleComponent : public juce::Component {
 public:
  void setRound(float radius) { round = radius; }
  void setMargins(int a, int b, int c) { margins[0] = a, margins[1] = b, margins[2] = c; }
  void setMinimumWidth(int w) { minimumWidth = w; }
  // The size of what the body shows, before margins.
  virtual void getContentSize(int &w, int &h);
  int getBodyWidth() const { return getWidth(); }
  virtual void paintExtraContent(juce::Graphics &) {}
  void paint(juce::Graphics &g) override;

 protected:
  juce::String text;
  float round = 4;
  int margins[3] = {6, 4, 6};
  int minimumWidth = 0;
};

// Least bubble: it lays its body below and right of the pointed place.
class MyBubbleMessageComponent : public MyBubbleComponent {
 public:
  void setFadeTimes(int inMs, int outMs) { fadeIn = inMs, fadeOut = outMs; }
  void setUseCircle(bool on, int measure, float circle, bool outlet, bool hot);
  void setShowBubble(bool on) { showBubble = on; }
  bool getShowBubble() const { return showBubble; }
  bool getUseCircle() const { return useCircle; }
  bool getCircleHot() const { return circleHot; }
  void showAt(int x, int y, const juce::Rectangle<int> &target, const juce::String &text);
  void setText(const juce::String &t);
  const juce::String &getText() const { return text; }
  // Fades out through the toolkit's proxy image and deletes itself now.
  void deleteMe();
  // Put on the desktop only where there is a display.
  static bool canShow();

 private:
  int fadeIn = 0, fadeOut = 0;
  bool showBubble = true, useCircle = false, circleOutlet = false, circleHot = false;
  int circleMeasure = 0;
  float circleSize = 0;
};

}  // namespace qor_ui
