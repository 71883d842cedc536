// What the kernel uses of the file database.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Start-up: makes the file database when its preference asks for it.
QOR_API void pathcache_new(void);
// The type id of a file type (four characters), suffix and description in
// the types table; 0 without a database.
QOR_API t_atom_long pathcache_gettypekey(const char *type, const char *suffix, const char *description);
// Defines a role (a file kind) with its show-suffix flag.
QOR_API void pathcache_role_define(t_symbol *name, t_atom_long showsuffix);

QOR_END_C
