// Key presses of patcher views into the key objects, and the plug-in
// edition hooks.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Key routing for patcher views; nonzero when a key object was fed.
QOR_API t_qor_int qor_unicodekeydown(t_qor_int character, t_qor_int keycode, t_qor_int modifiers,
                                       t_qor_int code);
QOR_API t_qor_int qor_unicodekeyup(t_qor_int character, t_qor_int keycode, t_qor_int modifiers,
                                     t_qor_int code);
QOR_API void qor_dounicodekey(void **outlets, t_qor_int character, t_qor_int keycode, t_qor_int modifiers,
                              t_qor_int code);
// The classic event-modifier mask of the toolkit's modifier bits.
QOR_API t_qor_int qor_classicmodifiers(t_qor_int modifiers);
QOR_API t_qor_int qor_dokey(void *keyout, void *codeout, void *modout, t_qor_int code, t_qor_int modifiers);

// Plug-in edition hooks (only hold values in this application).
QOR_API void plug_init(void);
QOR_API void plug_free(void);
QOR_API void vonk_init(void);
QOR_API void _terminate_(void);
QOR_API void vonk_idle(void);
QOR_API t_qor_int plug_dokey(t_qor_int key, t_qor_int ignored, t_qor_int modifiers);

QOR_END_C
