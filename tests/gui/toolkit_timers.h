// The toolkit's list of running timers, read for tests: each timer the timer
// thread will call on the main thread, with its class and period. The list is
// internal to the toolkit (its timer thread class is defined in a source
// file), so this reads it through a copy of that class's layout as the
// installed version lays it out, under the toolkit's own timer lock; the
// version check below stops the build when the toolkit changes.
#pragma once

#include <cxxabi.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <juce_events/juce_events.h>

static_assert(JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
              "toolkit_timers.h reads the timer thread of the toolkit's version 7.0.5");

namespace gui_test {

namespace toolkit_internal {

// juce::Timer::TimerThread's bases and first member, in their order.
struct TimerThreadLayout : juce::Thread, juce::DeletedAtShutdown, juce::AsyncUpdater {
  struct Countdown {
    juce::Timer *timer;
    int countdownMs;
  };
  std::vector<Countdown> timers;
};

extern "C++" TimerThreadLayout *timer_thread_instance __asm__("_ZN4juce5Timer11TimerThread8instanceE");
extern "C++" juce::CriticalSection timer_thread_lock __asm__("_ZN4juce5Timer11TimerThread4lockE");

inline std::string class_name(const std::type_info &type) {
  int status = 0;
  char *readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : type.name();
  free(readable);
  return name;
}

}  // namespace toolkit_internal

struct RunningTimer {
  const juce::Timer *timer;
  std::string type;  // the timer object's class, as the program names it
  int periodMs;
};

inline std::vector<RunningTimer> running_timers() {
  using namespace toolkit_internal;
  std::vector<RunningTimer> running;
  const juce::CriticalSection::ScopedLockType hold(timer_thread_lock);
  if (!timer_thread_instance) return running;
  for (const auto &entry : timer_thread_instance->timers)
    running.push_back({entry.timer, class_name(typeid(*entry.timer)), entry.timer->getTimerInterval()});
  return running;
}

inline bool is_running(const juce::Timer *timer) {
  for (const RunningTimer &r : running_timers())
    if (r.timer == timer) return true;
  return false;
}

}  // namespace gui_test
