// The `project` class: categories, items and the item walk, the registry of
// open projects, constructing, loading, reloading and freeing a project,
// opening its items and following their patchers.
#include <ctype.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_map>

#include "core/files/documents_least.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/loader.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/objects/stackguard.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/eventcontext.h"
#include "core/runtime/ouch.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "internals/patcherevents.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "projects/project_window.h"

using qor_method::as_method;

namespace {

// Set as the last but one step of project_init. project_new and project_load answer null while it
// is null.
t_class *s_class = nullptr;
t_project_catref *s_catrefs = nullptr;  // PROJECT_NUM_CATEGORIES rows
t_linklist *s_registry = nullptr;       // open projects, references
char s_loading_archive = 0;             // the project being made came from an archive

// The row number is also the index into a project's items lists. Order matters: "material" and
// "model" stand in two rows, and project_category_for_filekind takes the first, so they go to
// "data" and not to "other".
const char *const k_rows[PROJECT_NUM_CATEGORIES][2] = {
    {"patchers", "patcher helpfile"},
    {"media", "audiofile moviefile imagefile vectorimagefile"},
    {"code", "javascript shader java lua brovvyx brovdsp"},
    {"data", "textfile xmlfile json material model"},
    {"other", "file object material model"},
};
const char *const k_other_refused =
    "patcher helpfile brovvyx brovdsp audiofile moviefile imagefile vectorimagefile javascript shader java lua "
    "textfile json collective";

// Turns "patcher helpfile" into a list of two symbols. The words are copied first because strtok
// writes into its input; text beyond 511 characters would be cut off. The caller frees the list.
t_linklist *words_list(const char *words) {
  t_linklist *l = linklist_new();
  linklist_flags(l, QOR_HOLD_DATA);
  char buf[512];
  snprintf(buf, sizeof buf, "%s", words);
  for (char *w = strtok(buf, " "); w; w = strtok(nullptr, " ")) linklist_append(l, gensym(w));
  return l;
}

// Comparing pointers is enough, because gensym gives the same symbol for the same spelling.
bool list_holds(t_linklist *l, t_symbol *s) { return l && linklist_objptr2index(l, s) >= 0; }

// The list goes away with its last project, so a null registry means that none is open, and every
// reader has to allow for null.
void registry_remove(t_object *x) {
  if (!s_registry) return;
  linklist_chuckobject(s_registry, x);
  if (linklist_getsize(s_registry) == 0) {
    object_free(s_registry);
    s_registry = nullptr;
  }
}

void registry_add(t_object *x) {
  if (!s_registry) {
    s_registry = linklist_new();
    linklist_flags(s_registry, QOR_HOLD_DATA);
  }
  if (linklist_objptr2index(s_registry, x) < 0) linklist_append(s_registry, x);
}

void free_index(t_project *x);

void project_filename(t_project *x, char *out) { snprintf(out, QOR_PATH_CHARS, "%s.qorproj", x->name->s_name); }


// Between queueing and running, the project may have been freed in another way. The registry is
// searched by address, so the check doesn't read through x before it is known to be alive.
void deferred_free(t_project *x, t_symbol *, t_qor_int, t_atom *) {
  if (project_isregistered(&x->ob)) object_free(x);
}

// Clearing the attribute as well as the attachment keeps event_getproject from still tracing the
// patcher back to this project.
void detach_patcher(t_project *x, t_object *patcher) {
  object_detach_byptr(x, patcher);
  object_attr_setobj(patcher, gensym("project"), nullptr);
}

// ---- attribute setters ----

t_qor_int flag_of(t_qor_int ac, t_atom *av, bool *given) {
  *given = ac > 0 && av;
  // Any nonzero value becomes 1, so 5 is stored as 1. With no argument, given is false and the
  // setters neither store nor save.
  return *given && atom_getlong(av) != 0 ? 1 : 0;
}

t_qor_err autoorganize_set(t_project *x, void *, t_qor_int ac, t_atom *av) {
  bool given;
  t_qor_int v = flag_of(ac, av, &given);
  if (!given) return QOR_ERR_NONE;
  x->autoorganize = (char)v;
  project_organize_setup(x);
  project_save(x);
  return QOR_ERR_NONE;
}

t_qor_err plainflag_set(t_project *x, char *field, t_qor_int ac, t_atom *av) {
  bool given;
  t_qor_int v = flag_of(ac, av, &given);
  if (!given) return QOR_ERR_NONE;
  *field = (char)v;
  project_save(x);
  return QOR_ERR_NONE;
}

t_qor_err hideprojectwindow_set(t_project *x, void *, t_qor_int ac, t_atom *av) {
  return plainflag_set(x, &x->hideprojectwindow, ac, av);
}
t_qor_err autolocalize_set(t_project *x, void *, t_qor_int ac, t_atom *av) {
  return plainflag_set(x, &x->autolocalize, ac, av);
}

// Switching on when already on does nothing. Every other call first removes the implicit items, so
// the ones added afterwards are built afresh and can't pile up.
t_qor_err showdependencies_set(t_project *x, void *, t_qor_int ac, t_atom *av) {
  if (ac <= 0 || !av) return QOR_ERR_NONE;
  const bool on = atom_getlong(av) != 0;
  if (on && x->showdependencies) return QOR_ERR_NONE;
  x->showdependencies = on ? 1 : 0;
  project_remove_implicit(x);
  if (on) {
    t_linklist *patchers = project_list_for_category(x, project_category_for_filekind(gensym("patcher")));
    // The count is taken once, so items appended while dependencies are being added aren't visited
    // by this loop.
    t_qor_int n = patchers ? linklist_getsize(patchers) : 0;
    for (t_qor_int i = 0; i < n; i++) {
      auto *item = (t_project_dataspec *)linklist_getindex(patchers, i);
      // Dependencies are gathered from patchers marked explicit, not from items that are
      // themselves there as dependencies.
      if (item && item->explicit_) project_add_dependencies_forspec(x, item);
    }
  }
  project_refreshview(x);
  project_save(x);
  return QOR_ERR_NONE;
}

// The attribute has to be added before its style, category and label, which are attached to it by
// name. offset must be that of a char field, the type the attribute is declared with.
void add_flag_attr(t_class *c, const char *name, const char *label, size_t offset, method set) {
  class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, set, (t_qor_int)offset));
  t_atom a;
  atom_setsym(&a, gensym("onoff"));
  class_attr_addattr_atoms(c, name, "style", gensym("symbol"), 0, 1, &a);
  atom_setsym(&a, gensym(str_tr("Project")));
  class_attr_addattr_atoms(c, name, "category", gensym("symbol"), 0, 1, &a);
  atom_setsym(&a, gensym(str_tr(label)));
  class_attr_addattr_atoms(c, name, "label", gensym("symbol"), 0, 1, &a);
}

