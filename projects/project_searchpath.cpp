// A project's search path entries, the messages that edit them, its search
// cache, and locating files and items for the project.
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "projects/filekind.h"
#include "projects/project_private.h"

using qor_method::as_method;

namespace {

// Kept in a static so gensym runs once. An entry without a folder carries this symbol as its path,
// and since gensym gives one symbol per text, the code recognises such a placeholder by comparing
// pointers.
t_symbol *none_sym() {
  static t_symbol *const none = gensym("<none>");
  return none;
}

// A missing list or a negative index gives null, which lets the slot functions pass slot - 1
// unchecked: slot 0 becomes -1 and is turned away here. An index past the end is left to
// linklist_getindex.
t_project_searchpath_entry *entry_at(t_project *x, t_qor_int i) {
  return x->searchpaths && i >= 0 ? (t_project_searchpath_entry *)linklist_getindex(x->searchpaths, i) : nullptr;
}

t_qor_int entry_count(t_project *x) { return x->searchpaths ? linklist_getsize(x->searchpaths) : 0; }

// The cache walk passes true for deleted_items and the path listing passes false, so a
// "_DeletedItems" folder shows up in the listing but its files are not found by the project's
// search.
bool skipped_subfolder(const char *name, bool deleted_items) {
  return !strcmp(name, ".git") || !strcmp(name, ".svn") || (deleted_items && !strcmp(name, "_DeletedItems"));
}

// Adds the folders below the given one, depth first, but not the folder itself, which the caller
// has to add. A subfolder whose path id can't be had is left out with its whole subtree, and the
// walk goes on with the next name.
void add_recursive(t_pathcache_fast *cache, short folder) {
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) {
    if (type != QOR_PATH_TYPE_FOLDER || skipped_subfolder(name, true)) continue;
    short sub = 0;
    if (path_getpath(folder, name, &sub) || !sub) continue;
    pathcache_fast_addfolder(cache, sub);
    add_recursive(cache, sub);
  }
  path_closefolder(f);
}

// The file's type, accepted for the type list.
bool type_ok(const char *name, short path, t_qor_uint *type, const t_qor_uint *types, short count) {
  t_qor_uint t = 0;
  if (fileformat_filetype(name, path, &t, types, count, 1)) return false;
  if (type) *type = t;
  return true;
}

// The global search with the application folder as the default folder.
short global_search(char *name, short *path, t_qor_uint *type, const t_qor_uint *types, short count) {
  // The default folder is shared state that the search depends on, so the caller's value is saved
  // first and put back whether or not the file was found. Returning between the two
  // path_setdefault calls would leave the application folder as the default for other code.
  const short saved = path_getdefault();
  path_setdefault(path_getapppath(), 0);
  short err = locatefile_extended_flags(name, path, type, types, count, 0);
  path_setdefault(saved, 0);
  return err;
}

// Compares from the last dot and ignores case, so "Take.WAV" matches a ".wav" suffix. The suffix
// symbols hold their dot. n goes in as the room in the array and comes back as the number filled
// in.
bool name_has_suffix_of(const char *name, const t_qor_uint *types, short count) {
  const char *dot = strrchr(name, '.');
  if (!dot) return false;
  for (short i = 0; i < count; i++) {
    t_symbol *suffixes[64];
    long n = 64;
    fileformat_typetosuffix(types[i], suffixes, &n);
    for (long k = 0; k < n; k++)
      if (suffixes[k] && !strcasecmp(suffixes[k]->s_name, dot)) return true;
  }
  return false;
}

