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
QOR_API t_qor_err defaults_getatom(t_object *defaults, t_symbol *classname, t_symbol *attrname, t_atom *value);

// 1 when the object's attribute holds the default that the Object Defaults
// give it through its "defaultname", else 0 (also when it has none).
QOR_API t_atom_long defaults_comparevalue(t_object *x, t_symbol *attrname);

// Start-up: makes the Object Defaults and reads the class definitions;
// shutdown writes "defaults.qordefaults" when the defaults changed.
QOR_API void defaults_startup(void);
QOR_API void defaults_shutdown(void);
QOR_END_C