// ---- messages ----

t_qor_err project_notify(t_project *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  (void)s;
  static t_symbol *const ps_free = gensym("free"), *const ps_wclose = gensym("wclose");
  // Edits to the search paths only mark them dirty; the rebuild waits until the editor closes, and
  // is skipped when nothing was changed.
  if (sender && sender == x->searchpatheditor && msg == ps_wclose) {
    if (x->searchpathsdirty) {
      project_searchpath_rebuild(x);
      x->searchpathsdirty = 0;
    }
    return QOR_ERR_NONE;
  }
  // Everything but a "free" message belongs to the view. Below this point the sender is an object
  // that is going away.
  if (msg != ps_free) {
    project_viewnotify(x, msg, sender, data);
    return QOR_ERR_NONE;
  }
  if (sender && sender == x->window) {
    object_detach_byptr(x, x->window);
    x->window = nullptr;
    // These boxes live in the window, so their pointers are dropped along with it;
    // project_refreshview tests projectview before using it.
    x->projectview = x->detailsbox = x->separatorbox = nullptr;
    // A project lives as long as it has a window or an open patcher. Freeing is deferred because
    // this code runs inside a notification sent to the project itself.
    if (x->openpatchercount <= 0) defer_low(x, as_method(deferred_free), nullptr, 0, nullptr);
    return QOR_ERR_NONE;
  }
  t_linklist *patchers = project_list_for_category(x, project_category_for_filekind(gensym("patcher")));
  t_qor_int n = patchers ? linklist_getsize(patchers) : 0;
  for (t_qor_int i = 0; i < n; i++) {
    auto *item = (t_project_dataspec *)linklist_getindex(patchers, i);
    // Finds the item by its patcher's address. Helpfiles are covered too, since they share the
    // "patchers" category.
    if (!item || !sender || item->patcher != sender) continue;
    object_detach_byptr(x, item->patcher);
    item->patcher = nullptr;
    x->openpatchercount--;
    // The counterpart of the window case: the last patcher closes after the window has already
    // gone.
    if (!x->window && x->openpatchercount <= 0) defer_low(x, as_method(deferred_free), nullptr, 0, nullptr);
    break;
  }
  return QOR_ERR_NONE;
}