// A false answer from project_itemname_is_unique is the hit, as it means an item has that name and
// item now points to it. The bare name is tried first. A name that already ends in one of the
// wanted suffixes is not extended, so "a.wav" does not lead to a try for "a.wav.wav".
t_project_dataspec *find_item_with_suffixes(t_project *x, char *name, const t_qor_uint *types, short count) {
  t_project_dataspec *item = nullptr;
  if (!project_itemname_is_unique(x, gensym(name), &item)) return item;
  if (name_has_suffix_of(name, types, count)) return nullptr;
  for (short i = 0; i < count; i++) {
    t_symbol *suffixes[64];
    long n = 64;
    fileformat_typetosuffix(types[i], suffixes, &n);
    for (long k = 0; k < n; k++) {
      if (!suffixes[k] || !fileformat_subok(suffixes[k]->s_name)) continue;
      char tried[QOR_PATH_CHARS];
      snprintf(tried, sizeof tried, "%s%s", name, suffixes[k]->s_name);
      if (!project_itemname_is_unique(x, gensym(tried), &item)) return item;
    }
  }
  return nullptr;
}

// The project's cache by name, then by name with each suffix of the types.
short cache_search(t_project *x, char *name, short *path, t_qor_uint *type, const t_qor_uint *types,
                   short count) {
  // Without a cache the search is a plain miss, so callers go on to their next place to look.
  if (!x->searchcache) return 1;
  // The lookups work on this scratch copy, so the caller's name changes only on a hit. On a hit it
  // receives the name that was found, which may be longer than the one asked for, so the buffer
  // must have room for QOR_PATH_CHARS characters.
  char tried[QOR_PATH_CHARS];
  snprintf(tried, sizeof tried, "%s", name);
  if (!pathcache_fast_locatefile(x->searchcache, tried, path, type, types, count)) {
    strcpy(name, tried);
    return 0;
  }
  char base[QOR_PATH_CHARS];
  snprintf(base, sizeof base, "%s", name);
  // Dropping a known suffix lets a file of a sibling type stand in. With the suffixes ".wav" and
  // ".aif", "kick.wav" is tried as it is, then "kick" gives "kick.wav" and "kick.aif". "my.kick"
  // keeps its ending, which is not in the list, and gives "my.kick.wav" and "my.kick.aif".
  if (name_has_suffix_of(base, types, count)) *strrchr(base, '.') = 0;
  for (short i = 0; i < count; i++) {
    t_symbol *suffixes[64];
    long n = 64;
    fileformat_typetosuffix(types[i], suffixes, &n);
    for (long k = 0; k < n; k++) {
      if (!suffixes[k]) continue;
      snprintf(tried, sizeof tried, "%s%s", base, suffixes[k]->s_name);
      if (!pathcache_fast_locatefile(x->searchcache, tried, path, type, types, count)) {
        strcpy(name, tried);
        return 0;
      }
    }
  }
  return 1;
}

// The order matters: relocating the items looks them up in the search cache, so the cache has to
// reflect the edited entries first, and the save comes last so that it follows both. Pass relocate
// as false to leave the items' recorded locations alone.
void changed(t_project *x, bool relocate) {
  project_searchpath_rebuild(x);  // edits take effect at once
  if (relocate) project_update_dataspecs(x);
  project_save(x);
}

// ---- messages ----

t_qor_int addsearchpath(t_project *x, t_symbol *, t_qor_int ac, t_atom *av) {
  // The atoms are path, recursive, index, enabled and label. Left out, they default to not
  // recursive, appended at the end (-1), enabled and no label. The result is the entry's position,
  // or -1 if the path is no symbol or no folder was found, and then nothing is rebuilt or saved.
  if (ac < 1 || !av || atom_gettype(av) != A_SYM) return -1;
  t_qor_int recursive = ac > 1 ? atom_getlong(av + 1) : 0, index = ac > 2 ? atom_getlong(av + 2) : -1,
              enabled = ac > 3 ? atom_getlong(av + 3) : 1;
  t_symbol *label = ac > 4 ? atom_getsym(av + 4) : nullptr;
  t_qor_int r = project_searchpath_doadd(x, atom_getsym(av), recursive, index, enabled, label);
  if (r >= 0) changed(x, true);
  return r;
}

