// The toolkit's timer list, read through its timer thread's layout.
#include "patcherview/toolkit_timers.h"

#include <cxxabi.h>
#include <stdlib.h>

#include <typeinfo>

static_assert(JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
              "toolkit_timers.cpp reads the timer thread of the toolkit's version 7.0.5");

namespace qor_view {

namespace {

// juce::Timer::TimerThread's bases and first member, in their order; never made.
struct TimerThreadLayout : juce::Thread, juce::DeletedAtShutdown, juce::AsyncUpdater {
  struct Countdown {
    juce::Timer *timer;
    int countdownMs;
  };
  std::vector<Countdown> timers;
};

std::string class_name(const std::type_info &type) {
  int status = 0;
  char *readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : type.name();
  free(readable);
  return name;
}

}  // namespace

// The timer thread's instance and lock (static members of the toolkit's class).
extern void *toolkit_timer_thread __asm__("_ZN4juce5Timer11TimerThread8instanceE");
extern juce::CriticalSection toolkit_timer_lock __asm__("_ZN4juce5Timer11TimerThread4lockE");

std::vector<RunningTimer> running_timers() {
  std::vector<RunningTimer> running;
  const juce::CriticalSection::ScopedLockType hold(toolkit_timer_lock);
  auto *thread = static_cast<TimerThreadLayout *>(toolkit_timer_thread);
  if (!thread) return running;
  for (const auto &entry : thread->timers)
    running.push_back({entry.timer, class_name(typeid(*entry.timer)), entry.timer->getTimerInterval()});
  return running;
}

bool is_running(const juce::Timer *timer) {
  for (const RunningTimer &r : running_timers())
    if (r.timer == timer) return true;
  return false;
}

}  // namespace qor_view
