// What the kernel uses of the file database.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Start-up: makes the file database when "db.enable" has switched it on.
QOR_API void pathcache_new(void);
// The type id of a file type (four characters), suffix and description in
// the types table; 0 without a database.
QOR_API t_qor_int pathcache_gettypekey(const char *type, const char *suffix, const char *description);
// Defines a role (a file kind) with its show-suffix flag.
QOR_API void pathcache_role_define(t_symbol *name, t_qor_int showsuffix);
// Scans a folder that joined the search path (queued for the add-folder
// thread), or marks the files of a folder that left it missing.
QOR_API void pathcache_addfolder(short path);
QOR_API void pathcache_removefolder(short path, short follow);
// Stops the worker threads and commits; the database object stays.
QOR_API void pathcache_free(void);
// The database's full native path (the empty symbol before it is known).
QOR_API t_symbol *pathcache_dbpath(void);
// 1 while an update or add-folder scan runs.
QOR_API t_qor_int pathcache_busy(void);

QOR_END_C