void removesearchpath(t_project *x, t_qor_int index) {
  // Index 0 is refused outright, since the project's own folder sits there, and the readonly test
  // covers that entry wherever it stands. Chucking only unlinks the entry, so it has to be freed
  // separately.
  t_project_searchpath_entry *e = index >= 1 ? entry_at(x, index) : nullptr;
  if (!e || e->readonly) return;
  linklist_chuckobject(x->searchpaths, e);
  sysmem_freeptr(e);
  changed(x, true);
}

void listsearchpath(t_project *x) {
  for (t_qor_int i = 0; i < entry_count(x); i++) {
    t_project_searchpath_entry *e = entry_at(x, i);
    object_post(x, "%ld: %s (e: %d, r: %d)", (long)i, e->path->s_name, e->enabled, e->recursive);
  }
}

void reordersearchpath(t_project *x, t_qor_int from, t_qor_int to) {
  // Entry 0 can't be moved, and nothing can be moved in front of it, because a target of 0 or less
  // means the end of the list. The target counts after the entry was taken out: with P, A, B, C,
  // moving 1 to 2 leaves P, B, C and then gives P, B, A, C.
  t_project_searchpath_entry *e = from >= 1 ? entry_at(x, from) : nullptr;
  if (!e) return;
  linklist_chuckobject(x->searchpaths, e);
  if (to <= 0) linklist_append(x->searchpaths, e);
  else linklist_insertindex(x->searchpaths, e, to);
  x->searchpathsdirty = 1;
  changed(x, false);
}

// Serves both flag messages, with the last argument choosing the field. Index 0 gets through the
// range test here, but the project's own folder is readonly and so keeps both flags at 1. The
// items are not relocated afterwards.
void flag_entry(t_project *x, t_qor_int index, t_qor_int flag, bool recursive) {
  t_project_searchpath_entry *e = index >= 0 ? entry_at(x, index) : nullptr;
  if (!e || e->readonly) return;
  (recursive ? e->recursive : e->enabled) = flag ? 1 : 0;
  changed(x, false);
}

void recursivesearchpath(t_project *x, t_qor_int index, t_qor_int flag) { flag_entry(x, index, flag, true); }
void enablesearchpath(t_project *x, t_qor_int index, t_qor_int flag) { flag_entry(x, index, flag, false); }

t_qor_int locatefile_msg(t_project *x, t_symbol *s, t_qor_int flag) {
  if (!s) return -1;
  char name[QOR_PATH_CHARS];
  snprintf(name, sizeof name, "%s", s->s_name);
  short path = 0;
  t_qor_uint type = 0;
  // The message's flag is the reverse of the local argument: a nonzero flag asks for the global
  // search first, and 0 for the project first. The path found is dropped, as the sender learns
  // only whether there was a match.
  t_qor_int local = flag ? 0 : 1;
  return project_locatefile(x, name, &path, &type, nullptr, 0, &local) ? -1 : 0;
}

// ---- path slots (slot n is entry n - 1) ----

void slot_changed(t_project *x) {
  // Slot edits mark the entries dirty, rebuild the cache and save, but leave the items where they
  // were last located.
  x->searchpathsdirty = 1;
  changed(x, false);
}

void pathslot_getname(t_project *x, t_qor_int slot, t_symbol **result) {
  if (!result) return;
  // Slot 1 has a fixed name whatever label its entry holds. Other slots show their label, or a
  // name built from the entry index if the label is empty, so an unlabelled slot 3 reads
  // "project_searchpath_2".
  if (slot == 1) {
    *result = gensym("project default");
    return;
  }
  t_project_searchpath_entry *e = entry_at(x, slot - 1);
  if (e && e->label && e->label->s_name[0]) {
    *result = e->label;
    return;
  }
  char buf[256];
  snprintf(buf, sizeof buf, "project_searchpath_%d", (int)(slot - 1));
  *result = gensym(buf);
}

void pathslot_setname(t_project *x, t_qor_int slot, t_symbol *name) {
  t_project_searchpath_entry *e = entry_at(x, slot - 1);
  if (!e) return;
  // A null name is stored as the empty symbol, so the label set here is not null. The label plays
  // no part in searching, which is why a save is enough and the cache stays as it is.
  e->label = name ? name : gensym("");
  project_save(x);
}