t_qor_int free_every(t_project *, t_project_dataspec *, void *) { return PROJECT_VISIT_FREE; }

// Leaves the registry early, so queued calls and event_getproject no longer find a project that is
// half taken down. The items are freed before the lists that refer to them.
void project_free(t_project *x) {
  project_filewatchers_free(x);
  registry_remove(&x->ob);
  if (x->window) {
    // Detached before being freed; otherwise its "free" message would come back to project_notify
    // and queue a second freeing of this project.
    object_detach_byptr(x, x->window);
    object_free(x->window);
    x->window = nullptr;
  }
  x->projectview = x->detailsbox = x->separatorbox = nullptr;
  if (x->searchpatheditor) {
    object_detach_byptr(x, x->searchpatheditor);
    object_free(x->searchpatheditor);
    x->searchpatheditor = nullptr;
  }
  project_iterate_specs(x, free_every, nullptr);
  for (auto &l : x->items) {
    if (l) object_free(l);
    l = nullptr;
  }
  free_index(x);
  if (x->searchcache) pathcache_fast_free(x->searchcache);
  x->searchcache = nullptr;
  project_searchpath_clear(x);
  if (x->searchpaths) object_free(x->searchpaths);
  x->searchpaths = nullptr;
  object_unregister(x);
  // Only an empty folder is removed, so a project that left any file on disk keeps its folder.
  if (x->folder && project_folder_isempty(x->folder)) path_deletefolder(x->folder, nullptr);
}

// With home "/home/me", the folders "/home/me" and "/home/me/Desktop" are refused but
// "/home/me/Desktop/Song" is accepted. A path ending in a slash is refused too, which covers the
// root folder.
bool location_refused(t_project *x, const char *folder) {
  char home[QOR_PATH_CHARS] = "";
  // Falls back to the HOME variable when "~" can't be resolved or comes back unchanged.
  if (path_nameconform("~", home, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_ABSOLUTE) || !home[0] || home[0] == '~') {
    const char *env = getenv("HOME");
    snprintf(home, sizeof home, "%s", env ? env : "");
  }
  size_t n = strlen(home);
  // Drops a trailing slash so that the plain comparison with folder can match; a home of just "/"
  // is kept whole.
  if (n > 1 && home[n - 1] == '/') home[n - 1] = 0;
  const size_t len = strlen(folder);
  const char *last = strrchr(folder, '/');
  last = last ? last + 1 : folder;
  if (!strcmp(home, folder) || (len && folder[len - 1] == '/') || !strcmp(last, "Desktop")) {
    error("The project '%s' appears to have been moved to an inappropriate location (%s).", x->name->s_name,
          folder);
    error("Please put the %s.qorproj file back in its original enclosing folder and try again.",
          x->name->s_name);
    return true;
  }
  return false;
}

