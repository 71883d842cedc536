// Shortcut texts of the interface file ("shift F5", "alt del", "ctrl x").
#pragma once

#include "core/objects/qor_export.h"
#include <stdint.h>

#include "core/objects/qor_types.h"

QOR_BEGIN_C

enum e_jmenu_shortcut_kind { JMENU_SHORTCUT_NONE = 0, JMENU_SHORTCUT_KEY = 1, JMENU_SHORTCUT_FUNCTION = 2 };
enum e_jmenu_shortcut_modifier { JMENU_MOD_SHIFT = 1, JMENU_MOD_ALT = 2, JMENU_MOD_CONTROL = 4 };
enum { JMENU_SPECIAL_DELETE = 23, JMENU_KEY_DELETE_TEXT = 9, JMENU_KEY_FUNCTION = 16 };

typedef struct _jmenu_shortcut {
  int32_t key;        // character code
  short kind;         // e_jmenu_shortcut_kind
  short fkey;         // function key number
  short modifiers;    // e_jmenu_shortcut_modifier bits
  short special;      // JMENU_SPECIAL_DELETE or 0
} t_jmenu_shortcut;

// Parses the text (case-sensitive) into *out; a null or empty text is no
// shortcut.
QOR_API void jmenu_parseshortcut(const char *text, t_jmenu_shortcut *out);

QOR_END_C
