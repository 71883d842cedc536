// The legacy table of numbered fonts.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// The name of an old numbered font; "Arial" for a number it does not know.
QOR_API t_symbol *fontinfo_getname(short number);

QOR_END_C
