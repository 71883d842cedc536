// Objects through which a patcher reacts to its own life: closebang,
// freebang, active, opened, thispatcher and pcontrol.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct qelem;

typedef struct _opened {
  t_object o_ob;
  void *o_qelem;
  t_symbol *o_path;         // full path name of the last file taken
  t_symbol *o_file;
  t_symbol *o_type;         // four characters
  void *o_outs[3];          // path name, file name, type (left to right)
  t_qor_uint o_filter;    // four-character code; '----' takes every type
  t_symbol *o_patcher;      // patcher file to open for a file taken, or the empty symbol
  struct _opened *o_next;
} t_opened;

typedef struct _thispatcher {
  t_object t_ob;
  t_object *t_patcher;
  void *t_out;              // window information
  void *t_out2;             // the path name of a patcher file
  int16_t t_savewindow;
} t_thispatcher;

typedef struct _pcontrol {
  t_object c_ob;
  void *c_out;
  t_object *c_patcher;
} t_pcontrol;

// Offers a file to the opened objects, newest first; 1 when one took it.
QOR_API t_qor_int opened_load(const char *name, short path, t_qor_uint type);

// While a patcher handles a message forwarded by thispatcher, the outlets
// through which it may answer (null otherwise). Their addresses are the
// things of "g_thispatcher_out" and "g_thispatcher_out2".
QOR_API extern void *g_thispatcher_out;
QOR_API extern void *g_thispatcher_out2;

QOR_END_C
