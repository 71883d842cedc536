// Keys on the editing surface: selection navigation, nudging, deleting,
// typing into a selected box, key commands, the view's key delegate, and
// reporting keys going down and up to the kernel's key listeners.
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dispatch.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/globalsym_helpers.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/qor_startup.h"
#include "internals/keys_route.h"
#include "graphics/jkeyboard_juce.h"
#include "patcher/accessors.h"
#include "patcher/patcher_geometry.h"
#include "patcher/patcher_snap.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "settings/preferences.h"
#include "patcher/ui_services.h"

namespace qor_view {

// Handles key presses on the surface and reports keys going down and up to the kernel. A press is
// offered in turn to a pending cord, the selection keys, the selected box, the key commands and
// the view's key delegate, until one uses it. The list of keys held down is shared by all
// surfaces: reportKeyDown adds a press, and a later key state change reports the release and
// removes it. While the message debugger is paused neither is reported.
std::vector<SurfaceKeyPress> PatcherComponent::s_current_keys_down;

namespace {

QorKeyRepeat s_key_repeat;

// The help key sits where the insert key is on other keyboards.
const int kHelpKey = juce::KeyPress::insertKey;

bool debugger_paused() { return g_msg_debug_intraceloop != 0; }

// The repeat flag is passed on only in messages to an object; the reports to the kernel leave it
// out.
t_qor_int modifiers_of(const SurfaceKeyPress &k, bool withRepeat) {
  return qor_modifiers_from_juce_modifier_keys(k.key.getModifiers(), withRepeat && k.repeat ? 1 : 0);
}

void report_key_up(const SurfaceKeyPress &k) {
  qor_unicodekeyup(qor_character_from_juce_keypress(k.key), k.platformCode, modifiers_of(k, false),
                   qor_keycode_from_juce_keycode(k.key.getKeyCode()));
}

void report_key_down(const SurfaceKeyPress &k) {
  qor_unicodekeydown(qor_character_from_juce_keypress(k.key), k.platformCode, modifiers_of(k, false),
                     qor_keycode_from_juce_keycode(k.key.getKeyCode()));
}

// Gives 0 for keys other than arrows, so callers can use the result as a test as well.
t_qor_int arrow_direction(int code) {
  if (code == juce::KeyPress::upKey) return JPATCHER_DIR_UP;
  if (code == juce::KeyPress::downKey) return JPATCHER_DIR_DOWN;
  if (code == juce::KeyPress::leftKey) return JPATCHER_DIR_LEFT;
  if (code == juce::KeyPress::rightKey) return JPATCHER_DIR_RIGHT;
  return 0;
}

t_object *qor_object() { return (t_object *)qor_receiver(); }

// The command record for the character in the "patcher" context, or null.
const t_atom *lookup_key_command(juce::juce_wchar c) {
  t_object *q = qor_object();
  if (!q || !c) return nullptr;
  auto lookup = [q](juce::juce_wchar ch) -> const t_atom * {
    t_atom a[2];
    atom_setsym(a, gensym("patcher"));
    atom_setsym(a + 1, gensym(juce::String::charToString(ch).toRawUTF8()));
    void *r = typedmess(q, gensym("lookupcommand"), 2, a);
    // Null and the empty symbol both count as no command.
    return r && r != (void *)gensym("") ? (const t_atom *)r : nullptr;
  };
  if (const t_atom *found = lookup(c)) return found;
  const juce::juce_wchar lower = juce::CharacterFunctions::toLowerCase(c);
  // A character without a command of its own is tried in the other case: N falls back to n, and n
  // to N. For a character without case, such as 1, both are equal and there is no second lookup.
  const juce::juce_wchar other = lower != c ? lower : juce::CharacterFunctions::toUpperCase(c);
  return other != c ? lookup(other) : nullptr;
}

}  // namespace

SurfaceKeyPress SurfaceKeyPress::from(const juce::KeyPress &key, bool repeat) {
  return {key, repeat, key.getKeyCode()};
}

// Gives true only when the object has the method and the method returned something other than
// null, so an object without a handler never counts as having used the key.
bool PatcherComponent::sendKeyMessageToObject(t_object *object, const SurfaceKeyPress &k, const char *message) {
  if (!object) return false;
  t_symbol *s = gensym(message);
  if (!my_object_getmethod(object, s)) return false;
  const t_qor_int code = qor_keycode_from_juce_keycode(k.key.getKeyCode()), mods = modifiers_of(k, true),
                    character = qor_character_from_juce_keypress(k.key);
  return object_method(object, s, view, (void *)(intptr_t)code, (void *)(intptr_t)mods,
                       (void *)(intptr_t)character) != nullptr;
}

bool PatcherComponent::keyPressedFromContentComponent(const juce::KeyPress &key) {
  return keyPressedOnSurface(SurfaceKeyPress::from(key, s_key_repeat.pressed(key)));
}

bool PatcherComponent::keyPressedOnSurface(const SurfaceKeyPress &k) {
  const juce::KeyPress &key = k.key;
  const juce::ModifierKeys mods = key.getModifiers();
  const int code = key.getKeyCode();
  const bool escape = code == juce::KeyPress::escapeKey;
  // A pending cord swallows all keys, and only escape has an effect. The early return also keeps
  // these presses from the key delegate and the kernel.
  if (pendingCord) {
    if (escape) abandonPendingLine();
    return true;
  }
  bool used = false;
  if (!getLocked() && !buttonDown) {
    const t_qor_int direction = arrow_direction(code);
    // With command held only arrows do something here. Any other key returns false at once,
    // without reaching the delegate or reportKeyDown.
    if (mods.isCommandDown()) return direction && selectNextBox(direction);
    if (code == juce::KeyPress::tabKey) {
      boxSelection.deselectAll();
      lineSelection.deselectAll();
      grabKeyboardFocus();
      return true;
    }
    if (direction && boxselectcount() && !moving) {
      nudgeSelection(direction, mods.isShiftDown());
      used = true;
    }
    if (!used && (boxselectcount() || lineselectcount()) &&
        (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)) {
      // While the debugger is paused nothing is deleted, yet the key counts as used so that it
      // does not go on to typing or a command.
      if (!debugger_paused()) deleteSelection();
      used = true;
    }
    if (!used && code == kHelpKey) {
      if (boxselectcount() == 1) object_method_typed(view, gensym("help"), 0, nullptr, nullptr);
      else if (t_object *q = qor_object()) object_method_typed(q, gensym("docintro"), 0, nullptr, nullptr);
      used = true;
    }
    if (!used && boxselectcount() == 1 && !escape) used = typeIntoSelectedBox(key);
    if (!used && escape && (getInspectorButton() || getCircleMenu())) {
      freeInspectorButtonIfSafe();
      used = true;
    }
    // A held key does not run its command again, but its repeats can still reach the key delegate.
    if (!used && !k.repeat) used = runKeyCommand(key);
  }
  if (!used && view) used = sendKeyMessageToObject(((t_patcherview *)view)->v_keydelegate, k, "key");
  // Comes after the handling and does not depend on whether the press was used.
  reportKeyDown(k);
  if (!used) {
    if (escape && view) object_method(view, gensym("finddoneclicked"));
    return false;
  }
  if (auto *peer = getPeer()) peer->performAnyPendingRepaintsNow();
  return true;
}

// Starts from the first selected box and looks for its neighbour in the direction. With nothing
// selected it takes the patcher's first box, whatever the direction. If there is none it returns
// false and leaves the selection as it was.
bool PatcherComponent::selectNextBox(t_qor_int direction) {
  t_object *to = nullptr;
  long n = 0;
  t_atom *atoms = nullptr;
  if (boxselectcount() && getSelectedBoxes(&n, &atoms, 0, 0) == 0 && n)
    jpatcher_findnextbox(patcher, view, (t_object *)atom_getobj(atoms), direction, 0, nullptr, &to);
  else if (!boxselectcount())
    to = jpatcher_get_firstobject(patcher);
  if (atoms) sysmem_freeptr(atoms);
  if (!to) return false;
  t_atom a;
  atom_setobj(&a, to);
  setSelectedBoxes(1, &a);
  scrollSelectedObjectsIntoView(true);
  return true;
}

void PatcherComponent::nudgeSelection(t_qor_int direction, bool shift) {
  double sx = 1, sy = 1;
  const bool gridsnap = view && ((t_patcherview *)view)->v_gridsnap;
  // Shift reverses the view's grid setting. With snapping on, a plain arrow moves by a grid step
  // and shift by 1; with it off, the plain arrow moves by 1 and shift by a grid step.
  if (gridsnap != shift) jpatcher_get_gridsize(patcher, &sx, &sy);
  // Indexed by direction, with 1 to 4 as up, down, left and right, so both tables depend on the
  // values of the JPATCHER_DIR constants. Up is negative because y grows downwards.
  const double dx[] = {0, 0, 0, -sx, sx}, dy[] = {0, -sy, sy, 0, 0};
  beginMoveSelectedBoxes(false);
  // The move may not have started, and then there is nothing to shift or end.
  if (!moving) return;
  moveBoxes(dx[direction], dy[direction]);
  endMoveBoxes();
}

bool PatcherComponent::typeIntoSelectedBox(const juce::KeyPress &key) {
  const juce::ModifierKeys mods = key.getModifiers();
  const bool autoEdit = preferences_getlong(getPresentation() ? "autoboxedit_presentation" : "autoboxedit_patching");
  // Return opens the box even when the preference is off; other keys need the preference for the
  // current mode. Selected cords, command, alt or a paused debugger rule it out for every key.
  if (!(autoEdit || key.getKeyCode() == juce::KeyPress::returnKey) || lineselectcount() || mods.isCommandDown() ||
      mods.isAltDown() || debugger_paused())
    return false;
  BoxComponent *box = dynamic_cast<BoxComponent *>(boxSelection.getSelectedItem(0));
  // The selection is cleared only after the edit has begun, so a box that refuses it stays
  // selected and the key can go on to the commands.
  if (!box || !box->beginEdit(&key)) return false;
  boxSelection.deselectAll();
  return true;
}

bool PatcherComponent::runKeyCommand(const juce::KeyPress &key) {
  const t_atom *command = lookup_key_command(key.getTextCharacter());
  if (!command) return false;
  // The command gets the mouse position in canvas coordinates, moved to the grid when the view
  // snaps.
  const juce::Point<int> mouse = world->getLocalPoint(this, getMouseXYRelative());
  double cx = 0, cy = 0;
  worldToCanvas(mouse.x, mouse.y, cx, cy);
  if (view && ((t_patcherview *)view)->v_gridsnap) jpatcher_snappointtogrid(patcher, &cx, &cy);
  // A command not enabled for this patcher's class namespace leaves the key unused, so the key
  // delegate still gets it.
  if (!interface_keycommand_enabled(command, object_attr_getsym(patcher, gensym("classnamespace")))) return false;
  sendKeyCommand(command, cx, cy);
  return true;
}

// The record: argument count with the selector, a spare atom, the selector,
// the arguments. A method that takes direct calls gets (count, arguments, x,
// y); a typed one the arguments followed by x and y as atoms.
void PatcherComponent::sendKeyCommand(const t_atom *command, double x, double y) {
  t_symbol *selector = atom_getsym(command + 2);
  // The stored count includes the selector: 3 means two arguments, at atoms 3 and 4. A count of 0
  // is held at no arguments instead of -1.
  const t_qor_int args = std::max<t_qor_int>(0, atom_getlong(command) - 1);
  if (!view) return;
  t_messlist *m = class_mess(object_class(view), selector);
  if (m && m->m_type[0] == A_CANT) {
    dispatch_call<void *, t_object *, t_qor_int, t_atom *, double, double>(m->m_fun, view, args,
                                                                              (t_atom *)command + 3, x, y);
    return;
  }
  // The arguments are copied because two more atoms are needed for x and y, and the command record
  // must not change.
  std::vector<t_atom> av(command + 3, command + 3 + args);
  av.resize(av.size() + 2);
  atom_setfloat(&av[av.size() - 2], x);
  atom_setfloat(&av[av.size() - 1], y);
  object_method_typed(view, selector, (t_qor_int)av.size(), av.data(), nullptr);
}

void PatcherComponent::reportKeyDown(const SurfaceKeyPress &k) {
  if (debugger_paused()) return;
  for (size_t i = s_current_keys_down.size(); i-- > 0;) {
    if (s_current_keys_down[i].key.getKeyCode() != k.key.getKeyCode()) continue;
    // A repeat of a key already recorded is dropped, so the kernel hears one key down for each
    // press.
    if (k.repeat) return;
    report_key_up(k);  // the recorded press's release was missed
    s_current_keys_down.erase(s_current_keys_down.begin() + (long)i);
    break;
  }
  // A surface nested inside another one does not report or record the press itself.
  if (findParentComponentOfClass<PatcherComponent>()) return;
  report_key_down(k);
  s_current_keys_down.push_back(k);
}

bool PatcherComponent::keyStateChangedFromContentComponent(bool isKeyDown) {
  // Comes before the debugger check, so that repeat tracking stays current during a pause.
  s_key_repeat.stateChanged(isKeyDown);
  if (debugger_paused()) return false;  // releases stay recorded until it goes on
  // Running from the back keeps the indices still to be visited valid when an entry is erased.
  for (size_t i = s_current_keys_down.size(); i-- > 0;) {
    // This has to be a copy, because k is still sent to the key delegate after its entry has been
    // erased.
    const SurfaceKeyPress k = s_current_keys_down[i];
    if (juce::KeyPress::isKeyCurrentlyDown(k.key.getKeyCode()) || k.key.isCurrentlyDown()) continue;
    report_key_up(k);
    s_current_keys_down.erase(s_current_keys_down.begin() + (long)i);
    if (view) sendKeyMessageToObject(((t_patcherview *)view)->v_keydelegate, k, "keyup");
  }
  return false;
}

bool PatcherContentComponent::keyPressed(const juce::KeyPress &key) {
  return owner && owner->keyPressedFromContentComponent(key);
}

bool PatcherContentComponent::keyStateChanged(bool isKeyDown) {
  return owner && owner->keyStateChangedFromContentComponent(isKeyDown);
}

}  // namespace qor_view
