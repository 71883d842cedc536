// The Conflicts window of a patcher loaded from a collective.
#pragma once

#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Opens the patcher's window (or brings it forward) and updates its table;
// the controller, or null.
t_object *resolveconflicts_show(t_object *patcher);
// The window's rcviewer box, or null.
t_object *resolveconflicts_viewer(t_object *controller);
// "%s%s" of the date text and the size text of a version.
void resolveconflicts_versiontext(t_qor_uint type, t_qor_uint date, t_qor_uint size, char *out, size_t room);

QOR_END_C
