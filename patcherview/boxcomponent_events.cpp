// The box's mouse, keys and focus: the surface keeps the events that edit the
// patcher; the box's object hears the rest as messages inside an event
// context, with the point in box coordinates and the modifier bits. Boxes
// that drag by deltas hide the pointer and keep it inside the monitor.
#include <algorithm>

#include "core/objects/attr_typed.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/eventcontext.h"
#include "graphics/jkeyboard_juce.h"
#include "patcher/accessors.h"
#include "patcher/jbox_interact.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/pointer.h"
#include "patcherview/textfieldcomponent.h"
#include "settings/preferences.h"

namespace qor_view {

juce::Point<double> BoxComponent::s_lastorigin;
bool BoxComponent::s_specialHitTestMode = false;
std::vector<juce::KeyPress> BoxComponent::s_current_box_keys_down;

namespace {

// The box's answer to a message without arguments; 0 without a method.
bool box_answers(t_object *box, const char *message) {
  return zgetfn(box, gensym(message)) && object_method(box, gensym(message)) != nullptr;
}

struct scoped_eventcontext {
  scoped_eventcontext(t_qor_int variant, t_object *box) {
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, variant, 0, box);
  }
  ~scoped_eventcontext() { eventcontext_end(); }
};

// The parameter gesture a press begins and its release ends.
void parameter_gesture(t_object *box, bool begin) {
  const t_qor_patcherviewhooks *h = qor_patcherviewhooks();
  t_object *o = jbox_get_object(box);
  if (!o || !h->is_parameter || !h->is_parameter(o)) return;
  if (auto fn = begin ? h->gesture_begin : h->gesture_end) fn(o);
}

// The messages of every mouse event, looked up once.
struct mouse_symbols {
  t_symbol *mousedown = gensym("mousedown");
  t_symbol *mouseup = gensym("mouseup");
  t_symbol *mousedrag = gensym("mousedrag");
  t_symbol *mousemove = gensym("mousemove");
  t_symbol *mousedragdelta = gensym("mousedragdelta");
  t_symbol *mouseenter = gensym("mouseenter");
  t_symbol *mouseleave = gensym("mouseleave");
  t_symbol *mousewheel = gensym("mousewheel");
};

const mouse_symbols &mouse_syms() {
  static const mouse_symbols s;
  return s;
}

// Repeats of the keys boxes hear.
QorKeyRepeat s_box_key_repeat;

juce::Point<int> centre_of(const juce::Rectangle<int> &r) {
  return {r.getX() + r.getWidth() / 2, r.getY() + r.getHeight() / 2};
}

}  // namespace

void *BoxComponent::sendMouseMessage(const juce::MouseEvent &e, t_symbol *message, double a, double b) {
  t_qor_int variant = EVENTCONTEXT_VARIANT_MOUSE;
  if (message == mouse_syms().mousedown) {
    parameter_gesture(box, true);
    variant = EVENTCONTEXT_VARIANT_MOUSE_DOWN;
  } else if (message == mouse_syms().mouseup) {
    parameter_gesture(box, false);
    variant = EVENTCONTEXT_VARIANT_MOUSE_UP;
  }
  method m = zgetfn(box, message);
  if (!m) return nullptr;
  t_object *view = surface.getView();
  const juce::Point<int> at = getLocalPoint(e.eventComponent, e.getPosition());
  t_pt p{0, 0};
  surface.componentPositionToCanvas(this, at.x, at.y, p.x, p.y);
  t_rect r{0, 0, 0, 0};
  jbox_get_rect_for_view(box, view, &r);
  p.x -= r.x;
  p.y -= r.y;
  const t_qor_int mods = qor_modifiers_from_juce_modifier_keys(e.mods, 0);
  scoped_eventcontext context(variant, box);
  return dispatch_call<void *, t_object *, t_object *, t_pt, t_qor_int, double, double>(m, box, view, p, mods, a, b);
}

// ---- Presses, drags and releases -----------------------------------------------------------

