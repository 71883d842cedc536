// Shared watching of patcher files: one manager per file (path id and name)
// holds the file watcher; each patcher watching that file has a client of
// it. A manager exists while it has clients.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The key of a file: "%ld-%s" of path id and name.
QOR_API t_symbol *filewatchermanager_key(short path, const char *name);
// The manager of that key, or null.
QOR_API t_object *filewatchermanager_find(t_symbol *key);
// Number of managers that exist.
QOR_API t_qor_int filewatchermanager_count(void);
// A client of the file's manager (made when missing); the owner gets
// "filechanged" when the file changes. Freed with object_free.
QOR_API t_object *filewatcherclient_new(t_object *owner, short path, const char *name);
// Starting or stopping a client starts or stops its manager's watcher once.
QOR_API void filewatcherclient_start(t_object *client);
QOR_API void filewatcherclient_stop(t_object *client);
QOR_API t_object *filewatcherclient_getmanager(t_object *client);
QOR_API t_symbol *filewatcherclient_getkey(t_object *client);

// Registers "filewatchermanager" and "filewatcherclient" in "nobox".
QOR_API void filewatcher_classes_init(void);

QOR_END_C
