// What the kernel uses of the key and keyup objects: their classes and the
// outlets through which key presses reach them.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

QOR_API void key_initclass(void);
QOR_API void keyup_initclass(void);
// The key objects' outlets: character, key code, modifiers, platform-
// independent code (null while none exists).
QOR_API extern void *g_key_outlets[4];
QOR_API extern void *g_keyup_outlets[4];

QOR_END_C
