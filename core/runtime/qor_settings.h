// Settings of the qor receiver that other parts of the system read.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// "setoption cantclosetoplevelpatchers": in single-play mode, top-level
// patchers opened from the collective get windows that cannot be closed.
QOR_API extern char g_qor_cantclosetoplevel;
// While set, the Window menu of menubar objects leaves out the console item.
QOR_API extern char g_qor_hideconsoleitem;

QOR_END_C