void pathslot_getpath(t_project *x, t_qor_int slot, t_symbol **result) {
  if (!result) return;
  t_project_searchpath_entry *e = entry_at(x, slot - 1);
  *result = e ? e->path : gensym("");
}

void pathslot_setpath(t_project *x, t_qor_int slot, t_symbol *path) {
  t_project_searchpath_entry *e = entry_at(x, slot - 1);
  if (!e) return;
  // A placeholder being given its first path starts with fresh settings, not recursive, enabled
  // and without a label, while a real entry hands its own on to its replacement. The values are
  // copied now because the entry is freed before the new one is made.
  const bool empty = e->path == none_sym();
  const t_qor_int recursive = empty ? 0 : e->recursive, enabled = empty ? 1 : e->enabled;
  t_symbol *label = empty ? nullptr : e->label;
  linklist_chuckobject(x->searchpaths, e);
  sysmem_freeptr(e);
  // With the old entry out of the list, index slot - 1 is the same position again. For the last
  // slot that index equals the shortened count, and project_searchpath_doadd appends, which comes
  // to the same place.
  project_searchpath_doadd(x, path, recursive, slot - 1, enabled, label);
  slot_changed(x);
}

void pathslot_getflags(t_project *x, t_qor_int slot, t_qor_int *result) {
  t_project_searchpath_entry *e = entry_at(x, slot - 1);
  if (result) *result = e && e->recursive ? 1 : 0;
}

void pathslot_setflags(t_project *x, t_qor_int slot, t_qor_int flags) {
  t_project_searchpath_entry *e = entry_at(x, slot - 1);
  if (!e) return;
  e->recursive = (flags & 1) ? 1 : 0;
  slot_changed(x);
}

t_qor_int pathslot_isreadonly(t_project *, t_qor_int slot) { return slot == 1; }

t_qor_int pathslot_getprefsize(t_project *x) { return entry_count(x); }

// The window sends a fifth word, a long the project does not use.
void pathslot_addslot(t_project *x, t_qor_int slot, t_symbol *path, t_qor_int flags, t_symbol *label, t_qor_int) {
  project_searchpath_doadd(x, path, flags & 1, slot - 1, 1, label);
  slot_changed(x);
}

void pathslot_removeslot(t_project *x, t_qor_int slot) {
  t_project_searchpath_entry *e = entry_at(x, slot - 1);
  if (!e || e->readonly) return;
  linklist_chuckobject(x->searchpaths, e);
  sysmem_freeptr(e);
  slot_changed(x);
}

void append_listing(std::string &out, short folder, bool recursive) {
  char full[QOR_PATH_CHARS];
  // A folder that has no path name is dropped together with everything below it. Otherwise each
  // folder takes one line, ahead of its subfolders.
  if (path_topathname(folder, "", full)) return;
  out += full;
  out += "\n";
  if (!recursive) return;
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) {
    short sub = 0;
    if (type == QOR_PATH_TYPE_FOLDER && !skipped_subfolder(name, false) && !path_getpath(folder, name, &sub) && sub)
      append_listing(out, sub, true);
  }
  path_closefolder(f);
}

t_handle pathslot_listpaths(t_project *x) {
  // No entries gives null, whereas a list of placeholders alone gives a handle to an empty string.
  // Disabled entries are listed too. The handle includes the closing zero, and nothing here frees
  // it, so it passes to the caller.
  if (entry_count(x) == 0) return nullptr;
  std::string out;
  for (t_qor_int i = 0; i < entry_count(x); i++) {
    t_project_searchpath_entry *e = entry_at(x, i);
    if (e->path != none_sym()) append_listing(out, e->folder, e->recursive);
  }
  t_handle h = sysmem_newhandleclear((t_qor_size)out.size() + 1);
  if (h) memcpy(*h, out.c_str(), out.size() + 1);
  return h;
}

}  // namespace