// Null when the class isn't ready, folder is 0 or has no path, or the location is refused. It
// doesn't enter the project in the registry; project_load and project_newatpath do that once the
// object exists.
void *project_new(t_symbol *name, t_qor_int folder, t_qor_int noview) {
  if (!s_class || (short)folder == 0) return nullptr;
  char full[QOR_PATH_CHARS] = "";
  if (path_topathname((short)folder, "", full)) return nullptr;
  // A stand-by project on the stack that only carries the name for the error text, so the location
  // can be refused before anything is allocated.
  t_project probe = {};
  probe.name = name && name->s_name[0] ? name : gensym("");
  if (location_refused(&probe, full)) return nullptr;
  auto *x = (t_project *)object_alloc(s_class);
  if (!x) return nullptr;
  x->folder = (short)folder;
  for (auto &l : x->items) {
    l = linklist_new();
    linklist_flags(l, QOR_HOLD_DATA);
  }
  x->name = name && name->s_name[0] ? name : symbol_unique();
  // Defaults are set before project_initload so that loaded values can replace them.
  x->autoorganize = 1;
  x->preferlocal = 1;
  x->showdependencies = 1;
  x->noview = noview ? 1 : 0;
  x->fromarchive = s_loading_archive;
  x->viewrect[2] = 300;
  x->viewrect[3] = 500;
  systime_datetime(&x->creationdate);
  x->modificationdate = x->creationdate;
  object_register(gensym("nobox"), symbol_unique(), x);
  x->searchpaths = linklist_new();
  linklist_flags(x->searchpaths, QOR_HOLD_DATA);
  // Added while the list is still empty, so the project's own folder is entry 0, which
  // project_consolidate relies on.
  project_searchpath_addself(x);
  project_initload(x);
  if (!x->searchcache) project_searchpath_rebuild(x);
  x->searchpathsdirty = 0;
  if (!x->noview) {
    project_make_projectview(x);
    // The window stays hidden only when the flag is set and loading opened at least one patcher;
    // otherwise the user would see nothing of the project.
    if (!(x->openpatchercount > 0 && x->hideprojectwindow)) project_vis(x);
  }
  return x;
}

// Both file name and folder have to match, so two projects of the same name in different folders
// can be open together.
t_project *load_find(const char *name, short path) {
  if (!s_registry) return nullptr;
  t_qor_int n = linklist_getsize(s_registry);
  for (t_qor_int i = 0; i < n; i++) {
    auto *p = (t_project *)linklist_getindex(s_registry, i);
    char file[QOR_PATH_CHARS];
    project_filename(p, file);
    if (!strcmp(file, name) && project_getprojectfolder(p) == path) return p;
  }
  return nullptr;
}

void do_reload(t_project *x, t_symbol *, t_qor_int, t_atom *) {
  if (!project_isregistered(&x->ob)) return;
  char file[QOR_PATH_CHARS];
  // File name and folder are copied out before the project is freed. Freeing also takes it out of
  // the registry, so project_load makes a new object instead of finding the old one; pointers to
  // the old project are dead afterwards.
  project_filename(x, file);
  const short folder = project_getprojectfolder(x);
  object_free(x);
  project_load(file, folder);
}

void deferred_open(t_project *x, t_symbol *s, t_qor_int, t_atom *) {
  if (!project_isregistered(&x->ob) || !s) return;
  t_project_dataspec *item = nullptr;
  // The item is looked up again by name because it may have been freed or replaced since the call
  // was queued. A result of 0 means the name was found.
  if (!project_itemname_is_unique(x, s, &item) && item) project_open_dataspec(x, item);
}

}  // namespace

// ---- text helpers ----

void string_tolower(const char *src, char *dst, size_t size) {
  size_t i = 0;
  for (; src && src[i] && i + 1 < size; i++) dst[i] = (char)tolower((unsigned char)src[i]);
  if (size) dst[i] = 0;
}

void string_toupper(const char *src, char *dst, size_t size) {
  size_t i = 0;
  for (; src && src[i] && i + 1 < size; i++) dst[i] = (char)toupper((unsigned char)src[i]);
  if (size) dst[i] = 0;
}

// Lowers the whole text first, so "hELLO" becomes "Hello".
void string_firstupper(const char *src, char *dst, size_t size) {
  string_tolower(src, dst, size);
  if (size && dst[0]) dst[0] = (char)toupper((unsigned char)dst[0]);
}

// ---- categories ----

t_project_catref *project_category_at(t_qor_int index) {
  // Null for an index out of range and also before project_init or after project_shutdown, so
  // callers test the result.
  return s_catrefs && index >= 0 && index < PROJECT_NUM_CATEGORIES ? &s_catrefs[index] : nullptr;
}

