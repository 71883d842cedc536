// The key and keyup objects: each reports every key pressed (key) or
// released (keyup) in the application through four shared sources that the
// kernel's key dispatch feeds.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void key_initclass(void);
QOR_API void keyup_initclass(void);
// Constructors (no arguments); the built-in object table names them too.
QOR_API void *key_new(void);
QOR_API void *keyup_new(void);
// The shared sources: character, key code, modifiers, platform-independent
// code; free-standing outlets made by the first object of each class (null
// before), kept until quit.
QOR_API extern void *g_key_outlets[4];
QOR_API extern void *g_keyup_outlets[4];

QOR_END_C