void project_searchpath_clear(t_project *x) {
  while (x->searchpaths && linklist_getsize(x->searchpaths) > 0) {
    // The entry is fetched before it is unlinked, because afterwards the list no longer leads to
    // it and it could not be freed.
    void *e = linklist_getindex(x->searchpaths, 0);
    linklist_chuckindex(x->searchpaths, 0);
    sysmem_freeptr(e);
  }
}

short project_locatefile_extended(char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                                  short numtypes) {
  return locatefile_extended_flags(name, path, type, typelist, numtypes, 0);
}

t_qor_int project_searchpath_doadd(t_project *x, t_symbol *path, t_qor_int recursive, t_qor_int index,
                                     t_qor_int enabled, t_symbol *label) {
  t_project_searchpath_entry *e = nullptr;
  short folder = 0;
  const bool empty = !path || !path->s_name[0] || path == none_sym();
  if (!empty) {
    char text[QOR_PATH_CHARS], file[QOR_FILENAME_CHARS] = "";
    snprintf(text, sizeof text, "%s", path->s_name);
    if (path_frompathname(text, &folder, file, sizeof file) || file[0] || !folder) {
      // Not a full folder path: the global search, which must find a folder.
      t_qor_uint type = 0;
      short parent = 0;
      if (project_locatefile_extended(text, &parent, &type, nullptr, 0) || type != QOR_PATH_TYPE_FOLDER ||
          path_getpath(parent, text, &folder) || !folder)
        return -1;
    }
    // Duplicates are judged by the resolved folder, not by the path text. A match is unlinked and
    // reused, with its fields rewritten below, so adding a known folder again moves it and updates
    // its settings without making a second entry.
    for (t_qor_int i = 0; i < entry_count(x); i++) {
      t_project_searchpath_entry *old = entry_at(x, i);
      if (old->folder == folder) {
        e = old;
        linklist_chuckobject(x->searchpaths, old);
        break;
      }
    }
  }
  if (!e) e = (t_project_searchpath_entry *)sysmem_newptrclear(sizeof(t_project_searchpath_entry));
  if (!e) return -1;
  e->owner = &x->ob;
  e->path = empty ? none_sym() : path;
  e->folder = empty ? 0 : folder;
  e->recursive = recursive ? 1 : 0;
  e->enabled = enabled ? 1 : 0;
  e->label = label ? label : gensym("");
  // The project's own folder goes to the front and is forced to be recursive, enabled and
  // readonly, whatever the caller asked for. Slot 1 and the index tests in the messages above
  // count on this position.
  if (!empty && folder == project_getprojectfolder(x)) {
    e->recursive = e->enabled = e->readonly = 1;
    return linklist_insertindex(x->searchpaths, e, 0);
  }
  e->readonly = 0;
  // The count is taken after a duplicate was unlinked. With P, A, B, adding A again at index 2
  // leaves P, B; 2 is then not below the count of 2, so A is appended and the order becomes P, B,
  // A.
  if (index < 0 || index >= entry_count(x)) return linklist_append(x->searchpaths, e);
  return linklist_insertindex(x->searchpaths, e, index);
}

void project_searchpath_addself(t_project *x) {
  char full[QOR_PATH_CHARS] = "";
  // A project that has no folder yet uses the folder of its name below the default project path,
  // and adds nothing if that can't be formed. The index of -1 doesn't matter for the project's own
  // folder, which goes to the front anyway.
  if (x->folder) {
    path_topotentialname(x->folder, "", full, 0);
  } else {
    const short def = project_getdefaultpath();
    if (!def || path_topotentialname(def, x->name->s_name, full, 0)) return;
  }
  project_searchpath_doadd(x, gensym(full), 1, -1, 1, nullptr);
}

void project_searchpath_rebuild(t_project *x) {
  // The cache is built from nothing each time, so folders of removed or disabled entries
  // disappear. If no new cache can be made, searchcache stays null and the lookups report a miss.
  if (x->searchcache) pathcache_fast_free(x->searchcache);
  x->searchcache = pathcache_fast_new();
  if (!x->searchcache) return;
  for (t_qor_int i = 0; i < entry_count(x); i++) {
    t_project_searchpath_entry *e = entry_at(x, i);
    if (!e->enabled || !e->folder) continue;
    pathcache_fast_addfolder(x->searchcache, e->folder);
    if (e->recursive) add_recursive(x->searchcache, e->folder);
  }
}