// A kind on the refused list is turned down even when it also stands among the accepted ones.
t_qor_int project_category_accepts_file(t_project_catref *cat, t_symbol *kind) {
  return cat && cat->kinds && list_holds(cat->kinds, kind) && !list_holds(cat->refused, kind);
}

// The first category that accepts wins: "model" gives "data", "file" gives "other". A null or
// unknown kind gives null.
t_project_catref *project_category_for_filekind(t_symbol *kind) {
  for (t_qor_int i = 0; kind && i < PROJECT_NUM_CATEGORIES; i++) {
    t_project_catref *c = project_category_at(i);
    if (c && project_category_accepts_file(c, kind)) return c;
  }
  return nullptr;
}

t_qor_int project_category_to_index(t_project_catref *cat) {
  for (t_qor_int i = 0; cat && i < PROJECT_NUM_CATEGORIES; i++)
    if (project_category_at(i) == cat) return i;
  return -1;
}

// Letter case is ignored, so "Media" gives 1. An unknown or null name gives -1 and sets *cat to
// null; cat itself may be null.
t_qor_int project_resolve_catname(t_project *, t_symbol *name, t_project_catref **cat) {
  char want[256], have[256];
  string_tolower(name ? name->s_name : "", want, sizeof want);
  for (t_qor_int i = 0; i < PROJECT_NUM_CATEGORIES; i++) {
    t_project_catref *c = project_category_at(i);
    if (!c) continue;
    string_tolower(c->name->s_name, have, sizeof have);
    if (!strcmp(want, have)) {
      if (cat) *cat = c;
      return i;
    }
  }
  if (cat) *cat = nullptr;
  return -1;
}

// Null for a null or unknown category; the callers here treat that as an empty list.
t_linklist *project_list_for_category(t_project *x, t_project_catref *cat) {
  t_qor_int i = project_category_to_index(cat);
  return i < 0 ? nullptr : x->items[i];
}

// ---- items ----

namespace {

using t_itemindex = std::unordered_map<t_symbol *, t_project_dataspec *>;

t_symbol *lowered(t_symbol *name) {
  char lower[QOR_PATH_CHARS];
  string_tolower(name->s_name, lower, sizeof lower);
  return gensym(lower);
}

t_qor_int item_count(t_project *x) {
  t_qor_int n = 0;
  for (t_linklist *l : x->items) n += l ? linklist_getsize(l) : 0;
  return n;
}

void free_index(t_project *x) {
  delete (t_itemindex *)x->itemindex;
  x->itemindex = nullptr;
}

// Maps lowered names to items and is rebuilt only when out of date. The item count reveals plain
// additions and removals, but a rename, or a swap that keeps the count, shows only through
// project_items_changed.
t_itemindex &item_index(t_project *x) {
  const t_qor_int count = item_count(x);
  auto *index = (t_itemindex *)x->itemindex;
  if (index && x->indexedgeneration == x->itemgeneration && x->indexedcount == count) return *index;
  if (!index) x->itemindex = index = new t_itemindex();
  index->clear();
  for (t_linklist *l : x->items) {
    for (t_llelem *e = l ? l->head : nullptr; e; e = e->next) {
      auto *item = (t_project_dataspec *)e->thing;
      if (!item || !item->name) continue;
      // Symbols are unique, so comparing the pointer tells whether the name changed since it was
      // last lowered; unchanged names skip the conversion.
      if (item->lowerfrom != item->name) {
        item->lowername = lowered(item->name);
        item->lowerfrom = item->name;
      }
      index->emplace(item->lowername, item);  // the first of a name wins
    }
  }
  x->indexedgeneration = x->itemgeneration;
  x->indexedcount = count;
  return *index;
}

}  // namespace

// Has to be called after changing an item's name or before freeing an item. Otherwise the index
// may go on answering with the old name or a dead pointer.
void project_items_changed(t_project *x) { x->itemgeneration++; }

