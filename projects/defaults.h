// What the kernel uses of the Object Defaults.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

struct mclass;

// The Object Defaults object (null while there is none).
QOR_API t_object *defaults_getinstance(void);
// Registers a class attribute that has "defaultname".
QOR_API void defaults_register(struct mclass *c, t_object *attr);
// 0 with the value stored for the class attribute, nonzero when there is none.
QOR_API t_max_err defaults_getatom(t_object *defaults, t_symbol *classname, t_symbol *attrname, t_atom *value);

// Start-up: makes the Object Defaults and reads the class definitions;
// shutdown writes "defaults.qordefaults" when the defaults changed.
QOR_API void defaults_startup(void);
QOR_API void defaults_shutdown(void);
QOR_END_C
