// The toolkit's list of running timers: each timer its timer thread will call
// on the main thread, with its class and period. The list is internal to the
// toolkit (its timer thread class is defined in a source file), so it is read
// through a copy of that class's layout as the installed version lays it out,
// under the toolkit's own timer lock; a version check stops the build when
// the toolkit changes.
#pragma once

#include <string>
#include <vector>

#include <juce_events/juce_events.h>

namespace qor_view {

struct RunningTimer {
  juce::Timer *timer;
  std::string type;  // the timer object's class, as the program names it
  int periodMs;
};

std::vector<RunningTimer> running_timers();
bool is_running(const juce::Timer *timer);

}  // namespace qor_view
