// The Qor application: a JUCE application that starts the kernel, runs the
// files named on its command line and quits when asked to.
#include <juce_events/juce_events.h>

#include <cstdio>

#include "core/obex_init.h"

class QorApplication : public juce::JUCEApplicationBase {
 public:
  const juce::String getApplicationName() override { return "Qor"; }
  const juce::String getApplicationVersion() override { return "0.1.0"; }
  bool moreThanOneInstanceAllowed() override { return true; }

  void initialise(const juce::String &) override {
    std::printf("Qor %s\n", getApplicationVersion().toRawUTF8());
    if (obex_kernel_startup() != MAX_ERR_NONE) {
      std::fprintf(stderr, "Qor: the object system did not start\n");
      setApplicationReturnValue(1);
      quit();
      return;
    }
    for (const char *const *step = obex_kernel_startup_steps(); *step; ++step)
      std::printf("startup call: %s\n", *step);
    std::fflush(stdout);
    // Nothing to run yet: quit once the message loop has started.
    juce::MessageManager::callAsync([] { juce::JUCEApplicationBase::quit(); });
  }

  void shutdown() override {}
  void anotherInstanceStarted(const juce::String &) override {}
  void systemRequestedQuit() override { quit(); }
  void suspended() override {}
  void resumed() override {}
  void unhandledException(const std::exception *, const juce::String &, int) override {}
};

START_JUCE_APPLICATION(QorApplication)
