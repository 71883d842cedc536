// GUI tests: the toolkit started on this thread, which runs its messages
// while menus and windows are shown.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The toolkit sets and reads window-manager properties of its windows
  // through atoms it looks up only if they exist; on a screen without a
  // window manager they do not, the requests fail and Xlib ends the process.
  // Made here, the atoms exist.
  if (Display *d = XOpenDisplay(nullptr)) {
    for (const char *name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
      XInternAtom(d, name, False);
    XSync(d, False);
    XCloseDisplay(d);
  }
  juce::ScopedJuceInitialiser_GUI toolkit;
  const int failed = RUN_ALL_TESTS();
  // As the application does at quit: no fade's window outlives the display.
  juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
  return failed;
}
