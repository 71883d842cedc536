// The installed family that stands for a font name (not part of the drawing API).
#pragma once

#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The name when it is installed, else the installed family of the same kind
// (sans, serif, fixed-width; the placeholders of the toolkit's defaults too).
t_symbol *jfont_installed_family(const char *name);

QOR_END_C
