// Alerts of the kernel. There are no alert windows yet: an alert's texts go
// to the console as error lines, from any thread.
#pragma once

#include "core/console.h"
#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// An alert with the formatted text (cut to 255 characters) and an OK button.
QOR_API void ouchstring(const char *fmt, ...) QOR_PRINTF(1, 2);
// An alert with a message and its explanation.
QOR_API void ouch_alert(const char *text, const char *informative);
// Reports "<name>: read failed" as an error.
QOR_API void readerror(const char *name);

QOR_END_C
