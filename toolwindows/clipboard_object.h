// The class "clipboard" (in "nobox"): a caller makes one, sends it one
// message and frees it. It holds no content: every message reads or writes the
// system clipboard (systemclip.h). Data types, one bit each: 1 any text, 2 the
// old text form of boxes, 4 patcher JSON (plain or compressed), 8 a picture,
// 16 attribute JSON.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

enum e_qor_clipboard_type {
  QOR_CLIPBOARD_TEXT = 1,
  QOR_CLIPBOARD_OLDTEXT = 2,
  QOR_CLIPBOARD_PATCHER = 4,
  QOR_CLIPBOARD_PICTURE = 8,
  QOR_CLIPBOARD_ATTRIBUTES = 16,
  QOR_CLIPBOARD_OTHERTEXT = 256  // text that is none of 2, 4 and 16
};

QOR_API void clipboard_initclass(void);
// The type of a text (2, 4, 16 or 256); length bytes of it are looked at.
QOR_API t_qor_int clipboard_getdatatypeforhandle(const char *text, t_qor_size length);

QOR_END_C
