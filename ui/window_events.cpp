/*
 * Works on the toolkit's X connection only if it already exists: one function feeds queued events
 * to the toolkit's callback, one waits for the server, and the last does both later from the
 * message loop.
 */
#include "ui/window_events.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_ui {

void dispatchPendingWindowEvents() {
  juce::XWindowSystem *system = juce::XWindowSystem::getInstanceWithoutCreating();
  ::Display *display = system ? system->getDisplay() : nullptr;
  if (display && XQLength(display) > 0) juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(ConnectionNumber(display));
}

void syncWithDisplay() {
  juce::XWindowSystem *system = juce::XWindowSystem::getInstanceWithoutCreating();
  if (::Display *display = system ? system->getDisplay() : nullptr) XSync(display, False);
}

void repaintUncoveredSoon() {
  juce::MessageManager::callAsync([] {
    // The sync comes first because it brings the server's repaint requests into the queue handed
    // out next.
    syncWithDisplay();
    dispatchPendingWindowEvents();
  });
}

}  // namespace qor_ui
