// What the patcher uses of the clue messages.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// The clue message of a class's element: 0 with its headline and text, else
// nonzero (the out values stay as they were).
QOR_API t_qor_err jclue_getmessage(t_symbol *classname, t_symbol *element, t_symbol **headline, t_symbol **text);

QOR_END_C