// A box that takes clicks in an unlocked view becomes the surface's use box,
// unless the press is on an inlet or outlet; hit and index are the box's own test.
bool BoxComponent::wantsUnlockedInteraction(const juce::MouseEvent &e, t_qor_int &hit, t_qor_int &index) {
  if (!sendMouseMessage(e, gensym("wantsunlockedinteraction"), 0, 0)) return false;
  const juce::Point<int> at = getLocalPoint(e.eventComponent, e.getPosition());
  double cx = 0, cy = 0;
  surface.componentPositionToCanvas(this, at.x, at.y, cx, cy);
  jbox_hittest(box, surface.getView(), cx, cy, &hit, &index);
  if (hit == 2 || hit == 3) return false;
  if (contained) contained->setWantsKeyboardFocus(true);
  surface.setCurrentUseBox(this);
  return true;
}

// An unlocked press on a child of the contained component: the child takes
// the gesture with its cursor. False when the press is on no child.
bool BoxComponent::pressInteractionChild(const juce::MouseEvent &e, bool bringToFront) {
  contained->setInterceptsMouseClicks(containedClicks, containedChildClicks);
  juce::Component *child = getComponentAt(getLocalPoint(e.eventComponent, e.getPosition()));
  if (!child || child == this) {
    contained->setInterceptsMouseClicks(false, false);
    return false;
  }
  interactionChild = child;
  const juce::MouseCursor cursor = child->getMouseCursor();
  if (bringToFront) child->toFront(false);
  child->mouseDown(e.getEventRelativeTo(child));
  savedCursor = juce::Component::getMouseCursor();
  setMouseCursor(cursor);
  return true;
}

void BoxComponent::mouseDown(const juce::MouseEvent &e) {
  mouseDownSent = false;
  juce::Component::SafePointer<BoxComponent> self(this);
  const bool unlocked = !surface.getLocked();
  t_qor_int hit = 0, index = 0;
  const bool interaction =
      unlocked && !isSelected() && !surface.pendingCord && wantsUnlockedInteraction(e, hit, index);
  if (!self || !surface.mouseDown(e, this, (int)hit, (long)index, true)) return;
  if (interaction && hasKeyboardFocus(true)) focusGainedRoad(juce::Component::focusChangedByMouseClick);
  if (!self) return;
  const juce::ModifierKeys m = e.mods;
  if (unlocked) {
    if (text) {
      text->mouseDown(e.getEventRelativeTo(text));
      if (!self) return;
    } else if (contained && (containedClicks || containedChildClicks) && !(m.isCommandDown() && m.isShiftDown()) &&
               pressInteractionChild(e, interaction)) {
      return;
    }
  } else if (m.isPopupMenu() && !(preferences_getchar("helpinlockedpatchers") && m.isAltDown())) {
    if (sendMouseMessage(e, gensym("boxcontextmenu"), 0, 0) || !self) return;
  }
  mouseDownSent = true;
  savedCursor = juce::Component::getMouseCursor();
  sendMouseMessage(e, mouse_syms().mousedown, 0, 0);
  if (!self || !mouseDownSent || !jbox_get_mousedragdelta(box)) return;
  s_lastorigin = e.getMouseDownScreenPosition().toDouble();
  savedCursor = juce::Component::getMouseCursor();
  pointerControl().hide(*this);
}

// Whole-pixel steps of the hidden pointer; near the monitor's edge it goes
// back to the middle, so the drag never stops at the edge.
void BoxComponent::dragDelta(const juce::MouseEvent &e) {
  const juce::Point<int> at = e.getScreenPosition();
  const int dx = (int)(at.x - s_lastorigin.x), dy = (int)(at.y - s_lastorigin.y);
  s_lastorigin = at.toDouble();
  if (!dx && !dy) return;
  if (method m = zgetfn(box, mouse_syms().mousedragdelta)) {
    const t_qor_int mods = qor_modifiers_from_juce_modifier_keys(e.mods, 0);
    scoped_eventcontext context(EVENTCONTEXT_VARIANT_MOUSE_DRAG, box);
    dispatch_call<void *, t_object *, t_object *, double, double, t_qor_int>(m, box, surface.getView(), (double)dx,
                                                                            (double)dy, mods);
  }
  const juce::Rectangle<int> area = pointerControl().usableAreaAt(e.getMouseDownScreenPosition()).reduced(10);
  if (area.contains(at)) return;
  const juce::Point<int> centre = centre_of(area);
  pointerControl().setScreenPosition(centre);
  s_lastorigin = centre.toDouble();
}

