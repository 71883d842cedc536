// Path lists: nodes, building folders into lists with their subfolders,
// removing, copying and walking.
#include "core/files/pathlist.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_set>
#include <vector>

#include "core/runtime/console.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/files/files_hooks.h"

namespace {

// Keeps ordered, singly linked lists of folder ids, in which append lets an id stand once.
// path_build puts a folder on a list and gather follows with its subfolders, each node holding the
// folder it was added under (root) and its direct parent. On the search list, append and drop_at
// also pass the change on to the file cache and the database hooks, so nodes have to join and
// leave through those two. When a folder changes on disk, path_pathcache_notifyfolderchanged walks
// it again and uses the marks to tell which subfolders have vanished.
t_pathlink *s_search = nullptr;
t_pathlink *s_startup = nullptr;
t_pathlink *s_help = nullptr;
t_pathlink *s_default = nullptr;
t_pathlink *s_support = nullptr;

std::unordered_set<t_symbol *> *s_skip = nullptr;
bool s_skip_enabled = false;

// Folders deeper than this are not gathered (a guard against runaway trees).
constexpr int kMaxDepth = 256;

// Folders joining or leaving the search list follow into the file cache
// and the file database.
void cache_add(t_pathlink **list, short id) {
  // Lists are told apart by the address of their head, so changes to a copy of the search list
  // reach neither the cache nor the database.
  if (list != &s_search) return;
  if (t_pathcache_fast *c = path_getcache()) {
    pathcache_fast_addfolder(c, id);
    if (qor_fileshooks()->database_addfolder) qor_fileshooks()->database_addfolder(id);
  }
}

void cache_remove(t_pathlink **list, short id) {
  if (list != &s_search) return;
  if (t_pathcache_fast *c = path_getcache()) {
    pathcache_fast_removefolder(c, id);
    if (qor_fileshooks()->database_removefolder) qor_fileshooks()->database_removefolder(id, 0);
  }
}

// Unlinks *p from its list, drops it from the cache and frees it.
void drop_at(t_pathlink **list, t_pathlink **p) {
  // p is the address of the link that points to the node, so the head needs no special case.
  // Afterwards *p already holds the following node, and a loop that drops must not advance p.
  t_pathlink *gone = *p;
  *p = gone->l_next;
  cache_remove(list, gone->l_id);
  free(gone);
}

t_pathlink *find(t_pathlink **list, short id) {
  for (t_pathlink *l = list ? *list : nullptr; l; l = l->l_next)
    if (l->l_id == id) return l;
  return nullptr;
}

// Appends a node unless the id is listed; the node of that id either way.
// new_node tells which.
t_pathlink *append(t_pathlink **list, short id, short root, short parent, short recursive, bool *new_node) {
  if (new_node) *new_node = false;
  // A folder reached a second time keeps the root, parent and recursive flag of its first adding.
  if (t_pathlink *old = find(list, id)) return old;
  t_pathlink *n = static_cast<t_pathlink *>(calloc(1, sizeof(t_pathlink)));
  if (!n) return nullptr;
  n->l_id = id;
  n->l_root = root;
  n->l_parent = parent;
  n->l_recursive = recursive;
  cache_add(list, id);
  t_pathlink **tail = list;
  while (*tail) tail = &(*tail)->l_next;
  *tail = n;
  if (new_node) *new_node = true;
  if (list == &s_search && root == id && qor_fileshooks()->sync_added) qor_fileshooks()->sync_added(id, recursive);
  return n;
}

bool skipped(const char *name) {
  if (!s_skip_enabled || !s_skip || !s_skip->count(gensym(name))) return false;
  printf("skipping %s\n", name);
  return true;
}

// Appends the subfolders of a folder, depth first, descending into the new
// ones (or into every one when all is set, clearing the marks of listed ones).
void gather(t_pathlink **list, short folder, short root, bool all, int depth) {
  // path_build starts at depth 0, which reads the first level of subfolders, so at most 256 levels
  // below the folder are listed.
  if (depth >= kMaxDepth) return;
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return;
  std::vector<short> descend;
  t_qor_uint type = 0;
  char name[QOR_FILENAME_CHARS];
  while (path_foldernextfile(f, &type, name, 0)) {
    if (type != QOR_PATH_TYPE_FOLDER || name[0] == '.' || skipped(name)) continue;
    short sub = 0;
    if (path_getpath(folder, name, &sub) || !sub) continue;
    bool is_new = false;
    t_pathlink *n = append(list, sub, root, folder, 1, &is_new);
    if (!n) continue;
    // Clearing the mark tells the rescan that this folder is still on disk; a new node starts at 0
    // from calloc.
    if (!is_new && all) n->l_mark = 0;
    // Without all, a folder already listed is not entered again, which also ends a walk that comes
    // back to a folder it has seen.
    if (is_new || all) descend.push_back(sub);
  }
  path_closefolder(f);
  // Descend after the folder is closed, so open folders stay few.
  for (short sub : descend) gather(list, sub, root, all, depth + 1);
}

void unlink_node(t_pathlink **list, t_pathlink *node) {
  for (t_pathlink **p = list; *p; p = &(*p)->l_next)
    if (*p == node) {
      drop_at(list, p);
      return;
    }
}

// Ids of every node below a folder, by parent links at any depth.
std::vector<short> below(t_pathlink **list, short id) {
  // out is both the result and the work list: it grows while i runs over it, hence an index and
  // not an iterator. With 7 under 5 and 9 under 7, below(5) goes from {5} to {5,7} to {5,7,9} and
  // returns {7,9}.
  std::vector<short> out{id};
  for (size_t i = 0; i < out.size(); i++)
    for (t_pathlink *l = *list; l; l = l->l_next)
      if (l->l_parent == out[i] && l->l_id != id) {
        bool seen = false;
        for (short o : out) seen = seen || o == l->l_id;
        if (!seen) out.push_back(l->l_id);
      }
  out.erase(out.begin());
  return out;
}

bool folder_exists(short id) {
  char name[QOR_FILENAME_CHARS];
  short parent = 0;
  if (!path_indexlookup(id)) return false;
  if (path_getname(id, name, &parent) || !parent) return path_isroot(id) != 0;
  return path_namesfolder(parent, name, 0) == 1;
}

}  // namespace

