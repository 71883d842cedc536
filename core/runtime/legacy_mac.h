// Entry points that old external code still calls: the per-thread exception
// state and the audio plug-in loader. None of them does anything.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void sysexception_set(void *state);
// Answers 0.
QOR_API t_qor_int sysexception_save(void *state);
QOR_API void sysexception_restore(void *state);
// Answers null.
QOR_API void *sysexception_currentthreadbuf(void);

// Loads nothing; answers null.
QOR_API void *vstplug_load(const char *name, short path);

QOR_END_C