void BoxComponent::mouseDrag(const juce::MouseEvent &e) {
  if (juce::Component *child = interactionChild.getComponent()) {
    child->mouseDrag(e.getEventRelativeTo(child));
    setMouseCursor(child->getMouseCursor());
    return;
  }
  if (!surface.mouseDrag(e, this)) return;
  if (jbox_get_mousedragdelta(box)) dragDelta(e);
  else sendMouseMessage(e, mouse_syms().mousedrag, 0, 0);
}

void BoxComponent::mouseUp(const juce::MouseEvent &e) {
  juce::Component::SafePointer<BoxComponent> self(this);
  if (juce::Component *child = interactionChild.getComponent()) {
    child->mouseUp(e.getEventRelativeTo(child));
    if (!self) return;
    if (!box_answers(box, "unlockedinteraction_continuousfocus")) {
      interactionChild = nullptr;
      if (!surface.getLocked() && contained) contained->setInterceptsMouseClicks(false, false);
      setMouseCursor(savedCursor);
      surface.mouseUp(e, this);
      return;
    }
  }
  if (surface.mouseUp(e, this) && self && mouseDownSent) {
    if (!jbox_get_mousedragdelta(box)) {
      sendMouseMessage(e, mouse_syms().mouseup, 0, 0);
    } else {
      pointerControl().setScreenPosition(e.getMouseDownScreenPosition());
      pointerControl().show(*this, savedCursor);
      sendMouseMessage(e.withNewPosition(e.mouseDownPosition), mouse_syms().mouseup, 0, 0);
    }
  }
  if (self) mouseDownSent = false;
}

// ---- Hover, double-clicks and the wheel ----------------------------------------------------

void BoxComponent::mouseEnter(const juce::MouseEvent &e) {
  showAnnotation();
  if (surface.mouseEnter(e, this)) sendMouseMessage(e, mouse_syms().mouseenter, 0, 0);
}

void BoxComponent::mouseExit(const juce::MouseEvent &e) {
  clearAnnotation();
  if (surface.mouseExit(e, this)) sendMouseMessage(e, mouse_syms().mouseleave, 0, 0);
}

void BoxComponent::mouseMove(const juce::MouseEvent &e) {
  juce::Component::SafePointer<BoxComponent> self(this);
  if (surface.mouseMove(e, this) && self) sendMouseMessage(e, mouse_syms().mousemove, 0, 0);
}

void BoxComponent::mouseDoubleClick(const juce::MouseEvent &e) {
  if (surface.mouseDoubleClick(e, this)) sendMouseMessage(e, gensym("mousedoubleclick"), 0, 0);
}

// A box without a wheel method lets the wheel scroll the patcher.
void BoxComponent::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) {
  if (surface.mouseWheelMove(e, w.deltaX, w.deltaY, this) && zgetfn(box, mouse_syms().mousewheel)) {
    sendMouseMessage(e, mouse_syms().mousewheel, w.deltaX, w.deltaY);
    return;
  }
  juce::Component::mouseWheelMove(e, w);
}

// ---- Hit test and cursor -------------------------------------------------------------------

// The margin around the box is hit only where the box's own test accepts it.
bool BoxComponent::hitTest(int x, int y) {
  if (!s_specialHitTestMode && !juce::Component::hitTest(x, y)) return false;
  double cx = 0, cy = 0;
  surface.componentPositionToCanvas(this, x, y, cx, cy);
  t_qor_int hit = 0, index = 0;
  jbox_hittest(box, surface.getView(), cx, cy, &hit, &index);
  return hit != 0;
}

