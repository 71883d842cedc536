// The fixed legacy palette of 48 colours that older patchers name by number.
#pragma once

#include "core/runtime/legacy_points.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define PALETTE_COUNT 48

// Copies palette entry index into colour; an index outside 0 to 47 leaves
// colour as it was.
QOR_API void palette_getcolor(void *x, t_qor_int index, t_legacy_rgb *colour);

QOR_END_C
