// Font-name substitution: read mappings (a font named in a file becomes
// another) and save mappings (appended, used when fonts are written).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Start-up: makes the lists.
QOR_API void fontmap_init(void);
// Read mappings: an entry for the same first name is updated.
QOR_API void fontmap_add(void *x, t_symbol *from, t_symbol *to);
QOR_API void fontmap_addgeneric(void *x, t_symbol *from, t_symbol *to);
// Save mappings: always appended.
QOR_API void fontmap_addsave(void *x, t_symbol *from, t_symbol *to);
QOR_API void fontmap_addsavegeneric(void *x, t_symbol *from, t_symbol *to);
// The read mapping of a name (null when none) and whether it is generic.
QOR_API t_symbol *fontmap_lookup(t_symbol *from, t_qor_int *generic);
// The substitute of a name, found 1; the name itself, found 0, when it has
// none. Names are compared exactly.
QOR_API t_symbol *fontmap_getmapping(t_symbol *name, t_qor_int *found);
// The first save mapping of a name, or the name itself.
QOR_API t_symbol *fontmap_getsavemapping(t_symbol *name);
// The number of save mappings, and one of them by index (0 when found).
QOR_API t_qor_int fontmap_savecount(void);
QOR_API t_qor_err fontmap_getsave(t_qor_int index, t_symbol **from, t_symbol **to, t_qor_int *generic);

QOR_END_C
