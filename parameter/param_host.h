// The bridge to a host device and the parameter colour roles.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct mclass;

// The host device of the object's top-level patcher ("##plugdevice##").
QOR_API void object_parameter_getplugdevice(t_object *x, t_object **device);
QOR_API t_qor_int object_parameter_is_plugged(t_object *x);
QOR_API void object_parameter_gesture_begin(t_object *x);
QOR_API void object_parameter_gesture_end(t_object *x);
QOR_API t_object *object_parameter_deviceundermouse(void);
QOR_API void object_parameter_clue_clear(void);
QOR_API void object_parameter_clue_writetext(t_qor_int flag, const char *first, const char *second);
QOR_API void object_parameter_box_selected(t_object *box);
// Fills the device's context items: 256 labels, 256 spare pointers, 256
// check marks; *count 0 without a device.
QOR_API void object_parameter_getcontextmenuitems(t_object *x, t_qor_int *count, t_symbol **labels, void **spare,
                                                  char *checks);
QOR_API void object_parameter_contextaction(t_object *x, t_qor_int item);

// A colour role ("surface_bg" ...) as red, green, blue, alpha in 0..1; -1
// with only alpha written for an unknown role.
QOR_API t_qor_err object_parameter_color_get(t_object *x, t_symbol *role, double *rgba);
// The `param_global` singleton, made when missing.
QOR_API t_object *param_global_get(void);

QOR_END_C