t_pathlink **pathlist_search(void) { return &s_search; }
t_pathlink **pathlist_startup(void) { return &s_startup; }
t_pathlink **pathlist_help(void) { return &s_help; }
t_pathlink **pathlist_default(void) { return &s_default; }
t_pathlink **pathlist_support(void) { return &s_support; }

t_pathlink **pathlist_bynumber(long which) {
  switch (which) {
    case PATHLIST_STARTUP:
    case PATHLIST_STARTUP2: return &s_startup;
    case PATHLIST_SEARCH: return &s_search;
    case PATHLIST_HELP: return &s_help;
    default: return nullptr;
  }
}

void pathlist_publish(void) {
  gensym("__pathlist_search__")->s_thing = reinterpret_cast<t_object *>(&s_search);
  gensym("__pathlist_startup__")->s_thing = reinterpret_cast<t_object *>(&s_startup);
  gensym("__pathlist_help__")->s_thing = reinterpret_cast<t_object *>(&s_help);
  gensym("__pathlist_default__")->s_thing = reinterpret_cast<t_object *>(&s_default);
}

void path_build(t_pathlink **list, short path, short recursive) {
  if (!list || !path || !path_indexlookup(path)) return;
  if (recursive && path_isroot(path)) {
    error("cannot build search path from root directory");
    return;
  }
  bool is_new = false;
  if (!append(list, path, path, 0, recursive ? 1 : 0, &is_new)) return;
  if (recursive) gather(list, path, path, false, 0);
}

void path_addpath(short path, short recursive, short slot) {
  path_build(&s_search, path, recursive);
  char name[QOR_PATH_CHARS];
  if (slot && path && !path_topathname(path, "", name))
    path_setprefstring(PATH_PREF_SEARCH, slot, gensym(name), recursive ? 1 : 0, gensym(PATH_PREF_NONE));
}

void path_addnamed(long which, const char *name, short recursive) {
  if (which != PATHLIST_STARTUP && which != PATHLIST_SEARCH && which != PATHLIST_HELP) return;
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  if (!name || path_frompathname(name, &id, file, sizeof file) || *file) return;
  path_build(pathlist_bynumber(which), id, recursive);
}

void path_makefromsymbol(long which, t_symbol *s, short recursive) {
  t_pathlink **list = pathlist_bynumber(which);
  t_pathobject p;
  if (!list || !s || pathobject_fromstring(&p, s->s_name)) return;
  path_build(list, pathobject_genpath_dir(&p), recursive);
}

void path_addsearchpath(short path, short parent) {
  if (!path) return;
  // The first listed folder becomes the root: with 4 at the head, 9 is added with root 4, and
  // path_removepath(4) later drops 9 as well. On an empty list the folder is its own root.
  append(&s_search, path, s_search ? s_search->l_id : path, parent, 0, nullptr);
}

void path_removepath(short path) {
  for (t_pathlink *l = s_search; l; l = l->l_next)
    if (l->l_root == path && l->l_id == path && qor_fileshooks()->sync_removed) qor_fileshooks()->sync_removed(path);
  for (t_pathlink **p = &s_search; *p;) {
    // Removal goes by root, so it takes the folders gathered under this one; path_remove goes by
    // parent links instead.
    if ((*p)->l_root == path) {
      drop_at(&s_search, p);
    } else {
      p = &(*p)->l_next;
    }
  }
}

void path_removenamed(long, const char *name) {
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  if (!name || path_frompathname(name, &id, file, sizeof file) || *file) return;
  path_removepath(id);
}

void path_remove(t_pathlink **list, short path, short children) {
  if (!list) return;
  // below finishes its list of ids before the first node goes, as it needs the parent links
  // intact.
  if (children)
    for (short id : below(list, path))
      if (t_pathlink *n = find(list, id)) unlink_node(list, n);
  if (t_pathlink *n = find(list, path)) unlink_node(list, n);
}

