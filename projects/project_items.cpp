// Project items: making, adding and removing them, watching their files,
// implicit items from a patcher's "dependency_cache", and the file-usage
// messages objects send to the project through "#CX".
#include <stdio.h>
#include <string.h>

#include "core/files/filedialogs.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_write.h"
#include "projects/filekind.h"
#include "projects/project_private.h"

using qor_method::as_method;

namespace {

// When filekind_getname leaves the kind null, the answer is the symbol "file", so callers can pass
// the result on without a null check.
t_symbol *kind_of_file(const char *name, short path) {
  t_symbol *kind = nullptr;
  filekind_getname(name, path, &kind);
  return kind ? kind : gensym("file");
}

// Visitor that removes arg, the item being withdrawn as a parent, from this item's parents. An
// emptied list is freed and set to null because drop_orphans and project_delete_dataspec read a
// null pointer as "nothing refers to this item".
t_qor_int unparent(t_project *, t_project_dataspec *item, void *arg) {
  if (item->parents) {
    linklist_chuckobject(item->parents, arg);
    while (linklist_chuckobject(item->parents, arg) >= 0) {
    }
    if (linklist_getsize(item->parents) == 0) {
      object_free(item->parents);
      item->parents = nullptr;
    }
  }
  return PROJECT_VISIT_GO_ON;
}

// Run this after unparent has gone over the items; before that, stale references would still keep
// unused items alive.
t_qor_int drop_orphans(t_project *, t_project_dataspec *item, void *) {
  return !item->explicit_ && !item->parents ? PROJECT_VISIT_FREE : PROJECT_VISIT_GO_ON;
}

t_qor_int drop_implicit(t_project *, t_project_dataspec *item, void *) {
  return item->explicit_ ? PROJECT_VISIT_GO_ON : PROJECT_VISIT_FREE;
}

// Returns 0 on success, including when the file already lies in the category's folder, and -1 when
// the category has no folder. out receives the destination before the copy or move is tried, so a
// nonzero folder there does not prove that the file arrived.
short place_file(t_project *x, t_project_catref *cat, const char *name, short from, short *out, bool move) {
  if (out) *out = 0;
  const short dest = project_getpathforcategory(x, cat);
  if (!dest) return -1;
  if (out) *out = dest;
  if (dest == from) return 0;
  return move ? path_movefile(from, name, dest, name) : path_copyfile(from, name, dest, name);
}

// ---- file usage ----

void addfiletype(t_project *x, t_qor_int flags, t_symbol *name, t_qor_int path) {
  // Bit 0 of flags turns the message off: flags 1 or 3 do nothing, flags 2 goes on.
  if ((flags & 1) || !name) return;
  t_project_catref *cat = project_category_for_filekind(kind_of_file(name->s_name, (short)path));
  if (!cat) return;
  const short dest = project_getpathforcategory(x, cat);
  // Copies only when the category folder has no file of that name, so a copy already in the
  // project is not overwritten.
  if (dest && !path_exists(dest, name->s_name)) project_copylocalfile(x, cat, name->s_name, (short)path, nullptr);
}

void addfilename(t_project *x, t_qor_int flags, t_symbol *name) {
  if ((flags & 1) || !name) return;
  char buf[QOR_PATH_CHARS];
  // The search takes a writable name, so it gets a copy. Whatever it leaves in buf is the name
  // passed on, not the symbol that was sent.
  snprintf(buf, sizeof buf, "%s", name->s_name);
  short path = 0;
  t_qor_uint type = 0;
  t_qor_int local = 0;
  if (!project_locatefile(x, buf, &path, &type, nullptr, 0, &local)) addfiletype(x, flags, gensym(buf), path);
}

void accepted(t_project *, t_symbol *, t_qor_int, t_atom *) {}

// index counts within the category's own list. Implicit items are ignored. With force 0, an
// explicit item that a patcher still refers to stays in the list as an implicit one.
void deleteitem(t_project *x, t_project_catref *cat, t_qor_int index) {
  t_linklist *l = project_list_for_category(x, cat);
  auto *item = l ? (t_project_dataspec *)linklist_getindex(l, index) : nullptr;
  if (!item || !item->explicit_) return;
  project_delete_dataspec(x, item, 0);
  project_refreshview(x);
  project_save(x);
}

t_qor_int addtoplevelpatcher(t_project *x, const char *name, t_qor_int path) {
  return project_add_toplevelpatcher(x, name, (short)path);
}

}  // namespace

