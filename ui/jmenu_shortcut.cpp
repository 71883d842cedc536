// Shortcut texts and their toolkit key presses.
#include "ui/jmenu_shortcut.h"
#include "ui/qor_menumodel.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

// Turns shortcut texts into a small record, and that record into a JUCE key press. Parsing
// collects the modifier bits first, then tries a function key if a capital F is present, and
// otherwise takes "del" or the last character as the key. Converting an empty record gives an
// invalid KeyPress, and only plain keys get the command modifier added.
void jmenu_parseshortcut(const char *text, t_jmenu_shortcut *out) {
  if (!out) return;
  *out = t_jmenu_shortcut{};
  if (!text || !*text) return;
  if (strstr(text, "shift")) out->modifiers |= JMENU_MOD_SHIFT;
  if (strstr(text, "alt") || strstr(text, "opt")) out->modifiers |= JMENU_MOD_ALT;
  if (strstr(text, "ctrl")) out->modifiers |= JMENU_MOD_CONTROL;
  const char *f = strchr(text, 'F');
  if (f && f[1]) {
    // "shift F5" gives 5 here; the SHRT_MAX bound keeps the cast to short exact.
    const long n = strtol(f + 1, nullptr, 10);
    if (n > 0 && n <= SHRT_MAX) {
      out->kind = JMENU_SHORTCUT_FUNCTION;
      out->key = JMENU_KEY_FUNCTION;
      out->fkey = (short)n;
    }
    return;  // "F0" or "Fx": no shortcut
  }
  out->kind = JMENU_SHORTCUT_KEY;
  if (strstr(text, "del")) {
    out->key = JMENU_KEY_DELETE_TEXT;
    out->special = JMENU_SPECIAL_DELETE;
  } else {
    // The last byte is the key, so "ctrl x" gives 120.
    out->key = (unsigned char)text[strlen(text) - 1];
  }
}

juce::KeyPress jmenu_shortcut_keypress(const t_jmenu_shortcut &s) {
  if (s.kind == JMENU_SHORTCUT_NONE) return {};
  int mods = 0;
  if (s.modifiers & JMENU_MOD_SHIFT) mods |= juce::ModifierKeys::shiftModifier;
  if (s.modifiers & JMENU_MOD_CONTROL) mods |= juce::ModifierKeys::ctrlModifier;
  if (s.modifiers & JMENU_MOD_ALT) mods |= juce::ModifierKeys::altModifier;
  if (s.kind == JMENU_SHORTCUT_FUNCTION) {
    if (s.fkey < 1 || s.fkey > 35) return {};  // the toolkit knows F1 to F35
    return juce::KeyPress(juce::KeyPress::F1Key + s.fkey - 1, juce::ModifierKeys(mods), 0);
  }
  // On Linux and Windows JUCE defines this as the ctrl bit, so "x" and "ctrl x" make the same
  // press there.
  mods |= juce::ModifierKeys::commandModifier;
  // Delete is its own key: the text code 9 would be Tab for the toolkit.
  if (s.special == JMENU_SPECIAL_DELETE)
    return juce::KeyPress(juce::KeyPress::deleteKey, juce::ModifierKeys(mods), 0);
  const juce::juce_wchar c = juce::CharacterFunctions::toLowerCase((juce::juce_wchar)s.key);
  return juce::KeyPress((int)c, juce::ModifierKeys(mods), c);
}
