// Key codes, characters and modifier bits between the toolkit and the program.
#include "graphics/jkeyboard.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/objects/symbol.h"
#include "graphics/jkeyboard_juce.h"

namespace {

using juce::KeyPress;
using juce::ModifierKeys;

// Toolkit named keys in program order: entry i has program code -2 - i.
const std::array<int, 53> &named_keys() {
  // The position is the code, so the order must match e_qor_keycodes: upKey at index 7 gives -2 -
  // 7 = -9, QOR_KEY_UPARROW. Inserting a key in the middle would shift the codes of all later
  // ones. As a function-local static the array is filled at the first call, so it does not depend
  // on when the toolkit's own key constants are initialised.
  static const std::array<int, 53> keys = {
      KeyPress::spaceKey,        KeyPress::escapeKey,         KeyPress::returnKey,
      KeyPress::tabKey,          KeyPress::deleteKey,         KeyPress::backspaceKey,
      KeyPress::insertKey,       KeyPress::upKey,             KeyPress::downKey,
      KeyPress::leftKey,         KeyPress::rightKey,          KeyPress::pageUpKey,
      KeyPress::pageDownKey,     KeyPress::homeKey,           KeyPress::endKey,
      KeyPress::F1Key,           KeyPress::F2Key,             KeyPress::F3Key,
      KeyPress::F4Key,           KeyPress::F5Key,             KeyPress::F6Key,
      KeyPress::F7Key,           KeyPress::F8Key,             KeyPress::F9Key,
      KeyPress::F10Key,          KeyPress::F11Key,            KeyPress::F12Key,
      KeyPress::F13Key,          KeyPress::F14Key,            KeyPress::F15Key,
      KeyPress::F16Key,          KeyPress::numberPad0,        KeyPress::numberPad1,
      KeyPress::numberPad2,      KeyPress::numberPad3,        KeyPress::numberPad4,
      KeyPress::numberPad5,      KeyPress::numberPad6,        KeyPress::numberPad7,
      KeyPress::numberPad8,      KeyPress::numberPad9,        KeyPress::numberPadAdd,
      KeyPress::numberPadSubtract, KeyPress::numberPadMultiply, KeyPress::numberPadDivide,
      KeyPress::numberPadSeparator, KeyPress::numberPadDecimalPoint, KeyPress::numberPadEquals,
      KeyPress::numberPadDelete, KeyPress::playKey,           KeyPress::stopKey,
      KeyPress::fastForwardKey,  KeyPress::rewindKey};
  return keys;
}

// Keys whose program character is fixed.
t_qor_int fixed_character(t_qor_int keycode) {
  // The characters given here and the 16 below are the ones juce_textcharacter_from_qor_character
  // turns into 0; keep the two sets in step.
  const std::pair<int, t_qor_int> table[] = {
      {KeyPress::leftKey, 28},  {KeyPress::rightKey, 29},   {KeyPress::upKey, 30},    {KeyPress::downKey, 31},
      {KeyPress::pageUpKey, 11}, {KeyPress::pageDownKey, 12}, {KeyPress::homeKey, 1}, {KeyPress::endKey, 4},
      {KeyPress::deleteKey, 127}};
  for (const auto &[key, c] : table)
    if (key == keycode) return c;
  const int functions[] = {KeyPress::F1Key, KeyPress::F2Key, KeyPress::F3Key,  KeyPress::F4Key,
                           KeyPress::F5Key, KeyPress::F6Key, KeyPress::F7Key,  KeyPress::F8Key,
                           KeyPress::F9Key, KeyPress::F10Key, KeyPress::F11Key, KeyPress::F12Key};
  // F1 to F12 share one character, so only the key code tells them apart. F13 to F16 are not
  // listed and keep their text character.
  for (int f : functions)
    if (f == keycode) return 16;
  // No fixed character; the caller tests for >= 0 before using the result.
  return -1;
}

// Expects a toolkit key code, not one of the program's negative codes.
bool is_named(t_qor_int keycode) {
  const auto &keys = named_keys();
  return std::find(keys.begin(), keys.end(), (int)keycode) != keys.end();
}

}  // namespace

