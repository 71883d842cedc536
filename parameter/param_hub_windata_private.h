// What the parameters window's table box files share.
#pragma once

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "parameter/param_hub_wincolumns.h"
#include "parameter/param_object.h"

typedef struct _jdataview t_jdataview;

namespace param_windata {

// "getcelltext": into text (size bytes), untouched when nothing shows.
void cell_text(t_param_object *r, t_symbol *col, char *text, t_qor_int size);
// "getcellvalue": at most *count atoms; *count gets the number given.
void cell_value(t_param_object *r, t_symbol *col, t_qor_int *count, t_atom *values);
bool cell_editable(t_param_object *r, t_symbol *col);
// True when the cell takes the colour written to c, false for the default.
bool cell_textcolor(t_param_object *r, t_symbol *col, t_jrgba *c);
// "getcellmenu": the items, a new block of enable flags, the current item.
void cell_menu(t_param_object *r, t_symbol *col, t_qor_int *count, t_atom *items, char **enabled,
               t_qor_int *current);
// Enables the cells of a row with the flag; a fresh row (just added, its
// cells all enabled) is told only of the disabled ones.
void cell_rule(t_jdataview *dv, t_param_object *r, t_qor_int flag, bool fresh = false);

}  // namespace param_windata