short project_resolvefile(t_project *x, const char *name, short *path) {
  // The cache lookup takes a writable name, so it gets a copy and the caller's constant text stays
  // untouched. No suffixes are tried here, unlike in cache_search.
  char buf[QOR_PATH_CHARS];
  snprintf(buf, sizeof buf, "%s", name);
  t_qor_uint type = 0;
  return x->searchcache ? pathcache_fast_locatefile(x->searchcache, buf, path, &type, nullptr, 0) : 1;
}

short project_locatefile(t_project *x, char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                         short numtypes, t_qor_int *local) {
  // local is read and written: null means no preference, 0 asks for the global search first, and
  // nonzero for the project first. On success it tells where the file was found. name is
  // overwritten with the name found and needs room for QOR_PATH_CHARS characters.
  if (!name || !name[0] || !path) return -1;
  bool global_ran = false;
  if (local && *local == 0) {
    global_ran = true;
    if (!global_search(name, path, type, typelist, numtypes)) return 0;
  }
  // Project items.
  t_project_dataspec *refused = nullptr;
  short refused_path = 0;
  if (t_project_dataspec *item = find_item_with_suffixes(x, name, typelist, numtypes)) {
    char found[QOR_PATH_CHARS];
    snprintf(found, sizeof found, "%s", item->name->s_name);
    short p = 0;
    t_qor_uint t = 0;
    bool ok;
    // Each item is looked for where it is recorded: a global one by the global search, a local one
    // with a singleton folder in that folder alone, and any other in the project's cache. The work
    // is done on a copy, so a miss leaves name as the caller gave it.
    if (!item->local) ok = !global_search(found, &p, &t, typelist, numtypes);
    else if (item->singleton) ok = (p = item->singleton) != 0 && type_ok(found, p, &t, typelist, numtypes);
    else ok = !cache_search(x, found, &p, &t, typelist, numtypes);
    if (ok) {
      const bool wanted = !local || item->local == (*local ? 1 : 0);
      if (wanted) {
        strcpy(name, found);
        if (local) *local = item->local;
        *path = p;
        if (type) *type = t;
        return 0;
      }
      // The item exists but on the other side from the one asked for. It is kept back while the
      // search paths are tried: with *local at 1 and a global item, a file in the cache wins, and
      // without one the item is returned below and *local becomes 0.
      refused = item;
      refused_path = p;
    }
  }
  // The project's search paths.
  short p = 0;
  t_qor_uint t = 0;
  char tried[QOR_PATH_CHARS];
  snprintf(tried, sizeof tried, "%s", name);
  if (!cache_search(x, tried, &p, &t, typelist, numtypes)) {
    strcpy(name, tried);
    if (local) *local = 1;
    *path = p;
    if (type) *type = t;
    return 0;
  }
  if (refused && refused_path) {
    snprintf(name, QOR_PATH_CHARS, "%s", refused->name->s_name);
    if (local) *local = refused->local;
    *path = refused_path;
    return 0;
  }
  if (local) *local = 0;
  // global_ran keeps a global search that has already failed from running again.
  if (!global_ran && !global_search(name, path, type, typelist, numtypes)) return 0;
  // The last resort is the current default folder, and a file found there is reported as local. A
  // file of an unwanted type ends the search with -1.
  const short def = path_getdefault();
  short out = 0;
  char buf[QOR_PATH_CHARS];
  snprintf(buf, sizeof buf, "%s", name);
  if (def && !path_resolvefile(buf, def, &out)) {
    if (!type_ok(buf, out, type, typelist, numtypes)) return -1;
    if (local) *local = 1;
    *path = out;
    return 0;
  }
  return -1;
}