// Returns 1 when no item has the name, and 0 with the item in *out when one does, so callers also
// use it as a lookup. Letter case is ignored, and a null name counts as unique.
t_qor_int project_itemname_is_unique(t_project *x, t_symbol *name, t_project_dataspec **out) {
  if (out) *out = nullptr;
  if (!name) return 1;
  t_itemindex &index = item_index(x);
  auto found = index.find(lowered(name));
  if (found == index.end()) return 1;
  if (out) *out = found->second;
  return 0;
}

t_qor_int project_spec_ispatcher(t_project_dataspec *item) {
  static t_symbol *const patcher = gensym("patcher"), *const helpfile = gensym("helpfile");
  return item && (item->kind == patcher || item->kind == helpfile);
}

// Walks a copy of each category's list, last item first, so fn may add or remove items. Items
// added to a list during its walk aren't visited. Returns 0 at the end, or -1 when fn stops the
// walk or memory runs out.
t_qor_int project_iterate_specs(t_project *x, t_project_visitor fn, void *arg) {
  for (t_linklist *l : x->items) {
    if (!l) continue;
    t_qor_int n = linklist_getsize(l);
    if (n <= 0) continue;
    auto **snapshot = (void **)sysmem_newptr((t_qor_size)(n * (t_qor_int)sizeof(void *)));
    if (!snapshot) return -1;
    n = linklist_makearray(l, snapshot, n);
    for (t_qor_int i = n - 1; i >= 0; i--) {
      auto *item = (t_project_dataspec *)snapshot[i];
      // The item may already be freed, so its address is looked up in the live list before
      // anything is read from it.
      if (linklist_objptr2index(l, item) < 0) continue;  // gone during the walk
      t_qor_int r = fn(x, item, arg);
      if (r == PROJECT_VISIT_FREE) {
        // Taken out of the list before it is freed, since project_free_dataspec doesn't touch the
        // list.
        linklist_chuckobject(l, item);
        project_free_dataspec(x, item);
      } else if (r == PROJECT_VISIT_STOP) {
        sysmem_freeptr(snapshot);
        return -1;
      }
    }
    sysmem_freeptr(snapshot);
  }
  return 0;
}

void project_free_dataspec(t_project *x, t_project_dataspec *item) {
  if (!item) return;
  // The name index holds plain pointers to items, so it has to be marked out of date before this
  // one goes.
  project_items_changed(x);
  if (item->watcher) filewatcher_free(item->watcher);
  item->watcher = nullptr;
  if (item->parents) object_free(item->parents);
  item->parents = nullptr;
  if (item->patcher) {
    t_object *p = item->patcher;
    // The field is cleared and the patcher detached before it closes, so project_notify doesn't
    // count the same closing twice.
    item->patcher = nullptr;
    detach_patcher(x, p);
    object_method(p, gensym("wclose"));
    x->openpatchercount--;
  }
  if (x->cachedselection == item) x->cachedselection = nullptr;
  sysmem_freeptr(item);
}

void project_refreshview(t_project *x) {
  if (x->projectview) object_method(x->projectview, gensym("refresh"));
}

// Compares addresses without reading x, so a pointer that may be stale can be tested here first.
t_qor_int project_isregistered(t_object *x) { return x && s_registry && linklist_objptr2index(s_registry, x) >= 0; }

// Returns 1 when the item was brought to the front or handed on for opening, 0 when its file can't
// be located or has an unsuitable type. The event context names this project while files load, so
// begin and end must stay paired; hence the single way out.
t_qor_int project_open_dataspec(t_project *x, t_project_dataspec *item) {
  eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, EVENTCONTEXT_VARIANT_NONE, 0, x);
  t_qor_int result = 0;
  char name[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int local = item->local;
  t_fileinfo info = {};
  t_qor_uint types[16];
  short count = 0;
  typelist_make(types, 1, &count);
  if (item->patcher) {
    object_method(item->patcher, gensym("front"));
    result = 1;
  } else if (!project_locate_dataspec(x, item, name, &path, &local) &&
             !path_extendedfileinfo(name, path, &info, nullptr, 0, 1) && typelist_included(info.type, types, count)) {
    const t_qor_uint type = info.type;
    // Projects and archives open as things of their own, so they aren't attached to the item or
    // counted as its patcher.
    if (type == 0x7150726Au || type == 0x715A6970u) {  // qPrj, qZip
      result = dropload(name, path) == 0;
    } else {
      auto *patcher = (t_object *)fileload_type(name, path, type);
      if (patcher) {
        object_attr_setsym(patcher, gensym("toolbarid"), gensym("projectpatcher"));
        object_attr_setobj(patcher, gensym("project"), x);
        object_method(patcher, gensym("vis"));
        // The attachment brings the patcher's "free" message to project_notify, which clears
        // item->patcher and takes back the count raised here.
        object_attach_byptr_register(x, patcher, gensym("nobox"));
        item->patcher = patcher;
        x->openpatchercount++;
        recent_add(name, path);
      } else {
        opened_load(name, path, type);
      }
      result = 1;
    }
  }
  eventcontext_end();
  return result;
}

