// Alerts and save prompts of the kernel, shown through the window layer
// (which without windows writes each alert as one console line and answers
// its first button). Texts that do not fit their buffers are cut on a
// character boundary.
#pragma once

#include "core/runtime/console.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Alert text buffers: 256 bytes for alerts, 2048 for the save prompt.
#define QOR_ALERT_CHARS 256
#define QOR_SAVEPROMPT_CHARS 2048

// An alert with the formatted text and the single button "OK". Off the main
// thread the text goes to warn_defer.
QOR_API void ouchstring(const char *fmt, ...) QOR_PRINTF(1, 2);
// Shows the text later on the main thread; while one is pending, a further
// text is dropped. The text is shown as it is, never read as a format.
QOR_API void warn_defer(const char *text);
// Whether a deferred warning waits to be shown.
QOR_API t_qor_int warn_defer_pending(void);
// The alert "Yes", "No", "Cancel" with the formatted text: the button number.
QOR_API t_qor_int advise(const char *fmt, ...) QOR_PRINTF(1, 2);
// An alert with an explanation and up to three buttons; 0 for a null text.
QOR_API t_qor_int advise_explain(const char *text, const char *explanation, const char *b1, const char *b2,
                                   const char *b3);
// The same attached to the window's system window ("getsyswind").
QOR_API t_qor_int wind_advise_explain(t_object *window, const char *text, const char *explanation, const char *b1,
                                        const char *b2, const char *b3);
// The save prompt "Save", "Cancel", "Don't Save" attached to the window,
// answered 1 Save, 2 Don't Save, 3 Cancel.
QOR_API t_qor_int wind_advise(t_object *window, const char *fmt, ...) QOR_PRINTF(2, 3);
// An alert with a message, its explanation and the button "OK".
QOR_API void ouch_alert(const char *text, const char *informative);
// Shows "Out of memory".
QOR_API void memouch(void);
// Reports "<name>: read failed" as an error.
QOR_API void readerror(const char *name);

// Sets the switch the window layer reads when it next asks whether to save
// a closing window.
QOR_API void wind_nocancel(void);
QOR_API extern char g_qor_windnocancel;

QOR_END_C
