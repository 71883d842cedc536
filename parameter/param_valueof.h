// The owner's "valueof" attribute with its parameter sub-attributes, and how
// values move between the owner, its record and the hub.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "parameter/param_object.h"

QOR_BEGIN_C

// Re-entry states of "valueof_setting", per thread.
enum e_param_valueof_setting {
  PARAM_SETTING_IDLE = 0,
  PARAM_SETTING_OUTSIDE = 1,   // a value from outside is being applied
  PARAM_SETTING_WRITING = 2,   // the record writes the owner
  PARAM_SETTING_OWNER = 3      // the owner's own "setvalueof" runs
};

// Makes the owner's value attribute and its sub-attributes; 0 or -1.
QOR_API t_qor_err object_parameter_enable(t_object *owner, t_param_object *x);
// The record behind a value attribute, or null.
QOR_API t_param_object *object_parameter_getparameter(t_object *value_attr);
QOR_API t_qor_err object_valueof_get(t_object *owner, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err object_valueof_set(t_object *owner, t_object *attr, t_qor_int ac, t_atom *av);
// The owner's box path from the top-level patcher down ("b2::b5", an
// instance of a multi-instance box "b7.3::b5"); the empty symbol without a box.
QOR_API t_symbol *object_parameter_path_get(t_object *owner);
// The inspector entries "_parameter_..." of the owner.
QOR_API void object_parameter_add_dummy_attrs(t_object *owner);
QOR_API void object_parameter_remove_dummy_attrs(t_object *owner);

QOR_API void param_object_set_automation_value(t_param_object *x, double v);
QOR_API void param_object_tick(t_param_object *x, double now, t_qor_int force);
QOR_API void param_object_slclock(t_param_object *x);
// The record's scheduler time in milliseconds.
QOR_API double param_object_now(t_param_object *x);

// Modes: 0 from normalized, 1 from real, 2 read both, 3 and 4 as 0 and 1
// without update limit, deferral or echo.
QOR_API t_qor_err object_parameter_value_set(t_object *owner, t_qor_int mode, double *normalized, double *real,
                                             t_qor_int immediate);
QOR_API t_qor_err object_parameter_value_setvalueof(t_object *owner, t_qor_int ac, t_atom *av,
                                                    t_qor_int immediate);
QOR_API t_qor_err object_parameter_value_setvalueof_nonotify(t_object *owner, t_qor_int ac, t_atom *av,
                                                             t_qor_int immediate);
QOR_API t_qor_err object_parameter_value_changed(t_object *owner, t_qor_int immediate);
QOR_API t_qor_err object_parameter_value_changed_nonotify(t_object *owner, t_qor_int immediate);

QOR_END_C
