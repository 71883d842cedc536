// The bar below the canvas that shows the clue texts of the item under the mouse.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Least form: paints the bar background only; shows no clue texts yet.
class StatusBarComponent : public juce::Component {
 public:
  static constexpr int kHeight = 20;
  StatusBarComponent() { setBounds(0, 0, 1000, kHeight); }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colour(202, 202, 202)); }
};