void path_copylist(t_pathlink **list, t_pathlink **out) {
  if (!out) return;
  *out = nullptr;
  t_pathlink **tail = out;
  for (t_pathlink *l = list ? *list : nullptr; l; l = l->l_next) {
    t_pathlink *n = static_cast<t_pathlink *>(malloc(sizeof(t_pathlink)));
    // Running out of memory leaves a shorter copy that is still properly ended.
    if (!n) return;
    *n = *l;
    n->l_mark = 0;
    n->l_next = nullptr;
    *tail = n;
    tail = &n->l_next;
  }
}

void path_freelist(t_pathlink **list) {
  if (!list) return;
  // Unlike drop_at, this tells neither the cache nor the database.
  while (t_pathlink *l = *list) {
    *list = l->l_next;
    free(l);
  }
}

void path_setdefaultlist(t_pathlink **list) {
  // Copied before the old list is freed, so passing the default list itself works.
  t_pathlink *copy = nullptr;
  path_copylist(list, &copy);
  path_freelist(&s_default);
  s_default = copy;
}

void path_settemp(t_pathlink **list, short path, short children, t_qor_int value) {
  if (!list) return;
  if (t_pathlink *n = find(list, path)) n->l_mark = value;
  if (children)
    for (short id : below(list, path))
      if (t_pathlink *n = find(list, id)) n->l_mark = value;
}

void path_addtoskiplist(const char *name) {
  if (!name) return;
  if (!s_skip) s_skip = new std::unordered_set<t_symbol *>;
  s_skip->insert(gensym(name));
}

void path_enableskiplist(short on) { s_skip_enabled = on != 0; }

short path_getnext(t_pathlink **list, short *path) {
  if (!list || !path) return -1;
  // The walk holds an id and not a node, so each step searches from the head; if that folder has
  // left the list, the walk ends with -1 and *path stays as it was. With 4 and 9 listed, 0 gives
  // 4, 4 gives 9, and 9 gives -1.
  t_pathlink *l = *path ? find(list, *path) : nullptr;
  t_pathlink *next = *path ? (l ? l->l_next : nullptr) : *list;
  if (!next) return -1;
  *path = next->l_id;
  return 0;
}

void path_getnextlink(t_pathlink **list, t_pathlink **link) {
  if (!link) return;
  *link = *link ? (*link)->l_next : (list ? *list : nullptr);
}

short path_inlist(t_pathlink **list, short path) { return find(list, path) ? 1 : 0; }

long path_listcount(t_pathlink **list) {
  long n = 0;
  for (t_pathlink *l = list ? *list : nullptr; l; l = l->l_next) n++;
  return n;
}

t_pathlink *path_topathlink(short path) { return find(&s_search, path); }

void path_printlist(t_pathlink **list) {
  char name[QOR_PATH_CHARS];
  for (t_pathlink *l = list ? *list : nullptr; l; l = l->l_next)
    if (!path_topathname(l->l_id, "", name)) post(" %s", name);
}

char **path_tobuffer(t_pathlink **list) {
  char **h = sysmem_newhandle(0);
  if (!h) return nullptr;
  char name[QOR_PATH_CHARS];
  for (t_pathlink *l = list ? *list : nullptr; l; l = l->l_next) {
    if (path_topathname(l->l_id, "", name)) continue;
    if (sysmem_ptrandhand(name, h, (t_qor_size)strlen(name)) || sysmem_ptrandhand("\n", h, 1)) {
      sysmem_freehandle(h);
      return nullptr;
    }
  }
  if (sysmem_ptrandhand("", h, 1)) {
    sysmem_freehandle(h);
    return nullptr;
  }
  return h;
}

void path_pathcache_notifyfolderchanged(short path) {
  if (!folder_exists(path)) {
    path_remove(&s_search, path, 1);
    return;
  }
  t_pathlink *self = find(&s_search, path);
  if (self && self->l_recursive) {
    for (t_pathlink *l = s_search; l; l = l->l_next) l->l_mark = 0;
    // Marks the folder and everything below it; gather then clears the mark of each subfolder it
    // still finds, and what stays marked is dropped. With 7 and 8 below 5 and 8 deleted on disk,
    // all three are marked, 7 is cleared by gather, 5 by the line after it, and 8 goes.
    path_settemp(&s_search, path, 1, 1);
    gather(&s_search, path, self->l_root, true, 0);
    // gather sees only subfolders, so the folder's own mark has to be cleared here or the sweep
    // would drop it.
    self->l_mark = 0;
    for (t_pathlink **p = &s_search; *p;) {
      if ((*p)->l_mark) drop_at(&s_search, p);
      else p = &(*p)->l_next;
    }
  }
  if (t_pathcache_fast *c = path_getcache()) {
    // The cached folder is dropped and added anew, not patched; one that is not on the search list
    // is only dropped.
    pathcache_fast_removefolder(c, path);
    if (find(&s_search, path)) {
      pathcache_fast_addfolder(c, path);
      if (qor_fileshooks()->database_addfolder) qor_fileshooks()->database_addfolder(path);  // the folder changed
    }
  }
}
