// The "rolodex" box: a strip of 28 one-character tabs ("*", A to Z, "-");
// a click or drag selects a tab and publishes it in "selectedtab".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"

#define QOR_ROLODEX_TABS 28

class RolodexComponent : public juce::Component {
 public:
  explicit RolodexComponent(t_object *owner);

  // Selects the tab and sets the box's "selectedtab"; the same index again does nothing.
  void setSelectedTab(int index);
  int getSelectedTab() const { return selected; }
  double getTabHeight() const { return tabHeight; }
  // The tab at a height in the strip, within 0 to 27; -1 while the strip has no height.
  int tabAt(float y) const;

  void mouseEnter(const juce::MouseEvent &) override;
  void mouseExit(const juce::MouseEvent &) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void paint(juce::Graphics &g) override;
  void resized() override;

 private:
  void selectAt(const juce::MouseEvent &e);
  void drawTab(juce::Graphics &g, juce::Rectangle<float> tab) const;

  t_object *owner;
  double tabHeight = 0;
  juce::Font font{"Arial", 12.0f, juce::Font::plain};
  juce::String letters{"*ABCDEFGHIJKLMNOPQRSTUVWXYZ-"};
  int selected = 0;
  bool hover = false;
};

void rolodex_initclass(void);
