// What the kernel uses of the preference registry.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

struct mclass;

QOR_API void filepreferences_initclass(void);
// Reads the preference file (or sets the defaults); preferences_shutdown writes it.
QOR_API void preferences_startup(void);
QOR_API void preferences_shutdown(void);
// Adds the preference attributes and messages to class qor.
QOR_API void preferences_qorclass(struct mclass *c);
// Sets the default font preferences on the qor instance.
QOR_API void preferences_defaults(void);
// The integer value of the named preference.
QOR_API t_atom_long preferences_getlong(const char *name);
// The value of the named preference as a symbol (null when none).
QOR_API t_symbol *preferences_getsym(const char *name);
// Defines a preference on the qor class (its attribute with that getter and
// setter); label, style and category may be null. Answers the attribute.
QOR_API t_object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                                     const char *category, t_atom_long attrflags, method get, method set,
                                     t_atom_long flags);

QOR_END_C
