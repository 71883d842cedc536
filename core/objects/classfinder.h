// The class finder: class names filed under named categories, both kept in
// ascending order with letter case ignored.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void finder_init(void);
QOR_API void finder_addclass(void);
QOR_API void finder_symaddclass(void *ignored, t_symbol *category, t_symbol *classname);
// New arrays (sysmem_newptr, freed by the caller); count 0 and no array when empty.
QOR_API void finder_getcategories(t_qor_int *count, t_symbol ***array);
QOR_API void finder_getclasses(t_symbol *category, t_qor_int *count, t_symbol ***array);
// -1 for a null out-pointer, -4 out of memory, else 0.
QOR_API t_qor_err finder_getcategories_forclassname(t_symbol *classname, t_qor_int *count, t_symbol ***array);
QOR_API void finder_test(void);

QOR_END_C
