// Helpers of the GUI tests: the pointer moved and clicked by xdotool, and the
// toolkit's messages run until a condition holds.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/atom.h"

namespace gui_test {

inline void xdotool(const char *args) {
  char command[256];
  snprintf(command, sizeof command, "xdotool %s", args);
  ASSERT_EQ(system(command), 0) << command;
}

inline void move_to(juce::Point<int> p) {
  char args[64];
  snprintf(args, sizeof args, "mousemove %d %d", p.x, p.y);
  xdotool(args);
}

// Runs the toolkit's messages until done() or the timeout (ms); answers done().
inline bool run_until(const std::function<bool()> &done, int timeout = 3000) {
  const juce::uint32 end = juce::Time::getMillisecondCounter() + (juce::uint32)timeout;
  while (!done() && juce::Time::getMillisecondCounter() < end)
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
  return done();
}

// Runs `step` on the message thread every few milliseconds until it answers
// false, while the caller sits in a modal loop (a menu shown).
class Stepper : public juce::Timer {
 public:
  explicit Stepper(std::function<bool()> step) : step_(std::move(step)) { startTimer(20); }
  void timerCallback() override {
    if (!step_()) stopTimer();
  }

 private:
  std::function<bool()> step_;
};

// A window of the process that holds the keyboard focus: menus close when
// the process is not the active one, and without a window manager only a
// focused window of its own makes it so.
class FocusWindow : public juce::Component {
 public:
  FocusWindow() {
    setWantsKeyboardFocus(true);
    setOpaque(true);
    addToDesktop(0);
    setBounds(1100, 10, 100, 60);
    setVisible(true);
    grabKeyboardFocus();
    run_until([] { return juce::Process::isForegroundProcess(); });
  }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::grey); }
};

// The one visible window on the desktop that is not `except`.
inline juce::Component *shown_window(juce::Component *except = nullptr) {
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i) {
    juce::Component *c = desktop.getComponent(i);
    if (c != except && c->isShowing() && !dynamic_cast<FocusWindow *>(c)) return c;
  }
  return nullptr;
}

// A window on the desktop at (60, 60) that drags can start in.
struct DragWindow : juce::Component, juce::DragAndDropContainer {
  DragWindow(int width, int height) {
    setOpaque(true);
    addToDesktop(0);
    setBounds(60, 60, width, height);
    setVisible(true);
  }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

// A drop target that takes every drag and keeps the text of the last drop.
struct DropTarget : juce::Component, juce::DragAndDropTarget {
  juce::String dropped;
  bool isInterestedInDragSource(const SourceDetails &) override { return true; }
  void itemDropped(const SourceDetails &d) override { dropped = d.description.toString(); }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::darkgrey); }
};

// The window of that name showing on the desktop, or null.
inline juce::Component *window_named(const char *name) {
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i) {
    juce::Component *c = desktop.getComponent(i);
    if (c->isShowing() && c->getName() == name) return c;
  }
  return nullptr;
}

// A message as one line: the selector, then each atom (symbols by name,
// numbers as whole numbers), separated by spaces.
inline std::string message_line(t_symbol *s, long ac, const t_atom *av) {
  std::string line = s->s_name;
  for (long i = 0; i < ac; i++)
    line += std::string(" ") + (av[i].a_type == A_SYM ? av[i].a_w.w_sym->s_name : std::to_string(atom_getlong(&av[i])));
  return line;
}

}  // namespace gui_test
