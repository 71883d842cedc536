// The desktop's pointer control.
#include "patcherview/pointer.h"

#include "graphics/jdesktop_juce.h"

namespace qor_view {

namespace {
PointerControl s_desktop;
// Never null: setPointerControl() swaps a null for the desktop's control, so pointerControl() can
// dereference it unchecked.
PointerControl *s_control = &s_desktop;

void update_cursor() {
  // Makes a new cursor appear at once, even while the mouse is at rest.
  if (jdesktop_has_display()) juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}
}  // namespace

void PointerControl::setScreenPosition(juce::Point<int> p) {
  if (jdesktop_has_display()) juce::Desktop::setMousePosition(p);
}

// Returns an empty rectangle without a display or a matching monitor, so callers must allow for
// one.
juce::Rectangle<int> PointerControl::usableAreaAt(juce::Point<int> p) const {
  if (!jdesktop_has_display()) return {};
  const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(p);
  return d ? d->userArea : juce::Rectangle<int>();
}

void PointerControl::hide(juce::Component &over) {
  over.setMouseCursor(juce::MouseCursor::NoCursor);
  update_cursor();
}

void PointerControl::show(juce::Component &over, const juce::MouseCursor &cursor) {
  over.setMouseCursor(cursor);
  update_cursor();
}

PointerControl &pointerControl() { return *s_control; }
// Takes no ownership: the control must outlive its use here.
void setPointerControl(PointerControl *control) { s_control = control ? control : &s_desktop; }

}  // namespace qor_view
