// What the qor receiver's application handlers offer the application and
// its tests: the start-up step that makes the receiver, the quit sequence,
// opening documents, tracing, URLs and the switches only these handlers keep.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/qor_receiver.h"

QOR_BEGIN_C

// Start-up step: binds "#N" to the built-in object table's record, builds the
// classes, makes the receiver and binds "qor", binds "g_qor_newest", sets the
// default font preferences, starts the rendezvous links and the placeholder.
QOR_API void m_obj_init(void);
// The patcher opened with "openfilefront" under the name, or null.
QOR_API t_object *qor_openfrontpatcher(t_symbol *name);
// The quit sequence (also the application's answer to a quit request).
QOR_API void wind_quit(void);
// While 1, files created by the kernel get no file type code.
QOR_API extern char g_qor_notypeinfo;
// Set by "optionsdirty" (a toggled option); the preference writer clears it.
QOR_API extern char g_qor_optionsdirty;

// The tracing switch (watchpoints made and freed).
QOR_API void trace_enable(t_qor_int on);
// Overdrive lock levels (tracing runs without pre-emption).
QOR_API void qor_lockoverdrive(t_qor *x, t_qor_int flag);
QOR_API void qor_unlockoverdrive(t_qor *x, t_qor_int flag);

// Opens a URL in the user's browser: only http, https and file URLs, through
// an argument vector (never a shell). 0 when launched.
typedef int (*t_qor_urlspawner)(const char *const *argv);
// Replaces the spawner (null: the default, posix_spawnp of xdg-open); answers
// the previous one.
QOR_API t_qor_urlspawner qor_set_urlspawner(t_qor_urlspawner fn);
QOR_API t_qor_err qor_launchurl(const char *url);
// Whether the URL's scheme is http, https or file.
QOR_API t_qor_int qor_url_allowed(const char *url);

// Default patcher size (their query messages only).
QOR_API extern short g_qor_defaultpatcherwidth;
QOR_API extern short g_qor_defaultpatcherheight;
// Autobox edit and select text on click, for patching and presentation mode.
QOR_API extern char g_qor_autoboxedit_patching;
QOR_API extern char g_qor_autoboxedit_presentation;
QOR_API extern char g_qor_selecttextonclick_patching;
QOR_API extern char g_qor_selecttextonclick_presentation;
// The new-object-list option.
QOR_API extern char g_qor_newobjectlist;

QOR_END_C
