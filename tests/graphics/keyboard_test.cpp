// Key codes, characters and modifier bits between the toolkit and the
// program, in the form they take on Linux (Ctrl is the command key, a
// context click is the right button).
#include <gtest/gtest.h>

#include "core/objects/symbol.h"
#include "graphics/jkeyboard_juce.h"
#include "kernel_fixture.h"

namespace {

using juce::KeyPress;
using juce::ModifierKeys;

// Letters are folded to lower case and digits kept. Named keys run in sequences: function key n is
// -16 - n, so F5 is -21 and F16 is -32, and number pad digit d is -33 - d, so 9 is -42.
TEST(KeyCodes, LettersLowerCaseAndNamedKeysNegative) {
  const struct {
    int juce;
    t_qor_int qor;
  } cases[] = {{'A', 97},  {'Z', 122}, {'a', 97}, {'1', 49}, {KeyPress::spaceKey, -2},
               {KeyPress::escapeKey, -3}, {KeyPress::returnKey, -4}, {KeyPress::tabKey, -5},
               {KeyPress::deleteKey, -6}, {KeyPress::backspaceKey, -7}, {KeyPress::upKey, -9},
               {KeyPress::rightKey, -12}, {KeyPress::endKey, -16}, {KeyPress::F1Key, -17},
               {KeyPress::F5Key, -21}, {KeyPress::F13Key, -29}, {KeyPress::F16Key, -32},
               {KeyPress::numberPad0, -33}, {KeyPress::numberPad9, -42}, {KeyPress::numberPadDelete, -50},
               {KeyPress::playKey, -51}, {KeyPress::rewindKey, -54}};
  for (const auto &c : cases) {
    // One EXPECT line serves the whole table, so the trace names the key of a failing row.
    SCOPED_TRACE(c.juce);
    EXPECT_EQ(qor_keycode_from_juce_keycode(c.juce), c.qor);
  }
  EXPECT_EQ(juce_keycode_from_qor_keycode(-29), KeyPress::F13Key);
}

TEST(KeyCodes, EveryNamedCodeGoesBackAndForth) {
  // Starts from the program's code, because the other direction loses letter case: 'A' and 'a'
  // both become 97. The loop also proves the codes distinct, since two codes sharing a toolkit key
  // could not both return.
  for (t_qor_int code = -54; code <= -2; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(qor_keycode_from_juce_keycode(juce_keycode_from_qor_keycode(code)), code);
  }
  // Other values, letters of either case included, are answered unchanged.
  for (t_qor_int code : {-1, -55, 0, 65, 97, 49})
    EXPECT_EQ(juce_keycode_from_qor_keycode(code), code);
}

// Keys with text 0 must get their character from the key code alone. The function keys tested up
// to F12 share 16, while F13 gives 0. For 'a' and return the typed text is the answer.
TEST(KeyCharacters, FixedCharactersOfNavigationAndFunctionKeys) {
  const struct {
    int key;
    juce::juce_wchar text;
    t_qor_int character;
  } cases[] = {{KeyPress::leftKey, 0, 28},     {KeyPress::rightKey, 0, 29}, {KeyPress::upKey, 0, 30},
               {KeyPress::downKey, 0, 31},     {KeyPress::pageUpKey, 0, 11}, {KeyPress::pageDownKey, 0, 12},
               {KeyPress::homeKey, 0, 1},      {KeyPress::endKey, 0, 4},    {KeyPress::deleteKey, 0, 127},
               {KeyPress::F1Key, 0, 16},       {KeyPress::F5Key, 0, 16},    {KeyPress::F12Key, 0, 16},
               {KeyPress::F13Key, 0, 0},       {'a', 'a', 'a'},             {KeyPress::returnKey, 13, 13}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(qor_character_from_juce_keypress(KeyPress(c.key, ModifierKeys(), c.text)), c.character);
  }
}

// Control gives the capital letter's code minus 64, whichever case the key has: 'c' counts as 'C',
// 67 - 64 = 3, and '[' gives 91 - 64 = 27. With option also held, or when the result would be
// negative, the typed text is kept.
TEST(KeyCharacters, ControlRuleOnProgramBits) {
  EXPECT_EQ(qor_character_from_key('c', 'c', QOR_MOD_CONTROL), 3);
  EXPECT_EQ(qor_character_from_key('A', 'a', QOR_MOD_CONTROL), 1);
  EXPECT_EQ(qor_character_from_key('Z', 'z', QOR_MOD_CONTROL), 26);
  EXPECT_EQ(qor_character_from_key('[', '[', QOR_MOD_CONTROL), 27);
  EXPECT_EQ(qor_character_from_key('c', 0xe7, QOR_MOD_CONTROL | QOR_MOD_OPTION), 0xe7);
  EXPECT_EQ(qor_character_from_key('1', '1', QOR_MOD_CONTROL), '1');  // '1' - 64 is negative
}

// Ctrl arrives as the command bit, so the control rule above does not apply and the typed 3 must
// give way to the key's letter. That letter is lower case unless shift is held, even when the key
// code is a capital.
TEST(KeyCharacters, CtrlHereIsCommandAndKeepsTheKeysOwnCharacter) {
  // The display types control-C (3) as the text of Ctrl+C.
  EXPECT_EQ(qor_character_from_juce_keypress(KeyPress('C', ModifierKeys::ctrlModifier, 3)), 'c');
  EXPECT_EQ(qor_character_from_juce_keypress(KeyPress('c', ModifierKeys::ctrlModifier, 3)), 'c');
  EXPECT_EQ(
      qor_character_from_juce_keypress(KeyPress('C', ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier, 3)),
      'C');
  EXPECT_EQ(qor_character_from_juce_keypress(KeyPress(KeyPress::tabKey, ModifierKeys::ctrlModifier, 9)), 9);
  // Alt alone leaves the typed character as it is, so composed characters get through.
  EXPECT_EQ(qor_character_from_juce_keypress(KeyPress('c', ModifierKeys::altModifier, 0xe7)), 0xe7);
}

TEST(KeyCharacters, TextCharacterOfProgramCharacters) {
  // These numbers stand for navigation, delete and function keys, which type no text.
  for (t_qor_int c : {1, 4, 11, 12, 16, 28, 29, 30, 31, 127}) EXPECT_EQ(juce_textcharacter_from_qor_character(c), 0);
  // Being below 32 is not enough to be dropped: 3, 9, 13 and 27 are real text characters and must
  // pass.
  for (t_qor_int c : {3, 9, 13, 27, 97, 0xe9}) EXPECT_EQ(juce_textcharacter_from_qor_character(c), c);
}

// Bits add up: shift with command is 2 + 1 = 3, and a repeated press with shift is 512 + 2 = 514.
// The right button sets two bits, 128 + 32 = 160.
TEST(Modifiers, LinuxTable) {
  const struct {
    int flags;
    t_qor_int repeat;
    t_qor_int bits;
  } cases[] = {{0, 0, 0},
               {ModifierKeys::shiftModifier, 0, 2},
               {ModifierKeys::ctrlModifier, 0, 1},  // command, not control + pop-up
               {ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier, 0, 3},
               {ModifierKeys::altModifier, 0, 8},
               {ModifierKeys::leftButtonModifier, 0, 16},
               {ModifierKeys::rightButtonModifier, 0, 160},
               {ModifierKeys::middleButtonModifier, 0, 64},
               {QOR_JUCE_CAPSLOCK_FLAG, 0, 256},
               {ModifierKeys::shiftModifier, 1, 514}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(qor_modifiers_from_juce_modifier_keys(ModifierKeys(c.flags), c.repeat), c.bits);
  }
}

TEST(Modifiers, ToolkitFlagsFromProgramBits) {
  // Bit 128 is enough to mean the right button. It would come back as 160, which is why the round
  // trip below uses 160 and not 128.
  EXPECT_EQ(juce_modifiers_from_qor_modifiers(128).getRawFlags(), ModifierKeys::rightButtonModifier);
  EXPECT_EQ(juce_modifiers_from_qor_modifiers(1 | 2 | 8).getRawFlags(),
            ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier | ModifierKeys::altModifier);
  // Control and command share one toolkit flag here, so bit 4 cannot be told from bit 1
  // afterwards.
  EXPECT_EQ(juce_modifiers_from_qor_modifiers(4).getRawFlags(), ModifierKeys::ctrlModifier);
  EXPECT_EQ(juce_modifiers_from_qor_modifiers(16 | 64).getRawFlags(),
            ModifierKeys::leftButtonModifier | ModifierKeys::middleButtonModifier);
  EXPECT_EQ(juce_modifiers_from_qor_modifiers(256 | 512).getRawFlags(), 0);  // caps lock and repeat dropped
  // Program bits survive the way there and back, but for control (4), which
  // comes back as command here.
  for (t_qor_int bits : {1, 2, 3, 8, 16, 160, 64, 11})
    EXPECT_EQ(qor_modifiers_from_juce_modifier_keys(juce_modifiers_from_qor_modifiers(bits), 0), bits);
}

// The object remembers presses between calls, so the order of these lines matters. A second 'a' is
// a repeat, while 'b' is a new press even though no release of 'a' was reported.
TEST(Modifiers, KeyRepeatIsThePressOfAKeyAlreadyDown) {
  QorKeyRepeat r;
  EXPECT_FALSE(r.pressed(KeyPress('a')));
  EXPECT_TRUE(r.pressed(KeyPress('a')));
  EXPECT_FALSE(r.pressed(KeyPress('b')));
  // Reports that no key is down any more. Without it the next 'b' would count as a repeat.
  r.stateChanged(false);
  EXPECT_FALSE(r.pressed(KeyPress('b')));
}

// The ids are JUCE's standard application command ids. Names are matched by exact case, so "Cut"
// gives 0 like any name without an id.
TEST(EditCommands, ToolkitCommandIds) {
  const struct {
    const char *name;
    t_qor_int id;
  } cases[] = {{"cut", 4099}, {"copy", 4100}, {"paste", 4101}, {"selectall", 4102},
               {"undo", 4104}, {"redo", 4105}, {"clear", 0},     {"Cut", 0}};
  for (const auto &c : cases) EXPECT_EQ(jmenu_jucecommandid(gensym(c.name)), c.id) << c.name;
  // A null symbol is accepted and answered like an unknown name.
  EXPECT_EQ(jmenu_jucecommandid(nullptr), 0);
}

}  // namespace
