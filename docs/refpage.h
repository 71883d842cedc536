// What the kernel uses of the reference pages.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Creates the reference cache (object-system start-up).
QOR_API void object_refpage_init(void);
// Frees the reference cache and lists (first step of the shutdown).
QOR_API void object_refpage_free(void);

struct dictionary;

// The reference information of a class in a namespace (arguments,
// attributes, digest, description), or null. No reference pages are read in
// this edition: always null.
QOR_API struct dictionary *object_refpage_get_class_info_fromclassname_ex(t_symbol *name_space, t_symbol *classname);

QOR_END_C
