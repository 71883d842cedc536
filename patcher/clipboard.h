// What the clipboard holds, as a bit set of kinds. Patcher JSON, plain or
// compressed, is JCLIPBOARD_PATCHER_DICTIONARY.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

enum e_jclipboard_kinds {
  JCLIPBOARD_TEXT = 1,
  JCLIPBOARD_PATCHER_MESSAGES = 2,   // patcher text of the older message form
  JCLIPBOARD_PATCHER_DICTIONARY = 4,
  JCLIPBOARD_PICTURE = 8,
  JCLIPBOARD_ATTRIBUTES = 16  // a JSON object of attributes
};

QOR_API t_qor_int jclipboard_datatypes(void);

QOR_END_C
