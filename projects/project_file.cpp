// The project file "%s.qorproj": writing it after every change, reading it
// once when the project is made.
#include <stdio.h>
#include <string.h>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatcher.h"
#include "projects/project_private.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

// The slash-style full path and the path relative to the project folder.
void append_paths(t_project *x, t_dictionary *d, const char *full) {
  // All three buffers start empty, so a conversion that writes nothing stores an empty string and
  // not whatever was on the stack.
  char boot[QOR_PATH_CHARS] = "", base[QOR_PATH_CHARS] = "", rel[QOR_PATH_CHARS] = "";
  path_nameconform(full, boot, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT);
  dictionary_appendstring(d, sym("bootpath"), boot);
  // With an empty file name the result is the project folder itself, the base that the relative
  // path is measured from.
  path_topathname(project_getprojectfolder(x), "", base);
  path_torelativepath(base, full, rel);
  dictionary_appendstring(d, sym("projectrelativepath"), rel);
}

// Builds one dictionary per category that has items, keyed by category name, and in it one
// dictionary per item, keyed by item name. Each is handed to its parent, so project_save frees
// only the root.
t_dictionary *serialize_contents(t_project *x) {
  t_dictionary *contents = dictionary_new();
  for (t_qor_int c = 0; c < PROJECT_NUM_CATEGORIES; c++) {
    t_linklist *l = x->items[c];
    t_project_catref *cat = project_category_at(c);
    t_qor_int n = l ? linklist_getsize(l) : 0;
    if (!cat || n == 0) continue;
    t_dictionary *items = dictionary_new();
    // A walk of the nodes: indexing each one would make saving quadratic.
    for (t_llelem *e = l->head; e; e = e->next) {
      auto *item = (t_project_dataspec *)e->thing;
      // Items without explicit_ are not written. When the file is read,
      // project_add_dependencies_forspec runs for each item that is added, which covers what those
      // items depend on.
      if (!item || !item->explicit_) continue;
      t_dictionary *d = dictionary_new();
      dictionary_appendsym(d, sym("kind"), item->kind ? item->kind : sym("file"));
      if (item->local) dictionary_appendlong(d, sym("local"), 1);
      if (item->toplevel) dictionary_appendlong(d, sym("toplevel"), 1);
      char full[QOR_PATH_CHARS];
      // The singleton folder is joined with the item's name to give a full path. If that fails the
      // key is left out, and reading the file then gives a singleton of 0.
      if (item->singleton && !path_topathname(item->singleton, item->name->s_name, full)) {
        t_dictionary *single = dictionary_new();
        append_paths(x, single, full);
        dictionary_appenddictionary(d, sym("singleton"), &single->ob);
      }
      dictionary_appenddictionary(items, item->name, &d->ob);
    }
    dictionary_appenddictionary(contents, cat->name, &items->ob);
  }
  return contents;
}

t_dictionary *serialize_searchpath(t_project *x) {
  // Symbols are unique per text, so entries can be compared with this one by pointer.
  static t_symbol *const none = gensym("<none>");
  t_dictionary *paths = dictionary_new();
  t_qor_int n = x->searchpaths ? linklist_getsize(x->searchpaths) : 0, written = 0;
  for (t_qor_int i = 0; i < n; i++) {
    auto *e = (t_project_searchpath_entry *)linklist_getindex(x->searchpaths, i);
    if (!e || e->path == none) continue;
    t_dictionary *d = dictionary_new();
    char full[QOR_PATH_CHARS];
    // A nonzero result means the folder id gave no path, so the path text stored in the entry is
    // used instead.
    if (path_topathname(e->folder, "", full)) snprintf(full, sizeof full, "%s", e->path->s_name);
    append_paths(x, d, full);
    dictionary_appendsym(d, sym("label"), e->label ? e->label : sym(""));
    dictionary_appendlong(d, sym("recursive"), e->recursive ? 1 : 0);
    dictionary_appendlong(d, sym("enabled"), e->enabled ? 1 : 0);
    char key[32];
    snprintf(key, sizeof key, "%ld", (long)written++);
    dictionary_appenddictionary(paths, sym(key), &d->ob);
  }
  return paths;
}

// Returns 1 only when the key was present. A missing key leaves the field as it was, so a file
// without the key keeps the project's current setting.
t_qor_int read_flag(t_dictionary *d, const char *key, char *field) {
  t_qor_int v = 0;
  if (dictionary_getlong(d, sym(key), &v)) return 0;
  *field = v ? 1 : 0;
  return 1;
}