short project_global_search(char *name, short *path) { return global_search(name, path, nullptr, nullptr, 0); }

short project_cache_search(t_project *x, char *name, short *path) {
  return cache_search(x, name, path, nullptr, nullptr, 0);
}

short project_locate_dataspec(t_project *x, t_project_dataspec *item, char *name, short *path, t_qor_int *local) {
  snprintf(name, QOR_PATH_CHARS, "%s", item->name->s_name);
  // singleton remembers the folder where a local item was last found outside the cache, and it is
  // trusted only while the file still exists there. This exit doesn't write *local, so callers
  // load it with item->local before the call.
  if (item->singleton && path_exists(item->singleton, name)) {
    *path = item->singleton;
    return 0;
  }
  short count = 0;
  t_qor_uint *types = nullptr;
  char allocated = 0;
  if (item->kind) filekind_getfiletypes(item->kind, &count, &types, &allocated);
  short err;
  t_qor_uint type = 0;
  if (!item->local) {
    *local = 0;
    err = project_locatefile(x, name, path, &type, types, count, local);
  } else if (!project_resolvefile(x, name, path)) {
    // The cache finds the file by its plain name, so the remembered folder is no longer needed.
    item->singleton = 0;
    err = 0;
  } else {
    err = project_locatefile(x, name, path, &type, types, count, local);
    // The folder is remembered only if the match counts as local; for a global match it is
    // cleared, so the next call searches again.
    if (!err) item->singleton = *local ? *path : 0;
  }
  if (allocated && types) sysmem_freeptr(types);
  return err ? 1 : 0;
}

namespace {
t_qor_int relocate(t_project *x, t_project_dataspec *item, void *) {
  char name[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int local = item->local;
  if (project_locate_dataspec(x, item, name, &path, &local)) {
    item->missing = 1;
  } else {
    // moved has to be worked out before the next line overwrites the recorded side. An item
    // recorded as global (0) and now found in the project (1) becomes moved with local 1. If the
    // item can't be found, both fields keep their values and only missing is set.
    item->moved = local != item->local;
    item->local = local;
    item->missing = 0;
  }
  return PROJECT_VISIT_GO_ON;
}
}  // namespace

void project_update_dataspecs(t_project *x) {
  project_iterate_specs(x, relocate, nullptr);
  project_refreshview(x);
}

void project_searchpath_class(t_class *c) {
  class_addcommand(c, as_method(project_searchpath_inspector), as_method(project_command_enabled), nullptr,
                   "projectsearchpaths");
  // The types after each name follow the handler's parameters after the project pointer, so the
  // two must be changed together. addsearchpath takes its raw atoms and sorts out the optional
  // ones itself.
  class_addmethod(c, as_method(locatefile_msg), "locatefile", A_SYM, A_DEFINT, 0);
  class_addmethod(c, as_method(addsearchpath), "addsearchpath", A_GIMME, 0);
  class_addmethod(c, as_method(removesearchpath), "removesearchpath", A_INT, 0);
  class_addmethod(c, as_method(listsearchpath), "listsearchpath", 0);
  class_addmethod(c, as_method(reordersearchpath), "reordersearchpath", A_INT, A_INT, 0);
  class_addmethod(c, as_method(recursivesearchpath), "recursivesearchpath", A_INT, A_INT, 0);
  class_addmethod(c, as_method(enablesearchpath), "enablesearchpath", A_INT, A_INT, 0);
  class_addmethod(c, as_method(pathslot_getname), "pathslot_getname", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_setname), "pathslot_setname", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_getpath), "pathslot_getpath", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_setpath), "pathslot_setpath", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_getflags), "pathslot_getflags", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_setflags), "pathslot_setflags", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_isreadonly), "pathslot_isreadonly", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_getprefsize), "pathslot_getprefsize", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_addslot), "pathslot_addslot", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_removeslot), "pathslot_removeslot", A_CANT, 0);
  class_addmethod(c, as_method(pathslot_listpaths), "pathslot_listpaths", A_CANT, 0);
}
