// The box colour table: 16 colours of 16-bit components, index 0 fixed.
// Only the defaults and the look-up are here: the preference file and the
// receiver's "boxcolor" messages are not built yet.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/legacy_points.h"

QOR_BEGIN_C

#define BOXCOLOR_COUNT 16

// The index (0 to 15) of the first box colour equal to the colour in all
// three components, or -1.
QOR_API t_atom_long boxcolor_rgb2index(const t_legacy_rgb *colour);

QOR_END_C
