// The least of object prototypes: no prototype exists yet for any class.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API t_atom_long prototype_contains(t_symbol *classname, t_symbol *name);  // 1 or 0
QOR_API t_atom_long prototype_count(t_symbol *classname);

QOR_END_C
