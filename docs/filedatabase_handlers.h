// The file database's message handlers that the qor receiver registers
// under "db.*".
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void pathcache_db_filter(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_flushorphans(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_reset(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_object_addinternal(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_addvirtual(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
// Counts one typed use of an object name.
QOR_API void pathcache_object_typed(void *x, t_symbol *name);
QOR_API void pathcache_addobjectmetadata(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_addmetadata(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
// Rebuilds the tags and description summary of one object.
QOR_API void pathcache_update_metadata_summary(void *x, t_qor_int object);
QOR_API void pathcache_exportmetadata(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_importmetadata(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_db_log(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_dump(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_db_search(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void pathcache_db_simpledocsearch(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);

// The typed-use count of an object name (0 without a database).
QOR_API t_qor_int pathcache_typedcount(t_symbol *name);

QOR_END_C