t_qor_int qor_keycode_from_juce_keycode(t_qor_int code) {
  // Letters become lower case: 'A' (65) gives 97. This does not depend on Shift, which is reported
  // in the modifier bits.
  if (code >= 'A' && code <= 'Z') return code + ('a' - 'A');
  const auto &keys = named_keys();
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == code) return -2 - (t_qor_int)i;
  // Neither a capital letter nor a named key: the toolkit code passes through.
  return code;
}

t_qor_int juce_keycode_from_qor_keycode(t_qor_int code) {
  // Undoes -2 - i: -9 gives index 7, upKey. The bounds match the 53 entries of named_keys, so they
  // must change with the array. Letters are not raised again: 97 stays 97, although
  // qor_keycode_from_juce_keycode may have made it from 65.
  if (code <= -2 && code >= -54) return named_keys()[(size_t)(-2 - code)];
  return code;
}

t_qor_int juce_textcharacter_from_qor_character(t_qor_int c) {
  switch (c) {
    // These are the values fixed_character hands out. The test sees only the value, so a control
    // character with the same number, such as the 1 of Control+A, gives 0 as well.
    case 1: case 4: case 11: case 12: case 16: case 28: case 29: case 30: case 31: case 127:
      return 0;
    default:
      return c;
  }
}

t_qor_int qor_character_from_key(t_qor_int keycode, t_qor_int text, t_qor_int modifiers) {
  // A fixed character wins over the text the toolkit reports for the key.
  const t_qor_int fixed = fixed_character(keycode);
  t_qor_int c = fixed >= 0 ? fixed : text;
  // The display types control characters under Ctrl, which is the command
  // key here: a command key press keeps the key's own character.
  if ((modifiers & QOR_MOD_COMMAND) && c >= 0 && c < 32 && fixed < 0 && !is_named(keycode) && keycode > 32 &&
      keycode < 127) {
    // Command+C that arrives as text 3 with key code 67 becomes 67 here, and 99 on the next line
    // unless Shift is held. Keys with a fixed character, named keys and codes outside 33 to 126
    // keep c as it was.
    c = keycode;
    if (c >= 'A' && c <= 'Z' && !(modifiers & QOR_MOD_SHIFT)) c += 'a' - 'A';
  }
  // Control without Option is tested last and overrides the character chosen above. With Option
  // also held, c stands.
  if ((modifiers & QOR_MOD_CONTROL) && !(modifiers & QOR_MOD_OPTION)) {
    t_qor_int k = keycode;
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    // Codes 64 to 95 map to 0 to 31, with small letters raised first: 'c' (99) becomes 67 and
    // gives 3. A key such as '1' (49) gives -15, fails the range test and falls through to c.
    k -= 64;
    if (k >= 0 && k < 32) return k;
  }
  return c;
}

// ---- Toolkit modifier flags --------------------------------------------------------

juce::ModifierKeys qor_juce_modifiers_with_capslock(juce::ModifierKeys mods) {
  // The display is asked at each call, so the flag shows caps lock as it is now, not as it was
  // when mods were recorded.
  return jkeyboard_capslock() ? mods.withFlags(QOR_JUCE_CAPSLOCK_FLAG) : mods;
}

