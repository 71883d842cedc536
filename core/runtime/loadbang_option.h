// The switch that keeps load-time bangs enabled when a patcher is opened
// with Command and Shift held.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Stores the 8-bit switch and answers it.
QOR_API t_qor_int noloadbangdisable_set(t_qor_int value);
QOR_API t_qor_int noloadbangdisable_get(void);

QOR_END_C
