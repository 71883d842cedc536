// What the kernel uses of the parameter system.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct mclass;

// Registers the parameter record class.
QOR_API void parameter_init(void);
// Gives a "box" class with "getvalueof" and "setvalueof" its parameter attributes.
QOR_API t_qor_err class_parameter_init(struct mclass *c);
// Installs the object's parameter record at allocation.
QOR_API void object_parameter_alloc(t_object *x);
// Binds a colour attribute of a class to a colour role of the parameter
// colour scheme ("control_bg", "control_fg", "control_text_bg"); 0.
QOR_API t_qor_err class_parameter_register_default_color(struct mclass *c, t_symbol *attrname, t_symbol *role);
// The parameter hub of a top-level patcher (in its extension under
// "_parameter_hub"), made when missing and create is nonzero; else null.
// It answers "restorefromdictionary" and "appendtodictionary".
QOR_API t_object *parameter_get_hub_for_patcher(t_object *patcher, t_qor_int create);
// Frees the parameter system's tables at shutdown.
QOR_API void parameter_free(void);

// Tells the hub that a record's file reference changed.
QOR_API void param_hub_fileref_changed(t_object *hub, t_symbol *longname, t_symbol *path);
// Copies the owner's current value into its parameter's initial value; -1
// when parameter mode is off.
QOR_API t_qor_err object_parameter_current_to_initial(t_object *owner);

QOR_END_C