void deserialize_searchpath(t_project *x, t_dictionary *paths) {
  t_qor_int nkeys = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys_ordered(paths, &nkeys, &keys)) return;
  char text[QOR_PATH_CHARS] = "";
  t_symbol *label = sym("");
  for (t_qor_int k = 0; k < nkeys; k++) {
    t_object *o = nullptr;
    if (dictionary_getdictionary(paths, keys[k], &o) || !o) continue;
    auto *d = (t_dictionary *)o;
    const char *s = nullptr;
    // "path" is tried first and wins if present; append_paths writes only "bootpath", which is the
    // second choice.
    if (!dictionary_getstring(d, sym("path"), &s) || !dictionary_getstring(d, sym("bootpath"), &s))
      snprintf(text, sizeof text, "%s", s ? s : "");
    short folder = 0;
    char file[QOR_FILENAME_CHARS];
    // The relative path is consulted only when the stored full path does not resolve, as when the
    // project was moved together with its folders. If the relative path fails as well, text keeps
    // the stored full path and the entry is still added under it.
    if (text[0] && path_frompathname(text, &folder, file, sizeof file)) {
      const char *rel = nullptr;
      char name[QOR_PATH_CHARS];
      short found = 0;
      if (!dictionary_getstring(d, sym("projectrelativepath"), &rel) && rel &&
          !path_fromrelativepath(project_getprojectfolder(x), rel, name, &found))
        path_topathname(found, name, text);
    }
    if (!text[0]) continue;
    t_symbol *l = nullptr;
    if (!dictionary_getsym(d, sym("label"), &l) && l) label = l;
    // These defaults stand when the keys are missing: the entry is enabled and not recursive.
    t_qor_int recursive = 0, enabled = 1;
    dictionary_getlong(d, sym("recursive"), &recursive);
    dictionary_getlong(d, sym("enabled"), &enabled);
    // An archive names no folder outside its own project.
    if (x->fromarchive) {
      char base[QOR_PATH_CHARS] = "", rel[QOR_PATH_CHARS] = "";
      path_topathname(project_getprojectfolder(x), "", base);
      path_torelativepath(base, text, rel);
      // Both forms are needed. "../samples" is caught by the first test and the parent folder
      // alone, "..", by the second, while a subfolder called "..data" passes because its third
      // character is not a slash.
      if (!strncmp(rel, "../", 3) || !strcmp(rel, "..")) continue;
    }
    project_searchpath_doadd(x, sym(text), recursive, -1, enabled, label);
  }
  dictionary_freekeys(paths, nkeys, keys);
}

// Recreates the items from the nested dictionaries made by serialize_contents. An entry that can't
// be used is skipped, and the rest are still read.
void deserialize_contents(t_project *x, t_dictionary *contents) {
  t_qor_int ncats = 0;
  t_symbol **cats = nullptr;
  if (dictionary_getkeys_ordered(contents, &ncats, &cats)) return;
  for (t_qor_int c = 0; c < ncats; c++) {
    t_object *o = nullptr;
    if (dictionary_getdictionary(contents, cats[c], &o) || !o) continue;
    // An unknown category only causes a warning. Its items are still loaded, since the category
    // name is not passed on when they are created.
    if (project_resolve_catname(x, cats[c], nullptr) < 0)
      object_warn(x, "invalid category %s in project %s", cats[c]->s_name, x->name->s_name);
    auto *items = (t_dictionary *)o;
    t_qor_int nitems = 0;
    t_symbol **names = nullptr;
    if (dictionary_getkeys_ordered(items, &nitems, &names)) continue;
    for (t_qor_int i = 0; i < nitems; i++) {
      t_object *io = nullptr;
      if (dictionary_getdictionary(items, names[i], &io) || !io) continue;
      auto *d = (t_dictionary *)io;
      t_qor_int local = 0, toplevel = 0;
      dictionary_getlong(d, sym("local"), &local);
      dictionary_getlong(d, sym("toplevel"), &toplevel);
      t_symbol *kind = nullptr;
      // A missing kind and an empty one are both turned into null, so that project_create_dataspec
      // has a single "not given" case.
      if (dictionary_getsym(d, sym("kind"), &kind) || (kind && !kind->s_name[0])) kind = nullptr;
      short singleton = 0;
      t_object *so = nullptr;
      if (!dictionary_getdictionary(d, sym("singleton"), &so) && so) {
        auto *sd = (t_dictionary *)so;
        const char *boot = nullptr, *rel = nullptr;
        char file[QOR_PATH_CHARS];
        // The full path is tried first and the project-relative one only if it fails. Each failure
        // sets singleton back to 0, because the failed call may already have written to it.
        if (dictionary_getstring(sd, sym("bootpath"), &boot) || !boot ||
            path_frompathname(boot, &singleton, file, sizeof file)) {
          singleton = 0;
          if (!dictionary_getstring(sd, sym("projectrelativepath"), &rel) && rel &&
              path_fromrelativepath(project_getprojectfolder(x), rel, file, &singleton))
            singleton = 0;
        }
      }
      t_project_dataspec *old = nullptr;
      // The name may be in the project already, for instance as a dependency of an item read
      // earlier. A present item is just marked explicit, so that the next save writes it; a
      // missing one is deleted and built again from this entry.
      if (!project_itemname_is_unique(x, names[i], &old) && old) {
        if (!old->missing) {
          old->explicit_ = 1;
          continue;
        }
        project_delete_dataspec(x, old, 1);
      }
      t_project_dataspec *item =
          project_create_dataspec(x, names[i], kind, 1, local ? 1 : 0, toplevel ? 1 : 0, singleton);
      if (!item) continue;
      // Nonzero means the project did not take the item, so it still belongs to this function and
      // has to be freed here.
      if (project_add_dataspec(x, item)) {
        post("project: error adding dataspec for %s (invalid data type)", names[i]->s_name);
        project_free_dataspec(x, item);
        continue;
      }
      project_add_dependencies_forspec(x, item);
      // Only top-level patchers are opened, and only when the project may show views. Opening is
      // put off, so no window appears while the items are still being read.
      if (!x->noview && item->toplevel && project_spec_ispatcher(item)) project_defer_open(x, item);
    }
    dictionary_freekeys(items, nitems, names);
  }
  dictionary_freekeys(contents, ncats, cats);
}

