// The switch that keeps load-time bangs enabled when a patcher is opened
// with Command and Shift held.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Stores the 8-bit switch and answers it.
QOR_API t_atom_long noloadbangdisable_set(t_atom_long value);
QOR_API t_atom_long noloadbangdisable_get(void);

QOR_END_C
