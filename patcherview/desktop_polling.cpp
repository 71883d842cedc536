// The desktop's pointer polling, run only for followers of the pointer.
#include "patcherview/desktop_polling.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_view {

namespace {
int s_followers = 0;

// The desktop's timer is a private base: only this cast reaches it.
juce::Timer &desktop_timer() { return (juce::Timer &)juce::Desktop::getInstance(); }
}  // namespace

void desktop_polling_want(bool on) {
  s_followers += on ? 1 : -1;
  if (s_followers < 0) s_followers = 0;
  if (s_followers > 0 && !desktop_timer().isTimerRunning()) desktop_timer().startTimer(100);
  desktop_polling_settle();
}

void desktop_polling_settle() {
  if (s_followers == 0 && desktop_timer().isTimerRunning()) desktop_timer().stopTimer();
}

bool desktop_polling_runs() { return desktop_timer().isTimerRunning(); }

}  // namespace qor_view