void project_deserialize(t_project *x, t_dictionary *d) {
  t_symbol *name = nullptr;
  // Symbols are compared by pointer, and a file naming another project is refused before any field
  // of x is changed.
  if (dictionary_getsym(d, sym("name"), &name) || name != x->name) {
    object_error(x, "wrong name");
    return;
  }
  t_qor_int version = 0;
  // A newer version is reported but still read; a missing version is accepted silently.
  if (!dictionary_getlong(d, sym("version"), &version) && version > 1)
    object_warn(x, "project %s created with a newer version of Qor", x->name->s_name);
  // The dates are unsigned: their 32-bit pattern is read back as it was written.
  t_qor_int secs = 0;
  if (!dictionary_getlong(d, sym("creationdate"), &secs)) systime_secondstodate((t_qor_uint)secs, &x->creationdate);
  if (!dictionary_getlong(d, sym("modificationdate"), &secs))
    systime_secondstodate((t_qor_uint)secs, &x->modificationdate);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // A list shorter than four numbers is ignored as a whole, so the rectangle is never half
  // replaced.
  if (!dictionary_getatoms(d, sym("viewrect"), &ac, &av) && ac >= 4)
    for (int i = 0; i < 4; i++) x->viewrect[i] = atom_getfloat(av + i);
  // The setup runs whenever the key is present, even with value 0, because turning the setting off
  // has to free the folder watchers too.
  if (read_flag(d, "autoorganize", &x->autoorganize)) project_organize_setup(x);
  read_flag(d, "preferlocal", &x->preferlocal);
  read_flag(d, "hideprojectwindow", &x->hideprojectwindow);
  read_flag(d, "showdependencies", &x->showdependencies);
  read_flag(d, "autolocalize", &x->autolocalize);
  read_flag(d, "detailsvisible", &x->detailsvisible);
  // The old search path is dropped even if the file has none. The new one is filled, completed and
  // rebuilt before the contents are read, so it is in place when the items are created.
  project_searchpath_clear(x);
  t_object *paths = nullptr;
  if (!dictionary_getdictionary(d, sym("searchpath"), &paths) && paths)
    deserialize_searchpath(x, (t_dictionary *)paths);
  project_searchpath_addself(x);
  project_searchpath_rebuild(x);
  t_object *contents = nullptr;
  if (!dictionary_getdictionary(d, sym("contents"), &contents) && contents)
    deserialize_contents(x, (t_dictionary *)contents);
}

void deferred_openactions(t_project *x, t_symbol *, t_qor_int, t_atom *) {
  // This runs later from the queue, when the project may be gone, so its registration is checked
  // before anything in x is read.
  if (project_isregistered(&x->ob)) project_openactions_read(x);
}

t_symbol *const *date_keys() {
  // The list ends with a null entry and is shared by project_file_read and project_file_write.
  // Both must use the same keys, or a date would be written one way and read another.
  static t_symbol *const keys[] = {gensym("creationdate"), gensym("modificationdate"), nullptr};
  return keys;
}

}  // namespace

t_qor_err project_file_read(const char *name, short folder, t_dictionary **d) {
  return dictionary_read_unsignedkeys(name, folder, date_keys(), d);
}

