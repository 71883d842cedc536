// The console's commands, "updatecommand", "saveto" and "selectedboxes".
#pragma once

#include "core/objects/class.h"
#include "core/objects/qor_types.h"

void jqorwindow_addcommands(t_class *c);
