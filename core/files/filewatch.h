// File watchers: the owner's "filechanged" method is called with (file name,
// path id) one second after the last of a burst of changes on disk. A watched
// file reports only when its modification date moved forward; a watched
// folder reports every change of its contents.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _filewatcher t_filewatcher;

// The owner's method: void filechanged(owner, const char *name, long path).
// A name that names a folder in path watches that folder (empty name).
QOR_API t_filewatcher *filewatcher_new(t_object *owner, short path, const char *name);
QOR_API void filewatcher_free(t_filewatcher *x);
QOR_API void filewatcher_start(t_filewatcher *x);
QOR_API void filewatcher_stop(t_filewatcher *x);

QOR_API t_qor_int filewatcher_getstarted(const t_filewatcher *x);
QOR_API short filewatcher_getpath(const t_filewatcher *x);
QOR_API const char *filewatcher_getname(const t_filewatcher *x);
QOR_API t_qor_uint filewatcher_getmoddate(const t_filewatcher *x);

QOR_END_C
