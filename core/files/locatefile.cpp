// The file search proper and its switches.
#include "core/files/locatefile.h"

#include <string.h>

#include <atomic>

#include "core/runtime/console.h"
#include "core/files/locatefile_private.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/files_hooks.h"

namespace {

// A search reads this switch once into a local, so a change made by another thread midway does not
// mix the two modes within one search.
std::atomic<bool> s_collective_only{false};
std::atomic<bool> s_slow_search{false};

// A low-priority collective hit, kept while better places are tried.
struct t_held {
  // The other fields mean something only while this is true; name is not even initialised before.
  bool held = false;
  short path = 0;
  t_qor_uint type = 0;
  char name[QOR_PATH_CHARS];
};

// Asks the collectives; true when the hit ends the search.
bool ask_collectives(char *name, short *path, t_qor_uint *type, const t_qor_uint *types, short count,
                     bool suffixes, t_held &held) {
  short low = 0, p = 0;
  t_qor_uint t = 0;
  char tried[QOR_PATH_CHARS];
  // The search works on a copy, so a miss or a low-priority hit leaves the caller's name as it was
  // for the next steps.
  strcpy(tried, name);
  short err = suffixes ? path_xpcollextendedsearch(tried, &p, &t, types, count, &low)
                       : qor_locate::collective_filesearch(tried, &p, &t, types, count, &low);
  if (err) return false;
  *path = p;
  // Path and type are handed out even for a low-priority hit, which is why the callers later have
  // only the name to copy from held.
  if (type) *type = t;
  if (!low) {
    strcpy(name, tried);
    return true;
  }
  // A second low-priority hit replaces the first here as well as in *path and *type, so name,
  // folder and type still belong together.
  held.held = true;
  held.path = p;
  held.type = t;
  strcpy(held.name, tried);
  return false;
}

short search_list(t_pathlink **list, char *name, short *path, t_qor_uint *type, const t_qor_uint *types,
                  short count) {
  // The exact name is tried in the whole list before any suffix, so an exact match in the last
  // folder beats a suffixed one in the first.
  if (!path_searchfilelist(list, name, path, type, types, count, 0, 1)) return 0;
  if (count > 0 && !path_pathlistextendedsearch(list, name, path, type, types, count, 1)) return 0;
  return 1;
}

// The default list; while it is not built, the default folder.
short search_default(char *name, short *path, t_qor_uint *type, const t_qor_uint *types, short count) {
  t_pathlink **list = pathlist_default();
  if (*list) return search_list(list, name, path, type, types, count);
  // A one-element list on the stack: the zeroed l_next ends the walk after the default folder, and
  // the list is valid only during this call.
  t_pathlink only = {};
  only.l_id = only.l_root = path_getdefault();
  if (!only.l_id) return 1;
  t_pathlink *head = &only;
  return search_list(&head, name, path, type, types, count);
}

}  // namespace

void locatefile_setcollectiveonly(short on) { s_collective_only.store(on != 0); }
short locatefile_getcollectiveonly(void) { return s_collective_only.load() ? 1 : 0; }
void locatefile_setslowsearch(short on) { s_slow_search.store(on != 0); }
short locatefile_getslowsearch(void) { return s_slow_search.load() ? 1 : 0; }

short locatefile_extended(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                          short numtypes) {
  const t_qor_fileshooks *hooks = qor_fileshooks();
  // Without both hooks or an open project the standard search runs. With a project its answer is
  // final, even when it finds nothing.
  if (t_object *project = hooks->event_getproject && hooks->project_locatefile ? hooks->event_getproject() : nullptr)
    return hooks->project_locatefile(project, name, path, type, typelist, numtypes);
  return locatefile_extended_flags(name, path, type, typelist, numtypes, 0);
}

short locatefile_extended_flags(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                                short numtypes, long flags) {
  if (!qor_locate::name_fits(name) || !path) return 1;
  const bool collective_only = s_collective_only.load() || (flags & LOCATEFILE_COLLECTIVE_ONLY);
  const bool collectives = !(flags & LOCATEFILE_SKIP_COLLECTIVES);
  // The steps below may shorten name to its last element; this copy restores it when the search
  // fails.
  char saved[QOR_PATH_CHARS];
  strcpy(saved, name);
  t_held held;

  // When the item exists but fails the filter, name is now its last element without separators, so
  // stripped stays false and the whole search goes on with that name.
  if (!path_searchpathname(name, path, type, typelist, numtypes, 0)) return 0;
  short relative = 0;
  // An absolute path that did not resolve: for /a/b.txt only b.txt is looked up, and only in the
  // collectives, before the search gives up.
  const bool stripped = path_namehasseparators(name, nullptr) && !path_nameisrelative(name, &relative);
  if (stripped) {
    char last[QOR_PATH_CHARS];
    path_namefrompathname(name, last);
    strcpy(name, last);
  }
  if (collectives && ask_collectives(name, path, type, typelist, numtypes, false, held)) return 0;
  if (stripped) {
    strcpy(name, saved);
    return 1;
  }
  if (collectives && numtypes != 0 && ask_collectives(name, path, type, typelist, numtypes, true, held)) return 0;
  if (!collective_only) {
    // From here the first hit wins: default list, then file cache, then, only with slow searching
    // on, the search list.
    if (!search_default(name, path, type, typelist, numtypes)) return 0;
    t_pathcache_fast *cache = path_getcache();
    if (cache && !pathcache_fast_locatefile(cache, name, path, type, typelist, numtypes)) return 0;
    if (s_slow_search.load() && !search_list(pathlist_search(), name, path, type, typelist, numtypes)) return 0;
  }
  // The low-priority hit counts only now that the places above have failed.
  if (held.held) {
    strcpy(name, held.name);
    return 0;
  }
  // The support folders are searched in this mode only, and the error is reported only after they
  // fail too.
  if (collective_only) {
    t_pathlink **support = pathlist_support();
    if (*support && !search_list(support, name, path, type, typelist, numtypes)) return 0;
    error("%s: no such file in collective", name);
  }
  strcpy(name, saved);
  return 1;
}

short locatefile_pathlist(t_pathlink **list, char *name, short *path, t_qor_uint *type,
                          const t_qor_uint *typelist, short numtypes) {
  if (!qor_locate::name_fits(name) || !path) return 1;
  t_held held;
  if (!path_searchpathname(name, path, type, typelist, numtypes, 0)) return 0;
  if (ask_collectives(name, path, type, typelist, numtypes, false, held)) return 0;
  const bool collective_only = s_collective_only.load();
  // Only the exact name is tried in the given list, without suffixes; the creator argument 0
  // accepts any creator and the 1 follows aliases.
  if (!collective_only && !path_searchfilelist(list, name, path, type, typelist, numtypes, 0, 1)) return 0;
  if (held.held) {
    strcpy(name, held.name);
    return 0;
  }
  if (collective_only) error("%s: no such file in collective", name);
  return 1;
}