t_object *event_getproject(void) {
  t_eventcontext *ec = eventcontext_get();
  if (!ec || !ec->ec_object) return nullptr;
  if (!s_registry) return nullptr;
  t_object *o = ec->ec_object;
  // The context holds either a project itself or an object inside a patcher. In the second case
  // the way leads through the top patcher's "project" attribute, set in project_open_dataspec.
  if (project_isregistered(o)) return o;
  if (!qor_object::is_object(o)) return nullptr;
  t_object *top = object_top_patcher(o);
  if (!top) return nullptr;
  auto *p = (t_object *)object_attr_getobj(top, gensym("project"));
  // The attribute's value is checked against the registry as well, so a project that isn't
  // registered gives null.
  return project_isregistered(p) ? p : nullptr;
}

short project_object_locatefile(t_object *project, char *name, short *path, t_qor_uint *type,
                                const t_qor_uint *typelist, short numtypes) {
  return project_locatefile((t_project *)project, name, path, type, typelist, numtypes, nullptr);
}

// ---- creating and loading ----

t_object *project_load(const char *name, short path) {
  if (!name || !s_class) return nullptr;
  // A project that is already open is shown instead of being loaded a second time over the same
  // files.
  if (t_project *found = load_find(name, path)) {
    project_vis(found);
    return &found->ob;
  }
  char base[QOR_PATH_CHARS];
  snprintf(base, sizeof base, "%s", name);
  if (char *suffix = strstr(base, ".qorproj")) *suffix = 0;
  auto *x = (t_project *)object_new(gensym("nobox"), gensym("project"), gensym(base), (t_qor_int)path,
                                    (t_qor_int)0);
  // Registered only after project_new has returned, so project_isregistered still answers 0 while
  // the project is loading.
  if (x) registry_add(&x->ob);
  return x ? &x->ob : nullptr;
}

t_object *project_load_fromarchive(const char *name, short path) {
  // project_new takes the flag over into fromarchive. It is cleared right after so that later
  // loads aren't marked; a project that was already open keeps its own mark.
  s_loading_archive = 1;
  t_object *x = project_load(name, path);
  s_loading_archive = 0;
  return x;
}

// Deferred because the caller may be running inside a method of x, which do_reload frees.
void project_reload(t_project *x) { defer_low(x, as_method(do_reload), nullptr, 0, nullptr); }

void project_defer_open(t_project *x, t_project_dataspec *item) {
  defer_low(x, as_method(deferred_open), item->name, 0, nullptr);
}

