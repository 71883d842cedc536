// The patcher behind a tool window: locked and without scrolling.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// A new "jpatcher" made from attribute text ("@defrect … @title …"), locked,
// with both scroll bars off; null when the text or the patcher fails.
QOR_API t_object *jpatcher_newtoolwindow(const char *attrtext);

QOR_END_C
