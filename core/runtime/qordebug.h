// Debug counters: named values published as attributes of one registered
// object, bound as the thing of "qordebug", while its "enabledebug" attribute
// is on. Until something makes that object, publishing does nothing.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qordebug {
  t_object ob;
  void *obex;
  t_qor_int enabledebug;  // attribute "enabledebug"
} t_qordebug;

QOR_API void qordebug_initclass(void);
// Makes the instance (the class on first use), registered in "nobox" under a
// unique name and bound to "qordebug", with "enabledebug" 0.
QOR_API t_qordebug *qordebug_new(void);
// Forgets the instance when it is the one freed.
QOR_API void qordebug_free(t_qordebug *x);
// Makes the instance by class name when there is none.
QOR_API void qordebug_makeinstance(void);
QOR_API t_qor_int qordebug_isenabled(void);
// Sets the counter attribute (an instance attribute of type "atom", added on
// first use): -1 before the class exists or while not enabled, else the
// result of adding or setting.
QOR_API t_qor_err qordebug_setatoms(const char *name, t_qor_int count, t_atom *atoms);
// The same from a text or a format (atom_setformat); 0 while not enabled.
QOR_API t_qor_err qordebug_setparse(const char *name, const char *text);
QOR_API t_qor_err qordebug_setformat(const char *name, const char *format, ...);

QOR_END_C