// Makes an item without putting it in a list, so the caller owns it until project_add_dataspec or
// a list insertion succeeds. A file that can't be found still yields an item, marked missing; null
// means that memory ran out.
t_project_dataspec *project_create_dataspec(t_project *x, t_symbol *name, t_symbol *kind, t_qor_int explicit_,
                                            t_qor_int local, t_qor_int toplevel, short singleton) {
  auto *item = (t_project_dataspec *)sysmem_newptrclear(sizeof(t_project_dataspec));
  if (!item) return nullptr;
  item->name = name;
  item->explicit_ = explicit_ ? 1 : 0;
  item->local = local ? 1 : 0;
  item->toplevel = toplevel ? 1 : 0;
  item->singleton = singleton;
  item->kind = kind;
  char found[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int flag = item->local;
  if (project_locate_dataspec(x, item, found, &path, &flag)) {
    // With no file to inspect, a kind given by the caller is kept and "file" fills in for none.
    if (!item->kind) item->kind = gensym("file");
    item->missing = 1;
    return item;
  }
  // The singleton folder holds only if the file was really found there: singleton 5 with the file
  // found in folder 7 becomes 0.
  if (item->singleton != path) item->singleton = 0;
  if (strcmp(found, name->s_name)) item->name = gensym(found);
  item->kind = kind_of_file(found, path);
  // The look-up may change flag. An item asked for as local (1) but reported as 0 ends with local
  // 0 and moved 1.
  if (flag != item->local) {
    item->moved = 1;
    item->local = flag;
  }
  item->missing = 0;
  return item;
}

// Returns -1 when the kind has no category list. The item then still belongs to the caller, who
// has to free it.
t_qor_int project_add_dataspec(t_project *x, t_project_dataspec *item) {
  t_linklist *l = project_list_for_category(x, project_category_for_filekind(item->kind));
  if (!l) return -1;
  linklist_append(l, item);
  return 0;
}

short project_copylocalfile(t_project *x, t_project_catref *cat, const char *name, short from, short *out) {
  return place_file(x, cat, name, from, out, false);
}

short project_movelocalfile(t_project *x, t_project_catref *cat, const char *name, short from, short *out) {
  return place_file(x, cat, name, from, out, true);
}

// Returns 1 only for a newly made item. A file already present gives 0 and a null out, even when
// its implicit item has just become explicit. The view is refreshed here only in that last case;
// after a 1 it is up to the caller.
t_qor_int project_add_file(t_project *x, const char *name, short path, t_qor_int index,
                             t_project_dataspec **out) {
  if (out) *out = nullptr;
  t_project_catref *cat = project_category_for_filekind(kind_of_file(name, path));
  if (!cat) return 0;
  t_project_dataspec *old = nullptr;
  if (!project_itemname_is_unique(x, gensym(name), &old) && old) {
    if (!old->missing) {
      if (!old->explicit_) {
        old->explicit_ = 1;
        project_refreshview(x);
        project_save(x);
      }
      return 0;
    }
    // A missing entry of the same name gives way to the new one. Force is needed because
    // references from patchers would otherwise keep it in place.
    project_delete_dataspec(x, old, 1);
  }
  t_qor_int local = 1;
  short singleton = 0, found = 0;
  char buf[QOR_PATH_CHARS];
  if (x->autolocalize) {
    // A nonzero result means the name was found nowhere below the project folder, so the file is
    // copied in. An existing copy in some subfolder is enough to skip this.
    if (path_resolvefile_recursive(name, project_getprojectfolder(x), &found))
      project_copylocalfile(x, cat, name, path, nullptr);
  } else {
    t_qor_uint type = 0;
    snprintf(buf, sizeof buf, "%s", name);
    // Decides how the item will find its file again. If the chosen folder is 12 and the general
    // search also gives 12, the item is not local. If that search gives 7 and the project's own
    // gives 9, the item stays local and singleton records 12.
    if (!project_locatefile_extended(buf, &found, &type, nullptr, 0) && found == path) local = 0;
    else if (project_resolvefile(x, name, &found) || found != path) singleton = path;
  }
  t_linklist *l = project_list_for_category(x, cat);
  // Worked out before the new item is inserted, while an empty list still shows that this is the
  // first entry of the first category.
  const bool first_patcher = cat == project_category_at(0) && linklist_getsize(l) == 0;
  t_project_dataspec *item = project_create_dataspec(x, gensym(name), nullptr, 1, local, first_patcher, singleton);
  if (!item) return 0;
  // project_create_dataspec sets the kind from the file it located, which may differ from the one
  // tested above, so the list is picked again. The earlier category serves if the new kind has
  // none.
  l = project_list_for_category(x, project_category_for_filekind(item->kind));
  if (!l) l = project_list_for_category(x, cat);
  if (index < 0) linklist_append(l, item);
  else linklist_insertindex(l, item, index + 1);
  project_add_dependencies_forspec(x, item);
  project_save(x);
  if (out) *out = item;
  return 1;
}

// Without force, an item that still has parents just loses its explicit mark and its own
// dependencies; otherwise it is freed. If A refers to B and B to D, deleting B keeps B as implicit
// and drops D, unless D is explicit or has another parent. Don't use the item pointer afterwards.
void project_delete_dataspec(t_project *x, t_project_dataspec *item, t_qor_int force) {
  if (!force && item->parents) {
    item->explicit_ = 0;
    project_iterate_specs(x, unparent, item);
    project_iterate_specs(x, drop_orphans, nullptr);
    return;
  }
  t_linklist *l = project_list_for_category(x, project_category_for_filekind(item->kind));
  // Looks through all the lists, since project_add_file can put an item in a list that its kind
  // does not lead to.
  for (t_linklist *any : x->items)
    if (any && linklist_chuckobject(any, item) >= 0) l = any;
  (void)l;
  // Other items hold this pointer in their parents lists, so it must be taken out of them before
  // the item is freed.
  project_iterate_specs(x, unparent, item);
  project_free_dataspec(x, item);
  project_iterate_specs(x, drop_orphans, nullptr);
}

// Replaces the watcher with one on the file's present location. If the file can't be located, the
// old watcher is left as it is.
void project_watch_dataspec(t_project *x, t_project_dataspec *item) {
  char name[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int local = item->local;
  if (project_locate_dataspec(x, item, name, &path, &local)) return;
  if (item->watcher) filewatcher_free(item->watcher);
  item->watcher = filewatcher_new(&x->ob, path, name);
  if (item->watcher) filewatcher_start(item->watcher);
}

// Reads the patcher's file from disk, finds or makes an item for each usable cache entry, and
// records this item as its parent. It adds references but removes none; to drop outdated ones, go
// through project_update_dependencies_forspec.
void project_add_dependencies_forspec(t_project *x, t_project_dataspec *item) {
  if (!x->showdependencies || !project_spec_ispatcher(item)) return;
  char name[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int local = item->local;
  if (project_locate_dataspec(x, item, name, &path, &local)) return;
  t_dictionary *d = nullptr;
  if (dictionary_read(name, path, &d) || !d) return;
  t_object *patcher = nullptr, *cache = nullptr;
  if (dictionary_getdictionary(d, gensym("patcher"), &patcher) || !patcher ||
      dictionary_getatomarray((t_dictionary *)patcher, gensym("dependency_cache"), &cache) || !cache) {
    item->nocache = 1;
  } else {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms((t_atomarray *)cache, &ac, &av);
    for (t_qor_int i = 0; i < ac; i++) {
      auto *dep = (t_dictionary *)atom_getobj(av + i);
      if (!dep || object_classname(dep) != gensym("dictionary")) continue;
      t_symbol *depname = nullptr, *type = nullptr;
      if (dictionary_getsym(dep, gensym("name"), &depname) || !depname || !depname->s_name[0]) continue;
      dictionary_getsym(dep, gensym("type"), &type);
      const char *boot = nullptr;
      dictionary_getstring(dep, gensym("bootpath"), &boot);
      char suffix[QOR_FILENAME_CHARS] = "";
      t_symbol *derived = nullptr;
      fileformat_suffix(depname->s_name, suffix);
      // The suffix decides the derived kind, with the entry's own type passed along as a further
      // clue.
      if (suffix[0]) filekind_suffixtokindname(gensym(suffix), type ? type : gensym(""), &derived);
      short hint = 0;
      char file[QOR_PATH_CHARS];
      // hint is the folder taken from the entry's boot path, used below when the ordinary look-up
      // fails. An unusable path counts as no hint.
      if (boot && path_frompathname(boot, &hint, file, sizeof file)) hint = 0;
      t_project_dataspec *child = nullptr;
      bool fresh = false;
      char found[QOR_PATH_CHARS];
      short fpath = 0;
      if (project_itemname_is_unique(x, depname, &child) || !child) {
        if (!hint) hint = item->singleton;
        // The kind matters only if the file is missing: a lost patcher is still listed as a
        // patcher, and other lost files become "file". The local flag is borrowed from the parent
        // as a first guess.
        child = project_create_dataspec(x, depname, derived == gensym("patcher") ? derived : nullptr, 0,
                                        item->local, 0, 0);
        if (!child) continue;
        if (child->missing && hint) {
          child->singleton = hint;
          // A scratch copy, so this second look-up can't alter the child's local flag.
          t_qor_int l2 = child->local;
          if (!project_locate_dataspec(x, child, found, &fpath, &l2)) {
            child->missing = 0;
            child->kind = kind_of_file(found, fpath);
          }
        }
        // The local flag was just a guess from the parent, so a mismatch found while creating the
        // child is no sign that the file moved.
        child->moved = 0;
        fresh = true;
      } else {
        t_symbol *oldkind = child->kind;
        const t_qor_int oldmissing = child->missing;
        t_qor_int l2 = child->local;
        if (project_locate_dataspec(x, child, found, &fpath, &l2) && hint) {
          child->singleton = hint;
          l2 = child->local;
          child->missing = project_locate_dataspec(x, child, found, &fpath, &l2) ? 1 : 0;
          if (!child->missing) child->singleton = fpath;
        } else {
          child->missing = 0;
        }
        if (!child->missing) child->kind = kind_of_file(found, fpath);
        // Lists go by kind, so a changed child is taken out and filed again. If no list accepts
        // it, nothing would own it any more, so references to it are removed and it is freed.
        if (child->missing != oldmissing || child->kind != oldkind) {
          for (t_linklist *any : x->items)
            if (any) linklist_chuckobject(any, child);
          if (project_add_dataspec(x, child)) {
            project_iterate_specs(x, unparent, child);
            project_free_dataspec(x, child);
            continue;
          }
        }
      }
      if (!child->parents) {
        // Made on demand, to keep null meaning "no parents". The entries are references to items
        // that the project's lists own.
        child->parents = linklist_new();
        linklist_flags(child->parents, QOR_HOLD_DATA);
      }
      // Each parent once.
      if (linklist_objptr2index(child->parents, item) < 0) linklist_append(child->parents, item);
      // Listed after its parent is recorded: an implicit item in a list without parents is what
      // drop_orphans frees.
      if (fresh && project_add_dataspec(x, child)) {
        post("project: error adding dataspec for %s (invalid data type)", depname->s_name);
        project_free_dataspec(x, child);
        continue;
      }
      if (!child->missing) project_watch_dataspec(x, child);
    }
  }
  // A watcher already present is kept, so reading the dependencies again does not replace it; it
  // is just started if it isn't running.
  if (!item->watcher && !item->missing) {
    item->watcher = filewatcher_new(&x->ob, path, name);
  }
  if (item->watcher && !filewatcher_getstarted(item->watcher)) filewatcher_start(item->watcher);
  // patcher, cache and the entries were all obtained from d, so this comes after their last use.
  object_free(d);
}

// The order keeps surviving items intact. If the cache changes from A, B to B, C, all three steps
// leave B as the same item with its watcher, add C, and drop A unless it is explicit or has
// another parent. Dropping orphans before reading would free B and make it anew.
void project_update_dependencies_forspec(t_project *x, t_project_dataspec *item) {
  project_iterate_specs(x, unparent, item);
  project_add_dependencies_forspec(x, item);
  project_iterate_specs(x, drop_orphans, nullptr);
}

// Frees implicit items even if they still have parents, unlike drop_orphans.
void project_remove_implicit(t_project *x) { project_iterate_specs(x, drop_implicit, nullptr); }

t_qor_int project_add_toplevelpatcher(t_project *x, const char *name, short path) {
  t_project_dataspec *item = nullptr;
  // A file that is already in the project also ends here with 0, so it is neither marked nor
  // opened.
  if (!project_add_file(x, name, path, -1, &item) || !item) return 0;
  item->toplevel = 1;
  project_open_dataspec(x, item);
  return 1;
}

void project_add_existingfile(t_project *x) {
  char name[QOR_PATH_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  // A nonzero result means no file was chosen.
  if (open_dialog(name, &path, &type, nullptr, 0)) return;
  if (project_add_file(x, name, path, -1, nullptr)) project_refreshview(x);
}

void project_do_add_newfile(t_project *x, t_project_catref *cat) {
  char name[2048];
  snprintf(name, sizeof name, "%s", "New File");
  short path = cat ? project_getpathforcategory(x, cat) : project_getprojectfolder(x);
  if (path) saveasdialog_pathset(path, 1);
  t_qor_uint types[2] = {0x4A534F4Eu, 0x54455854u};  // JSON, TEXT
  t_qor_uint type = types[0];
  if (saveasdialog_extended(name, &path, &type, types, 2)) return;
  if (type == types[0]) {
    // A temporary patcher, used just to write a new document to disk. The one the user sees is
    // opened from the project item below.
    auto *patcher = (t_object *)object_new(gensym("nobox"), gensym("jpatcher"));
    if (patcher) {
      jpatcher_saveto((t_jpatcher *)patcher, nullptr, gensym(name), path, 0);
      object_free(patcher);
    }
  } else {
    t_filehandle fh = nullptr;
    // An existing file is opened and cut to zero length; otherwise a new one is created. The
    // handle can remain null on failure, hence the test before closing.
    const bool ok = path_exists(path, name) ? !path_opensysfile(name, path, &fh, 2) && !sysfile_seteof(fh, 0)
                                            : !path_createsysfile(name, path, (t_qor_int)type, &fh);
    if (fh) sysfile_close(fh);
    if (!ok) {
      post("could not create file %s", name);
      return;
    }
  }
  t_project_dataspec *item = nullptr;
  if (!project_add_file(x, name, path, -1, &item) || !item) return;
  project_organize(x);
  // A new patcher is meant to be edited, so its first view is unlocked. Text files skip this step.
  if (project_open_dataspec(x, item) && item->patcher && project_spec_ispatcher(item))
    if (t_object *view = jpatcher_getfirstview((t_jpatcher *)item->patcher))
      object_attr_setlong(view, gensym("locked"), 0);
  project_refreshview(x);
}

void project_items_class(t_class *c) {
  class_addmethod(c, as_method(addfiletype), "addfile", A_INT, A_SYM, A_INT, 0);
  class_addmethod(c, as_method(addfiletype), "addfiletype", A_INT, A_SYM, A_INT, 0);
  class_addmethod(c, as_method(addfilename), "addfilename", A_INT, A_SYM, 0);
  // These three messages are taken with whatever arguments they carry and have no effect.
  class_addmethod(c, as_method(accepted), "addpathname", A_GIMME, 0);
  class_addmethod(c, as_method(accepted), "copyfolder", A_GIMME, 0);
  class_addmethod(c, as_method(accepted), "makefolder", A_GIMME, 0);
  // The last two take C pointers, a category and a char string, which the typed argument lists
  // above don't describe, so they are registered as A_CANT.
  class_addmethod(c, as_method(deleteitem), "deleteitem", A_CANT, 0);
  class_addmethod(c, as_method(addtoplevelpatcher), "addtoplevelpatcher", A_CANT, 0);
}
