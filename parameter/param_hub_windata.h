// The parameters window's table box (`param_hub_windata`): one data-view row
// per parameter record, its cells read from and written to the record.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "parameter/param_object.h"

QOR_BEGIN_C

QOR_API void param_hub_windata_initclass(void);
// Adds the record as a row, enabled when active, its cells set by the cell
// rule with the flag.
QOR_API void param_hub_windata_addrow(t_object *client, t_param_object *r, t_qor_int flag);
// Adds the records as rows at once, then enables one as add_row does.
QOR_API void param_hub_windata_addrows(t_object *client, t_qor_int count, t_param_object **records);
QOR_API void param_hub_windata_enable(t_object *client, t_param_object *r, t_qor_int flag);
// The data view of the box.
QOR_API t_object *param_hub_windata_dataview(t_object *client);

QOR_END_C
