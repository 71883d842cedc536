// The least of the file database's handlers: there is no database yet, so
// each keeps only the request it was given.
#include "docs/filedatabase_handlers.h"

#include <map>
#include <mutex>

#include "core/objects/symbol.h"

namespace {

// Stands in for the handlers while there is no database: each call notes the handler's name and
// argument count, and typed object names are also counted in memory. A new request replaces the
// one before it, and pathcache_lastrequest reads it back. The mutex guards all three variables
// below.
std::mutex s_lock;
t_symbol *s_last = nullptr;
t_atom_long s_lastargc = 0;
std::map<t_symbol *, t_atom_long> s_typed;

void keep(const char *name, t_atom_long argc) {
  std::lock_guard<std::mutex> hold(s_lock);
  s_last = gensym(name);
  s_lastargc = argc;
}

}  // namespace

// #fn turns the handler's own name into the string that is kept.
#define QOR_DB_LEAST(fn) \
  void fn(void *, t_symbol *, t_atom_long argc, t_atom *) { keep(#fn, argc); }
QOR_DB_LEAST(pathcache_db_filter)
QOR_DB_LEAST(pathcache_flushorphans)
QOR_DB_LEAST(pathcache_reset)
QOR_DB_LEAST(pathcache_object_addinternal)
QOR_DB_LEAST(pathcache_addvirtual)
QOR_DB_LEAST(pathcache_addobjectmetadata)
QOR_DB_LEAST(pathcache_addmetadata)
QOR_DB_LEAST(pathcache_exportmetadata)
QOR_DB_LEAST(pathcache_importmetadata)
QOR_DB_LEAST(pathcache_db_log)
QOR_DB_LEAST(pathcache_dump)
QOR_DB_LEAST(pathcache_db_search)
QOR_DB_LEAST(pathcache_db_simpledocsearch)
#undef QOR_DB_LEAST

void pathcache_object_typed(void *, t_symbol *name) {
  // Must run before the lock is taken: keep locks the same non-recursive mutex.
  keep("pathcache_object_typed", 1);
  if (!name) return;
  std::lock_guard<std::mutex> hold(s_lock);
  ++s_typed[name];
}

void pathcache_update_metadata_summary(void *, t_atom_long) { keep("pathcache_update_metadata_summary", 1); }

// Null until a first request arrives; argc may be null.
t_symbol *pathcache_lastrequest(t_atom_long *argc) {
  std::lock_guard<std::mutex> hold(s_lock);
  if (argc) *argc = s_lastargc;
  return s_last;
}

t_atom_long pathcache_typedcount(t_symbol *name) {
  std::lock_guard<std::mutex> hold(s_lock);
  // Looking up with find adds no entry for an unknown name.
  auto it = s_typed.find(name);
  return it == s_typed.end() ? 0 : it->second;
}