// name is also an output: when it is taken, the name used instead is written back, so the buffer
// must hold QOR_PATH_CHARS bytes. Null when name is empty, parent is 0 or the folder can't be
// made.
t_project *project_newatpath(char *name, short parent, t_qor_int noview, t_qor_int replace) {
  if (!name || !name[0] || !parent) return nullptr;
  if (path_exists(parent, name)) {
    // An empty folder is replaced; one holding anything only when the user
    // agrees (without a display the alert answers its first button).
    short old = 0;
    const bool empty = !path_getpath(parent, name, &old) && old && project_folder_isempty(old);
    // The user is asked only when replace is set and the folder isn't empty. The answer 2 is the
    // second button, "Replace"; any other answer keeps both.
    if (replace && (empty || advise_explain("A folder with this name already exists. Replace it?",
                                            "Replacing it deletes the folder and everything in it.",
                                            "Keep Both", "Replace", nullptr) == 2)) {
      path_deletefolder(parent, name);
    } else {
      char tried[QOR_PATH_CHARS];
      // Tries numbers from 1 upward: with "Song" and "Song-1" present the project becomes
      // "Song-2".
      for (t_qor_int n = 1;; n++) {
        snprintf(tried, sizeof tried, "%s-%ld", name, (long)n);
        if (!path_exists(parent, tried)) break;
      }
      warn("The project %s already exists. Using the name %s instead", name, tried);
      snprintf(name, QOR_PATH_CHARS, "%s", tried);
    }
  }
  short folder = 0;
  if (path_createfolder(parent, name, &folder) || !folder) return nullptr;
  auto *x = (t_project *)object_new(gensym("nobox"), gensym("project"), gensym(name), (t_qor_int)folder, noview);
  if (!x) return nullptr;
  project_save(x);
  project_organize_setup(x);
  registry_add(&x->ob);
  char file[QOR_PATH_CHARS];
  project_filename(x, file);
  recent_add(file, folder);
  return x;
}

// A second call returns at once. Attributes and methods are added before class_register, and
// s_class is set after the category table is filled, so no project can be made before its
// categories exist.
void project_init(void) {
  if (s_class) return;
  t_class *c = class_new("project", as_method(project_new), as_method(project_free), (t_qor_int)sizeof(t_project),
                         nullptr, A_CANT, 0);
  if (!c) return;
  t_object *name = attr_offset_new("name", gensym("symbol"), 0x202, nullptr, nullptr, offsetof(t_project, name));
  class_addattr(c, name);
  t_atom one;
  atom_setlong(&one, 1);
  class_attr_addattr_atoms(c, "name", "invisible", gensym("long"), 0, 1, &one);
  add_flag_attr(c, "autoorganize", "Keep Project Folder Organized", offsetof(t_project, autoorganize),
                as_method(autoorganize_set));
  add_flag_attr(c, "hideprojectwindow", "Hide Project Window After Opening", offsetof(t_project, hideprojectwindow),
                as_method(hideprojectwindow_set));
  add_flag_attr(c, "showdependencies", "Show Patcher Dependencies", offsetof(t_project, showdependencies),
                as_method(showdependencies_set));
  add_flag_attr(c, "autolocalize", "Always Localize Project Items", offsetof(t_project, autolocalize),
                as_method(autolocalize_set));
  class_addmethod(c, as_method(project_notify), "notify", A_CANT, 0);
  class_addmethod(c, as_method(project_vis), "vis", A_CANT, 0);
  project_searchpath_class(c);
  project_items_class(c);
  project_folder_class(c);
  project_archive_class(c);
  project_savecoll_class(c);
  project_window_class(c);
  class_register(gensym("nobox"), c);
  s_catrefs = (t_project_catref *)sysmem_newptrclear(sizeof(t_project_catref) * PROJECT_NUM_CATEGORIES);
  for (int i = 0; s_catrefs && i < PROJECT_NUM_CATEGORIES; i++) {
    s_catrefs[i].name = gensym(k_rows[i][0]);
    s_catrefs[i].kinds = words_list(k_rows[i][1]);
    // Row 4, "other", is the only one with a refused list; for the rest null means that nothing is
    // refused.
    s_catrefs[i].refused = i == 4 ? words_list(k_other_refused) : nullptr;
  }
  gensym("<none>");
  s_class = c;
  qorzlib_initclass();
}

// Frees the word lists before the table that holds them. The table pointer is then cleared, so a
// second call does nothing and project_category_at answers null.
t_qor_err project_shutdown(void) {
  if (!s_catrefs) return QOR_ERR_NONE;
  for (int i = 0; i < PROJECT_NUM_CATEGORIES; i++) {
    if (s_catrefs[i].kinds) object_free(s_catrefs[i].kinds);
    if (s_catrefs[i].refused) object_free(s_catrefs[i].refused);
  }
  sysmem_freeptr(s_catrefs);
  s_catrefs = nullptr;
  return QOR_ERR_NONE;
}
