// Key codes, characters and modifier bits of the program, the modifier keys
// held now, and the toolkit's command ids of the edit commands.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Modifier bits.
enum e_qor_modifiers {
  QOR_MOD_COMMAND = 1,
  QOR_MOD_SHIFT = 2,
  QOR_MOD_CONTROL = 4,
  QOR_MOD_OPTION = 8,
  QOR_MOD_LEFTBUTTON = 16,
  QOR_MOD_RIGHTBUTTON = 32,
  QOR_MOD_MIDDLEBUTTON = 64,
  QOR_MOD_POPUP = 128,
  QOR_MOD_CAPSLOCK = 256,
  QOR_MOD_REPEAT = 512
};

// Key codes of named keys; every other key keeps its toolkit code, with
// capital letters made lower case.
enum e_qor_keycodes {
  QOR_KEY_SPACE = -2,
  QOR_KEY_ESCAPE = -3,
  QOR_KEY_RETURN = -4,
  QOR_KEY_TAB = -5,
  QOR_KEY_DELETE = -6,
  QOR_KEY_BACKSPACE = -7,
  QOR_KEY_INSERT = -8,
  QOR_KEY_UPARROW = -9,
  QOR_KEY_DOWNARROW = -10,
  QOR_KEY_LEFTARROW = -11,
  QOR_KEY_RIGHTARROW = -12,
  QOR_KEY_PAGEUP = -13,
  QOR_KEY_PAGEDOWN = -14,
  QOR_KEY_HOME = -15,
  QOR_KEY_END = -16,
  QOR_KEY_F1 = -17,   // F1 to F16: -17 to -32
  QOR_KEY_F16 = -32,
  QOR_KEY_NUMPAD0 = -33,  // number pad 0 to 9: -33 to -42
  QOR_KEY_NUMPADADD = -43,
  QOR_KEY_NUMPADSUBTRACT = -44,
  QOR_KEY_NUMPADMULTIPLY = -45,
  QOR_KEY_NUMPADDIVIDE = -46,
  QOR_KEY_NUMPADSEPARATOR = -47,
  QOR_KEY_NUMPADDECIMALPOINT = -48,
  QOR_KEY_NUMPADEQUALS = -49,
  QOR_KEY_NUMPADDELETE = -50,
  QOR_KEY_PLAY = -51,
  QOR_KEY_STOP = -52,
  QOR_KEY_FASTFORWARD = -53,
  QOR_KEY_REWIND = -54
};

QOR_API t_qor_int qor_keycode_from_juce_keycode(t_qor_int code);
// -54 to -2 back to the toolkit's named keys; any other value unchanged.
QOR_API t_qor_int juce_keycode_from_qor_keycode(t_qor_int code);
// 0 for the characters of keys that type nothing, else the character.
QOR_API t_qor_int juce_textcharacter_from_qor_character(t_qor_int character);
// The program character of a key from its toolkit key code, its text
// character and its program modifier bits.
QOR_API t_qor_int qor_character_from_key(t_qor_int keycode, t_qor_int textcharacter, t_qor_int modifiers);
// The bits of the event being handled (no repeat bit), and of the keyboard
// and mouse at this moment.
QOR_API t_qor_int jkeyboard_getcurrentmodifiers(void);
QOR_API t_qor_int jkeyboard_getcurrentmodifiers_realtime(void);
// Nonzero while caps lock is on (always 0 without a display).
QOR_API t_qor_int jkeyboard_capslock(void);
// The toolkit's command id of "cut", "copy", "paste", "selectall", "undo"
// and "redo"; 0 for any other name.
QOR_API t_qor_int jmenu_jucecommandid(t_symbol *name);

QOR_END_C
