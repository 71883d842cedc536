// The global receiver `qor`: one instance of class "qor" (nobox), bound to the
// symbol "qor", through which patchers and the application change and query
// global settings and run application-wide commands. Also the placeholder
// `glimradummy` bound to "glimra" and "vyx" until the matrix library loads.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qor {
  t_object q_ob;
  t_object *activewindow;
  t_object *activenonfloatingwindow;
  t_qor_int eventinterval;     // ms between two main-thread ticks
  t_symbol *fontpanelfontname;
  float fontpanelfontsize;
  double mixerlatency;           // ms
  double mixerramptime;          // ms
  t_qor_int mixerparallel;
  t_qor_int mixerasyncmode;
  t_qor_int mixergbitmode;     // 0 off, 1 on, 2 automatic
  t_qor_int usedynamicdocs;
  t_qor_int openqorzip;
  t_qor_int scrollbarmode;     // 0 dynamic, 1 always, 2 system default
  char fontpanelfontface;
  double fontpanelfontcolor[4];  // red, green, blue, alpha
  t_qor_int quitting;          // 1 while the quit sequence runs
} t_qor;

typedef struct _glimradummy {
  t_object g_ob;
  t_qor_int g_loaded;
} t_glimradummy;

// Start-up step: binds "#N" to the built-in object table's record, builds the
// classes, makes the receiver and binds "qor", binds "g_qor_newest", sets the
// default font preferences, starts the rendezvous links and the placeholder.
QOR_API void m_obj_init(void);
QOR_API void qor_initclass(void);
QOR_API void *qor_new(void);
QOR_API void *glimradummy_new(void);
// The receiver made by m_obj_init (null before).
QOR_API t_qor *qor_receiver(void);

// Getter replies: a message to the thing bound to `to`; nothing when unbound.
QOR_API void qor_reply_long(t_symbol *to, t_qor_int value);

// The parameter path separator of patchers' parameter name paths ("::" at
// start); setting it answers the stored text.
QOR_API const char *qor_get_pattr_separator(void);
QOR_API const char *qor_set_pattr_separator(const char *separator);
// The file-database switch that "db.enable" sets; off at start.
QOR_API t_qor_int qor_db_enabled(void);
QOR_API void qor_reply_float(t_symbol *to, double value);

// The patcher opened with "openfilefront" under the name, or null.
QOR_API t_object *qor_openfrontpatcher(t_symbol *name);

// The quit sequence (also the application's answer to a quit request).
QOR_API void wind_quit(void);
// Set when quitting has been decided.
QOR_API extern char g_qor_quit;
// The kernel debug switch ("debug").
QOR_API extern char g_qor_debug;
// While 1, files created by the kernel get no file type code.
QOR_API extern char g_qor_notypeinfo;
// The refresh switch read by the preference "enablerefresh".
QOR_API extern char g_qor_enablerefresh;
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

QOR_END_C
