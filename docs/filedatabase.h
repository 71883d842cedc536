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
// Finds or adds the role's row and keeps its id for the scans.
QOR_API void pathcache_role_add(t_symbol *name, t_qor_int showsuffix);

// Runs one statement, its rows into *result when given (the caller frees
// them). A text (%s) is bound, never pasted into the statement: it stands
// alone or alone inside its quotes, which go with it. Numbers (%d, %i, %u
// with flags, width, h or l) are printed in place. 0 or the database's code;
// 0 without a database; -1 with "DB: Query Overrun!" when the printed
// statement would pass 4,095 bytes, or for another form.
QOR_API t_qor_err pathcache_sql(t_object **result, const char *format, ...);

// Harvest one document of the scan into docs and metadata: reference pages,
// tutorials and vignettes (XML), patchers and help patchers (JSON).
QOR_API void pathcache_harvest_xml(const char *filename, short path, t_qor_int object, const char *objectname,
                                   t_symbol *kind);
QOR_API void pathcache_harvest_json(const char *filename, short path, t_qor_int object, const char *objectname,
                                    t_symbol *kind);
// Inserts or replaces a document's text in docs.
QOR_API void pathcache_addcontent(const char *title, const char *type, t_qor_int object, const char *content);
// Attaches one metadata value to the objects of that name and role (the
// role's name, or its id when the name is null), once.
QOR_API void pathcache_metadata_push(t_symbol *objectname, t_symbol *role, t_qor_int roleid, t_symbol *cls,
                                     t_symbol *data);
// Scans a folder that joined the search path (queued for the add-folder
// thread), or marks the files of a folder that left it missing.
QOR_API void pathcache_addfolder(short path);
QOR_API void pathcache_removefolder(short path, short follow);
// At quit: stops the worker threads, commits, folds the log into the file
// and closes the database.
QOR_API void pathcache_free(void);
// The database's full native path (the empty symbol before it is known).
QOR_API t_symbol *pathcache_dbpath(void);
// 1 while an update or add-folder scan runs.
QOR_API t_qor_int pathcache_busy(void);

QOR_END_C