t_qor_err project_file_write(t_dictionary *d, const char *name, short folder) {
  return dictionary_write_unsignedkeys(d, name, folder, date_keys());
}

void project_clear(t_project *x) {
  for (t_linklist *l : x->items) {
    while (l && linklist_getsize(l) > 0) {
      auto *item = (t_project_dataspec *)linklist_getindex(l, 0);
      // The item is unlinked before it is freed, so the list never holds a freed pointer. The size
      // drops by one each time, which ends the loop.
      linklist_chuckindex(l, 0);
      project_free_dataspec(x, item);
    }
  }
}

// The caller owns the result, which is null if no dictionary could be made. Besides reading x,
// this updates x->viewrect from the open window.
t_dictionary *project_serialize(t_project *x) {
  t_dictionary *d = dictionary_new();
  if (!d) return nullptr;
  dictionary_appendsym(d, sym("name"), x->name);
  dictionary_appendlong(d, sym("version"), 1);
  dictionary_appendlong(d, sym("creationdate"), (t_qor_int)systime_datetoseconds(&x->creationdate));
  dictionary_appendlong(d, sym("modificationdate"), (t_qor_int)systime_datetoseconds(&x->modificationdate));
  // Without a window, or if the view gives fewer than four values, the last known rectangle is
  // written again.
  if (x->window) {
    t_object *view = jpatcher_getfirstview((t_jpatcher *)x->window);
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (view && !object_attr_getvalueof(view, gensym("rect"), &ac, &av) && ac >= 4)
      for (int i = 0; i < 4; i++) x->viewrect[i] = (double)atom_getlong(av + i);
    // The attribute call allocates the atoms, since av was passed in as null, so they are freed
    // here even when there were too few to use.
    if (av) sysmem_freeptr(av);
  }
  t_atom rect[4];
  for (int i = 0; i < 4; i++) atom_setfloat(rect + i, x->viewrect[i]);
  dictionary_appendatoms(d, sym("viewrect"), 4, rect);
  dictionary_appendlong(d, sym("autoorganize"), x->autoorganize ? 1 : 0);
  // Written too, so that a project that turned it off keeps it off.
  dictionary_appendlong(d, sym("preferlocal"), x->preferlocal ? 1 : 0);
  dictionary_appendlong(d, sym("hideprojectwindow"), x->hideprojectwindow ? 1 : 0);
  dictionary_appendlong(d, sym("showdependencies"), x->showdependencies ? 1 : 0);
  dictionary_appendlong(d, sym("autolocalize"), x->autolocalize ? 1 : 0);
  dictionary_appenddictionary(d, sym("contents"), &serialize_contents(x)->ob);
  // An empty dictionary is written here, and project_deserialize does not read it.
  dictionary_appenddictionary(d, sym("layout"), &dictionary_new()->ob);
  dictionary_appenddictionary(d, sym("searchpath"), &serialize_searchpath(x)->ob);
  dictionary_appendlong(d, sym("detailsvisible"), x->detailsvisible ? 1 : 0);
  return d;
}

void project_save(t_project *x) {
  bool watching = false;
  // Remembers whether any folder watcher existed, so that a project without watchers is not given
  // some by being saved.
  for (t_filewatcher *w : x->watchers) watching = watching || w;
  // Saving changes the project folder, which is itself watched. Left running, the watchers could
  // report this write back to filechanged and set off another round of organising.
  if (watching) project_filewatchers_stop(x);
  // The date is set before serializing, so the file carries the time of this save.
  systime_datetime(&x->modificationdate);
  const short folder = project_managefolders(x);
  // Without a folder nothing is written, yet the watchers stopped above are still started again
  // below.
  if (folder) {
    t_dictionary *d = project_serialize(x);
    char file[QOR_PATH_CHARS];
    snprintf(file, sizeof file, "%s.qorproj", x->name->s_name);
    // Written to a temporary file and renamed into place.
    if (d) project_file_write(d, file, folder);
    if (d) object_free(d);
  }
  if (watching) project_filewatchers_start(x);
}

void project_initload(t_project *x) {
  const short folder = project_getprojectfolder(x);
  if (!folder) return;
  char file[QOR_PATH_CHARS];
  snprintf(file, sizeof file, "%s.qorproj", x->name->s_name);
  if (!path_exists(folder, file)) return;
  t_dictionary *d = nullptr;
  // The project is cleared only after the file has been read, so an unreadable file leaves the
  // present items alone.
  if (project_file_read(file, folder, &d) || !d) return;
  project_clear(x);
  project_deserialize(x, d);
  object_free(d);
  project_refreshview(x);
  // Open actions are queued and not run here, so their messages are sent after loading has
  // returned.
  defer_low(x, QOR_METHOD(deferred_openactions), nullptr, 0, nullptr);
}
