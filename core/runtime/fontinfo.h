// The legacy table of numbered fonts.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// The name of an old numbered font; "Arial" for a number it does not know.
QOR_API t_symbol *fontinfo_getname(short number);
// The point size of an old font-size code, scaled by the import font scale.
QOR_API double fontinfo_getsize(double code);

QOR_END_C
