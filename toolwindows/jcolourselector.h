// The colour picker component: a colour display (a colour drag source), a
// saturation and brightness square with a hue strip, channel sliders, a row
// of number-format and swatch buttons, and a grid of swatches.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace qor_tool {

class JColourSpaceView;
class JHueSelectorComp;
class JColourComponentSlider;
class ColourTextButton;
class SwatchComponent;
class ColourDisplayComp;

class JColourSelector : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::Slider::Listener,
                        public juce::Button::Listener {
 public:
  enum Sections { alphaSlider = 1, colourDisplay = 2, sliders = 4, colourSpace = 8, buttonRow = 16 };

  JColourSelector(int sections, int edgeGap, int colourSpaceGap);
  ~JColourSelector() override;

  juce::Colour getCurrentColour() const;
  void setCurrentColour(juce::Colour c, bool noNotify = false);
  void setHue(float h);
  void setSV(float s, float v);
  void update();
  void updateHSV();
  void setDisplayMode(int mode);
  int getDisplayMode() const { return displayMode; }
  bool getStoringMode() const { return storingMode; }
  void setBoxMode(bool on) { boxMode = on; }
  void turnOffStoringMode();
  void showAt(juce::Component *c);
  void saveFile();
  void loadFile();

  virtual int getNumSwatches() const { return 0; }
  virtual juce::Colour getSwatchColour(int) const { return juce::Colours::black; }
  virtual void setSwatchColour(int, const juce::Colour &) {}
  virtual void buttonStateChanged(juce::Button *) override {}
  void buttonClicked(juce::Button *b) override;
  void sliderValueChanged(juce::Slider *s) override;

  // The slider text of a value 0 to 255, and back, in a display mode.
  static juce::String channelText(int mode, double value);
  static double channelValue(int mode, const juce::String &text);

  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &) override {}
  void paint(juce::Graphics &g) override;
  bool keyPressed(const juce::KeyPress &k) override;
  void focusLost(FocusChangeType cause) override;
  void resized() override;
  void inputAttemptWhenModal() override;

  float getHue() const { return h; }
  float getSaturation() const { return s; }
  float getBrightness() const { return v; }
  juce::Slider *getSlider(int i) const;
  juce::Button *getButton(int id) const;
  juce::Component *getColourDisplay() const;
  juce::Component *getSwatch(int i) const;
  int getTopSpace() const { return topSpace; }

 private:
  friend class SwatchComponent;
  juce::Colour colour{juce::Colours::white};
  float h = 0, s = 0, v = 1;
  std::unique_ptr<JColourComponentSlider> channel[4];
  std::unique_ptr<ColourTextButton> buttons[6];
  std::unique_ptr<JColourSpaceView> colourSpaceView;
  std::unique_ptr<JHueSelectorComp> hueSelector;
  std::unique_ptr<ColourDisplayComp> display;
  std::vector<std::unique_ptr<SwatchComponent>> swatches;
  int dragStartX = 0, dragStartY = 0;
  int sections;
  int topSpace = 0;
  int edgeGap;
  int displayMode;
  bool storingMode = false, boxMode = false, noNotify = false;
};

// The picker with the shared palette of 56 swatches.
class ColourSelectorWithSwatches : public JColourSelector {
 public:
  ColourSelectorWithSwatches(int sections, int edgeGap, int colourSpaceGap);
  int getNumSwatches() const override;
  juce::Colour getSwatchColour(int index) const override;
  void setSwatchColour(int index, const juce::Colour &c) override;
};

// The screen's work area used to place pickers and editors (tests put their
// own in place): the usable area of the monitor that holds the point.
using WorkAreaFunction = juce::Rectangle<int> (*)(juce::Point<int>);
void setWorkAreaFunction(WorkAreaFunction f);
juce::Rectangle<int> workAreaAt(juce::Point<int> p);

}  // namespace qor_tool
