// The item table of the preference-editor menu.
#pragma once

#include "core/objects/hashtab.h"
#include "core/objects/qor_export.h"

QOR_BEGIN_C

// Item id to t_jenum (ui/menu_enumerate.h) of the last enumeration; null before.
QOR_API t_hashtab *prefeditors_items(void);

QOR_END_C
