// Truncation and rounding of doubles (the C library's trunc and round:
// halves away from zero).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API double qor_trunc(double x);
QOR_API double qor_round(double x);

QOR_END_C
