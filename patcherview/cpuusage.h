// Tints the boxes of a patcher component whose objects do signal processing
// with a heat colour for their share of their chain's processing time since
// the last sample: green for little, through yellow, to red for all of it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_view {

class PatcherComponent;
class BoxComponent;

class PatcherCPUUsageController : public juce::Timer {
 public:
  explicit PatcherCPUUsageController(PatcherComponent *patcherComponent);
  // Stops sampling and leaves every box untinted.
  ~PatcherCPUUsageController() override;

  void setColorMapping(float fullLoadHue, float noLoadHue);
  void setSaturation(float s) { saturation = s; }
  void setBrightness(float b) { brightness = b; }
  void setAlpha(float a) { alpha = a; }
  void setUpdateInterval(unsigned ms);
  juce::Colour getHeatColourForCpuUsage(double usage) const;
  // One sampling pass over the boxes (the timer's).
  void timerCallback() override;

 private:
  void sample(BoxComponent *box);

  PatcherComponent *patcherComponent;
  float fullLoadHue = 0.0f, noLoadHue = 0.4f, saturation = 0.7f, brightness = 0.9f, alpha = 0.5f;
  unsigned updateInterval = 500;
};

}  // namespace qor_view