juce::MouseCursor BoxComponent::getMouseCursor() {
  if (!surface.getLocked() && !surface.getUnlockedInteraction()) return juce::MouseCursor::NormalCursor;
  return juce::Component::getMouseCursor();
}

// ---- Keys and focus ------------------------------------------------------------------------

// Boxes take keys and focus in a locked view or while one takes clicks.
bool BoxComponent::mayTakeKeysAndFocus() const { return surface.getLocked() || surface.getUnlockedInteraction(); }

bool BoxComponent::sendKeyPressMessage(const juce::KeyPress &key) {
  const bool repeat = s_box_key_repeat.pressed(key);
  if (std::find(s_current_box_keys_down.begin(), s_current_box_keys_down.end(), key) == s_current_box_keys_down.end())
    s_current_box_keys_down.push_back(key);
  return surface.sendKeyMessageToObject(box, SurfaceKeyPress::from(key, repeat), "key");
}

void BoxComponent::sendKeyUp(const juce::KeyPress &key) {
  surface.sendKeyMessageToObject(box, SurfaceKeyPress::from(key, false), "keyup");
}

bool BoxComponent::keyPressed(const juce::KeyPress &key) {
  if (!mayTakeKeysAndFocus()) return false;
  juce::Component::SafePointer<BoxComponent> self(this);
  if (sendKeyPressMessage(key)) return true;
  if (self && key.getKeyCode() == juce::KeyPress::escapeKey) surface.grabKeyboardFocus();
  return false;
}

bool BoxComponent::keyStateChanged(bool isKeyDown) {
  s_box_key_repeat.stateChanged(isKeyDown);
  for (size_t i = s_current_box_keys_down.size(); i-- > 0;) {
    if (i >= s_current_box_keys_down.size()) continue;  // a key-up took others with it
    const juce::KeyPress key = s_current_box_keys_down[i];
    if (juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode())) continue;
    s_current_box_keys_down.erase(s_current_box_keys_down.begin() + (long)i);
    sendKeyUp(key);
  }
  return false;
}

// A key held when the focus goes is let go now, not at its release.
void BoxComponent::focusLost(FocusChangeType) {
  s_box_key_repeat.stateChanged(false);
  while (!s_current_box_keys_down.empty()) {
    const juce::KeyPress key = s_current_box_keys_down.back();
    s_current_box_keys_down.pop_back();
    sendKeyUp(key);
  }
}

void BoxComponent::focusGainedRoad(FocusChangeType) {
  if (!mayTakeKeysAndFocus()) {
    repaint();
    return;
  }
  juce::Component::SafePointer<BoxComponent> self(this);
  if (zgetfn(box, gensym("focusgained"))) object_method(box, gensym("focusgained"), surface.getView());
  if (!self) return;
  focusSent = true;
  // A contained component that took the focus keeps it; a text that opens
  // on no click (an object box's) stays closed.
  if (!text || (contained && contained->hasKeyboardFocus(true))) return;
  t_object *tf = text->getTextfield();
  if (!textfield_get_noactivate(tf) && textfield_get_editonclick(tf)) text->beginEdit(nullptr);
}

void BoxComponent::focusGoneRoad() {
  juce::Component::SafePointer<BoxComponent> self(this);
  if (interactionChild) {
    if (!surface.getLocked() && contained) contained->setInterceptsMouseClicks(false, false);
    interactionChild = nullptr;
    object_attr_setchar(surface.getView(), gensym("unlockedinteraction"), 0);
    surface.setCurrentUseBox(nullptr);
    if (!self) return;
  }
  repaint();
  if (!focusSent) return;
  focusSent = false;
  if (zgetfn(box, gensym("focuslost"))) object_method(box, gensym("focuslost"), surface.getView());
}

void BoxComponent::focusOfChildComponentChanged(FocusChangeType cause) {
  if (hasKeyboardFocus(true)) focusGainedRoad(cause);
  else focusGoneRoad();
}

}  // namespace qor_view
