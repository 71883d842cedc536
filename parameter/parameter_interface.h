// The functions by which an object in parameter mode reaches its parameter.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "parameter/param_object.h"

QOR_BEGIN_C

// What object_parameter_notify reports: an info code and the new value
// (atoms allocated here, freed by the caller).
typedef struct param_info {
  t_qor_int code;
  t_qor_int ac;
  t_atom *av;
} t_param_info;

// The hub of the owner's top-level patcher, or null.
QOR_API t_object *object_parameter_get_hub(t_object *owner);
// A setting by info code (Part of the record's attribute table); 0 or -1.
QOR_API t_qor_err object_parameter_getinfo(t_object *owner, t_qor_int code, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err object_parameter_setinfo(t_object *owner, t_qor_int code, t_qor_int ac, t_atom *av);
// 1 when the notice came from the owner's record and concerned it.
QOR_API t_qor_int object_parameter_notify(t_object *owner, t_symbol *s, t_symbol *msg, void *sender, void *data,
                                            t_param_info *info);
// The text of a linear value; a new block at *text when given.
QOR_API t_qor_err object_parameter_string_get(t_object *owner, double v, char **text);
// The value: kind 1 the automation value, 2 leaves *value alone, else lval;
// scale 0 normalized, 2 real, else as read.
QOR_API t_qor_err object_parameter_value_get(t_object *owner, t_qor_int kind, t_qor_int scale, double *value);
QOR_API t_qor_err object_parameter_value_getvalueof(t_object *owner, t_qor_int *ac, t_atom **av);
QOR_API t_qor_int object_parameter_is_initialized(t_object *owner);
QOR_API t_qor_int object_parameter_is_automated(t_object *owner);
QOR_API t_qor_int object_parameter_is_parameter(t_object *owner);
QOR_API t_qor_err object_parameter_wants_focus(t_object *owner);

QOR_END_C
