// Alerts on the toolkit's alert window, modal; a responder answers in tests.
#include <stdlib.h>
#include <string.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/runtime/console.h"
#include "patcher/ui_services.h"

namespace {

t_qor_alertresponder s_alertresponder = nullptr;

// Needs both a non-empty DISPLAY and a message manager that already runs; asking without creating
// keeps this test from starting the toolkit as a side effect.
bool has_display() {
  const char *display = getenv("DISPLAY");
  return display && *display && juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

// The toolkit component whose native window has this handle.
juce::Component *component_of(void *window) {
  if (!window) return nullptr;
  juce::Desktop &d = juce::Desktop::getInstance();
  for (int i = 0; i < d.getNumComponents(); i++)
    if (juce::Component *c = d.getComponent(i))
      if (c->getPeer() && c->getPeer()->getNativeHandle() == window) return c;
  return nullptr;
}

// Returns the 1-based place of the button pressed. Empty second and third buttons are left out but
// keep their numbers, so with b2 empty the third button still answers 3.
t_qor_int show(void *window, const char *text, const char *explanation, const char *b1, const char *b2,
                 const char *b3) {
  juce::AlertWindow alert(juce::String::fromUTF8(text), juce::String::fromUTF8(explanation ? explanation : ""),
                          juce::MessageBoxIconType::NoIcon, component_of(window));
  const char *buttons[3] = {b1 && *b1 ? b1 : "OK", b2, b3};
  int cancel = 0;  // the place of a "Cancel" button: Escape and closing the alert answer it
  // For "Save", "Cancel", "Don't Save" this gives 2, so Escape answers 2. The first match wins,
  // and the comparison is exact, so a translated label gets no Escape key.
  for (int i = 0; i < 3; i++)
    if (buttons[i] && *buttons[i] && !cancel && strcmp(buttons[i], "Cancel") == 0) cancel = i + 1;
  for (int i = 0; i < 3; i++)
    if (buttons[i] && *buttons[i])
      alert.addButton(juce::String::fromUTF8(buttons[i]), i + 1,
                      i == 0 ? juce::KeyPress(juce::KeyPress::returnKey) : juce::KeyPress(),
                      i + 1 == cancel ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress());
  const int chosen = alert.runModalLoop();
  // A result outside 1 to 3 means the alert closed without a button; it counts as Cancel, or as
  // the first button when there is no Cancel.
  if (chosen >= 1 && chosen <= 3) return chosen;
  return cancel ? cancel : 1;
}

}  // namespace

void cocoa_utils_setalertresponder(t_qor_alertresponder fn) { s_alertresponder = fn; }

t_qor_int cocoa_utils_alert_choose(void *window, const char *text, const char *explanation, const char *b1,
                                     const char *b2, const char *b3) {
  if (!text) text = "";
  // The responder comes before the display test, so it answers even without a screen. It gets the
  // button labels as passed, which may be null.
  if (s_alertresponder) return s_alertresponder(text, b1, b2, b3);
  if (has_display()) return show(window, text, explanation, b1, b2, b3);
  // Without a display the alert becomes one console line, "text: explanation", and the default
  // button 1 is the answer.
  post("%s%s%s", text, explanation && *explanation ? ": " : "", explanation ? explanation : "");
  return 1;
}

// Same alert, but with a window the answers for the second and third buttons are swapped; without
// one the plain place is returned. Callers must not mix up the two numberings.
t_qor_int cocoa_utils_advise(void *window, const char *text, const char *explanation, const char *b1,
                               const char *b2, const char *b3) {
  const t_qor_int place = cocoa_utils_alert_choose(window, text, explanation, b1, b2, b3);
  if (!window) return place;
  return place == 2 ? 3 : place == 3 ? 2 : place;  // default 1, third button 2, second button 3
}
