// The shared tooltip window. While tracking, the tip of a box follows the
// mouse and changes at once instead of waiting and vanishing on a move.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

namespace qor_view {

class TrackingTooltipWindow : public juce::TooltipWindow {
 public:
  TrackingTooltipWindow(juce::Component *parent, int delayMs) : juce::TooltipWindow(parent, delayMs) {}
  void startTracking();
  void stopTracking();
  void setTracking(bool on) { tracking = on; }
  bool getTracking() const { return tracking; }
  // Shows a tooltip client's tip next to the mouse at once.
  void trackMouse(juce::Component *c);
  bool hideWhenMouseMoves() const { return !tracking; }
  bool hideWhenMouseIsClicked() const { return !tracking; }
  // The tip shown by the last trackMouse, empty when none.
  const juce::String &getTrackedTip() const { return tracked; }

 private:
  bool tracking = false;
  juce::String tracked;
};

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
