// Shortcut texts: their parsed kind, key and modifiers, and the toolkit key
// presses menus and key mappings use.
#include <gtest/gtest.h>

#include "ui/jmenu_shortcut.h"
#include "ui/qor_menumodel.h"

namespace {

struct ParseCase {
  const char *text;
  short kind;
  int32_t key;
  short fkey;
  short modifiers;
  short special;
};

TEST(ShortcutText, ParsesModifiersFunctionKeysAndDelete) {
  const ParseCase cases[] = {
      {"shift F5", JMENU_SHORTCUT_FUNCTION, JMENU_KEY_FUNCTION, 5, JMENU_MOD_SHIFT, 0},
      {"ctrl F", JMENU_SHORTCUT_KEY, 'F', 0, JMENU_MOD_CONTROL, 0},
      {"alt del", JMENU_SHORTCUT_KEY, JMENU_KEY_DELETE_TEXT, 0, JMENU_MOD_ALT, JMENU_SPECIAL_DELETE},
      {"F12", JMENU_SHORTCUT_FUNCTION, JMENU_KEY_FUNCTION, 12, 0, 0},
      {"F0", JMENU_SHORTCUT_NONE, 0, 0, 0, 0},
      {"F", JMENU_SHORTCUT_KEY, 'F', 0, 0, 0},
      {"shift n", JMENU_SHORTCUT_KEY, 'n', 0, JMENU_MOD_SHIFT, 0},
      {"opt shift x", JMENU_SHORTCUT_KEY, 'x', 0, JMENU_MOD_SHIFT | JMENU_MOD_ALT, 0},
      {"w", JMENU_SHORTCUT_KEY, 'w', 0, 0, 0},
      {"", JMENU_SHORTCUT_NONE, 0, 0, 0, 0},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.text);
    t_jmenu_shortcut s;
    jmenu_parseshortcut(c.text, &s);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.key, c.key);
    EXPECT_EQ(s.fkey, c.fkey);
    EXPECT_EQ(s.modifiers, c.modifiers);
    EXPECT_EQ(s.special, c.special);
  }
  t_jmenu_shortcut s;
  jmenu_parseshortcut(nullptr, &s);
  EXPECT_EQ(s.kind, JMENU_SHORTCUT_NONE);
}

juce::KeyPress keypress_of(const char *text) {
  t_jmenu_shortcut s;
  jmenu_parseshortcut(text, &s);
  return jmenu_shortcut_keypress(s);
}

TEST(ShortcutText, BecomesTheToolkitKeyPress) {
  using juce::KeyPress;
  using juce::ModifierKeys;
  const int cmd = ModifierKeys::commandModifier, shift = ModifierKeys::shiftModifier;
  EXPECT_EQ(keypress_of("shift n"), KeyPress('n', ModifierKeys(cmd | shift), 'n'));
  EXPECT_EQ(keypress_of("w"), KeyPress('w', ModifierKeys(cmd), 'w'));
  // The command key is Ctrl here: "ctrl x" and "x" are one key press.
  EXPECT_EQ(keypress_of("ctrl x"), keypress_of("x"));
  // A function key needs no command key.
  EXPECT_EQ(keypress_of("shift F5"), KeyPress(KeyPress::F5Key, ModifierKeys(shift), 0));
  EXPECT_EQ(keypress_of("F12"), KeyPress(KeyPress::F12Key, ModifierKeys(), 0));
  EXPECT_FALSE(keypress_of("F0").isValid());
  EXPECT_FALSE(keypress_of("F99").isValid());
  // Delete is the Delete key, not the text code 9 (Tab).
  const KeyPress del = keypress_of("alt del");
  EXPECT_EQ(del.getKeyCode(), KeyPress::deleteKey);
  EXPECT_NE(del.getKeyCode(), KeyPress::tabKey);
  EXPECT_TRUE(del.getModifiers().isAltDown());
  EXPECT_TRUE(del.getModifiers().isCommandDown());
}

}  // namespace
