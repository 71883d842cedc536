// The shared tooltip window. Its own timer shows the tip of the deepest
// component with one under the mouse after a delay and hides it when the
// mouse moves or clicks; the timer runs only while a tip waits for its delay
// (mouse events wake it). While tracking, the tip of a box follows the mouse
// and changes at once instead of waiting and vanishing on a move.
#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

namespace qor_view {

class TrackingTooltipWindow : public juce::TooltipWindow {
 public:
  TrackingTooltipWindow(juce::Component *parent, int delayMs);
  ~TrackingTooltipWindow() override;
  void startTracking();
  void stopTracking();
  void setTracking(bool on) { tracking = on; }
  bool getTracking() const { return tracking; }
  // Shows a tooltip client's tip next to the mouse at once.
  void trackMouse(juce::Component *c);
  // The component whose tip the timer shows: the deepest one with a tip at
  // the main mouse source, box components tested by their boxes alone.
  virtual juce::Component *getTooltipComponent();
  virtual bool hideWhenMouseMoves() const { return !tracking; }
  virtual bool hideWhenMouseIsClicked() const { return !tracking; }
  // A tooltip client with a tip.
  static bool hasTooltip(juce::Component &c);
  // The tip shown by the last trackMouse, empty when none.
  const juce::String &getTrackedTip() const { return tracked; }
  // One look at the mouse, as the timer takes it every 100 ms; answers
  // whether a tip still waits for its delay.
  bool checkMouse();
  // Whether the timer runs (a tip waits, or a mouse event came since the
  // last look).
  bool isTicking() const;

 private:
  class Ticker;
  int delayBefore(juce::Component *c) const;
  bool tracking = false;
  juce::String tracked;
  int delayMs;
  std::unique_ptr<Ticker> ticker;
  juce::Component::SafePointer<juce::Component> lastComponent;
  juce::String lastTip;
  juce::Point<float> lastMouse;
  juce::uint32 since = 0;  // when the component or tip under the mouse last changed
};

using ComponentTest = std::function<bool(juce::Component &)>;
// The deepest component at a screen point that passes the test, within the
// front-most desktop component that holds the point; null when none.
juce::Component *findAcceptableComponentAt(juce::Point<int> screen, const ComponentTest &accept);
// The same within one component, the point in its own coordinates.
juce::Component *getAcceptableComponentAt(juce::Component &c, juce::Point<int> local, const ComponentTest &accept);

// The window made at toolkit start, or null.
TrackingTooltipWindow *sharedTooltipWindow();
void setSharedTooltipWindow(TrackingTooltipWindow *w);

}  // namespace qor_view

QOR_BEGIN_C
QOR_API void patcherview_start_tooltip_tracking(void);
QOR_API void patcherview_stop_tooltip_tracking(void);
QOR_API void patcherview_set_tooltip_tracking(t_qor_int flag);
QOR_API t_qor_int patcherview_get_tooltip_tracking(void);
QOR_API void patcherview_track_tooltip_for_component(void *component);
QOR_END_C
