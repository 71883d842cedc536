// Help and reference pages by name. This edition opens no help or reference
// window, so these do nothing.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void openhelp(t_symbol *name);
QOR_API void openrefpage(t_symbol *name);
QOR_API void openrefbar(t_symbol *name);

QOR_END_C
