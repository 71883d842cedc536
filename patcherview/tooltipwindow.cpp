// The shared tooltip window and its tracking.
#include "patcherview/tooltipwindow.h"

namespace qor_view {

namespace {
TrackingTooltipWindow *s_window = nullptr;
}

TrackingTooltipWindow *sharedTooltipWindow() { return s_window; }
void setSharedTooltipWindow(TrackingTooltipWindow *w) { s_window = w; }

void TrackingTooltipWindow::startTracking() {
  hideTip();
  tracked.clear();
  tracking = true;
}

void TrackingTooltipWindow::stopTracking() {
  hideTip();
  tracked.clear();
  tracking = false;
}

void TrackingTooltipWindow::trackMouse(juce::Component *c) {
  auto *client = dynamic_cast<juce::TooltipClient *>(c);
  if (!client) return;
  tracked = client->getTooltip();
  if (tracked.isEmpty()) return;
  const juce::Point<float> at = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
  if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) displayTip(at.roundToInt(), tracked);
  repaint();
}

}  // namespace qor_view

using qor_view::sharedTooltipWindow;

void patcherview_start_tooltip_tracking(void) {
  if (auto *w = sharedTooltipWindow()) w->startTracking();
}
void patcherview_stop_tooltip_tracking(void) {
  if (auto *w = sharedTooltipWindow()) w->stopTracking();
}
void patcherview_set_tooltip_tracking(t_qor_int flag) {
  if (auto *w = sharedTooltipWindow()) w->setTracking(flag != 0);
}
t_qor_int patcherview_get_tooltip_tracking(void) {
  auto *w = sharedTooltipWindow();
  return w && w->getTracking() ? 1 : 0;
}
void patcherview_track_tooltip_for_component(void *component) {
  if (auto *w = sharedTooltipWindow()) w->trackMouse((juce::Component *)component);
}