t_qor_int qor_modifiers_from_juce_modifier_keys(juce::ModifierKeys mods, t_qor_int repeat) {
  // The raw flags are needed because caps lock travels as an extra bit that is not one of the
  // toolkit's own modifiers.
  const int f = mods.getRawFlags();
  t_qor_int bits = 0;
  if (f & ModifierKeys::commandModifier) bits |= QOR_MOD_COMMAND;
  if (f & ModifierKeys::shiftModifier) bits |= QOR_MOD_SHIFT;
  // Where Ctrl is the command key there is no separate control key.
  if (ModifierKeys::ctrlModifier != ModifierKeys::commandModifier && (f & ModifierKeys::ctrlModifier))
    bits |= QOR_MOD_CONTROL;
  if (f & ModifierKeys::altModifier) bits |= QOR_MOD_OPTION;
  if (f & ModifierKeys::leftButtonModifier) bits |= QOR_MOD_LEFTBUTTON;
  if (f & ModifierKeys::rightButtonModifier) bits |= QOR_MOD_RIGHTBUTTON;
  if (f & ModifierKeys::middleButtonModifier) bits |= QOR_MOD_MIDDLEBUTTON;
  if (f & ModifierKeys::popupMenuClickModifier) bits |= QOR_MOD_POPUP;
  if (f & QOR_JUCE_CAPSLOCK_FLAG) bits |= QOR_MOD_CAPSLOCK;
  // Repeat has no toolkit flag, so the caller must supply it.
  if (repeat) bits |= QOR_MOD_REPEAT;
  return bits;
}

juce::ModifierKeys juce_modifiers_from_qor_modifiers(t_qor_int bits) {
  int f = 0;
  if (bits & QOR_MOD_COMMAND) f |= ModifierKeys::commandModifier;
  if (bits & QOR_MOD_SHIFT) f |= ModifierKeys::shiftModifier;
  // Where the toolkit uses one flag for Ctrl and command, a control bit does not survive the round
  // trip: it comes back as QOR_MOD_COMMAND.
  if (bits & QOR_MOD_CONTROL) f |= ModifierKeys::ctrlModifier;
  if (bits & QOR_MOD_OPTION) f |= ModifierKeys::altModifier;
  if (bits & QOR_MOD_LEFTBUTTON) f |= ModifierKeys::leftButtonModifier;
  if (bits & QOR_MOD_RIGHTBUTTON) f |= ModifierKeys::rightButtonModifier;
  if (bits & QOR_MOD_MIDDLEBUTTON) f |= ModifierKeys::middleButtonModifier;
  if (bits & QOR_MOD_POPUP) f |= ModifierKeys::popupMenuClickModifier;
  return ModifierKeys(f);
}

t_qor_int qor_character_from_juce_keypress(const juce::KeyPress &key) {
  // Takes the modifiers stored in the key press, not those held now. Caps lock is not added, since
  // qor_character_from_key looks only at command, shift, control and option.
  return qor_character_from_key(key.getKeyCode(), (t_qor_int)key.getTextCharacter(),
                                qor_modifiers_from_juce_modifier_keys(key.getModifiers(), 0));
}

t_qor_int jkeyboard_getcurrentmodifiers(void) {
  // Only the toolkit's part belongs to the event being handled; caps lock is read from the display
  // during the call.
  return qor_modifiers_from_juce_modifier_keys(qor_juce_modifiers_with_capslock(ModifierKeys::currentModifiers), 0);
}

t_qor_int jkeyboard_getcurrentmodifiers_realtime(void) {
  return qor_modifiers_from_juce_modifier_keys(
      qor_juce_modifiers_with_capslock(ModifierKeys::getCurrentModifiersRealtime()), 0);
}

t_qor_int jmenu_jucecommandid(t_symbol *name) {
  // Null gives 0, the same answer as an unknown name.
  if (!name) return 0;
  const std::pair<const char *, int> ids[] = {{"cut", juce::StandardApplicationCommandIDs::cut},
                                              {"copy", juce::StandardApplicationCommandIDs::copy},
                                              {"paste", juce::StandardApplicationCommandIDs::paste},
                                              {"selectall", juce::StandardApplicationCommandIDs::selectAll},
                                              {"undo", juce::StandardApplicationCommandIDs::undo},
                                              {"redo", juce::StandardApplicationCommandIDs::redo}};
  // Compares symbol pointers, not text, which relies on gensym answering the same symbol for the
  // same name.
  for (const auto &[n, id] : ids)
    if (gensym(n) == name) return id;
  return 0;
}
