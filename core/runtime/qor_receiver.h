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

// Set when quitting has been decided.
QOR_API extern char g_qor_quit;
// The kernel debug switch ("debug").
QOR_API extern char g_qor_debug;
// The refresh switch read by the preference "enablerefresh".
QOR_API extern char g_qor_enablerefresh;

QOR_END_C
