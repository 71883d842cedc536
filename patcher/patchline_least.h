// Least cord services the patcher needs: the two boxes a cord connects, read
// through its "box1" and "box2" attributes. The cord class itself does not
// exist yet.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

QOR_API t_object *jpatchline_get_box1(t_object *line);
QOR_API t_object *jpatchline_get_box2(t_object *line);

QOR_END_C

QOR_BEGIN_C
// The cord's temporary flag (0 or 1), kept in its object extension until the
// cord record holds it.
QOR_API void jpatchline_settemp(t_object *line, t_atom_long on);
QOR_API t_atom_long jpatchline_gettemp(t_object *line);
QOR_API void jpatchline_cleartemp(t_object *line);
QOR_API void jpatchline_counttemp(t_object *line, long *n);
QOR_END_C
