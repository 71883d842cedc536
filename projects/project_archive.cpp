// Reshaping a project's folder as a whole: consolidating (every item file
// into its category folder), deconsolidating (items use the global copies),
// copying a project, snapshots into an archive and unpacking archives.
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "core/files/path.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "patcher/dictionary_file.h"
#include "projects/filekind.h"
#include "projects/project_open.h"
#include "projects/project_private.h"

using qor_method::as_method;

namespace {

// stays_in_place skips both folders by these names, so consolidating doesn't move the working
// folder into itself and leaves what earlier runs put aside where it is.
const char *const k_temp = "_ConsolidateTemp", *const k_deleted = "_DeletedItems";
constexpr t_qor_uint k_type_qzip = 0x715A6970u;  // qZip

struct t_entryname {
  std::string name;
  bool folder;
};

// The listing is read to its end and the folder closed before it returns, so callers can move or
// delete entries while they loop over the result. A folder that can't be opened gives an empty
// list.
std::vector<t_entryname> list_folder(short folder) {
  std::vector<t_entryname> out;
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return out;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) out.push_back({name, type == QOR_PATH_TYPE_FOLDER});
  path_closefolder(f);
  return out;
}

// Files stay when ".qorproj" occurs anywhere in the name, so both "Song.qorproj" and
// "Song.qorproj.bak" stay. Folder names have to match in full: ".git" stays, ".github" is moved.
bool stays_in_place(const t_entryname &e) {
  if (!e.folder) return strstr(e.name.c_str(), ".qorproj") != nullptr;
  return e.name == ".git" || e.name == ".svn" || e.name == k_deleted || e.name == k_temp;
}

bool patcher_has_view(t_object *p) { return object_attr_getobj(p, gensym("firstview")) != nullptr; }

// The watcher is made from item->name as it is now, so a caller that renames the item has to do so
// first, as localize_item does.
void watch_at(t_project *x, t_project_dataspec *item, short folder) {
  if (item->watcher) filewatcher_free(item->watcher);
  item->watcher = filewatcher_new(&x->ob, folder, item->name->s_name);
  if (item->watcher) filewatcher_start(item->watcher);
}

// Clearing the flag first means one closing leads to at most one reopening. The opening itself is
// queued, so it happens after the walk, when the files have reached their new places.
void reopen_later(t_project *x, t_project_dataspec *item) {
  if (!item->reopen) return;
  item->reopen = 0;
  project_defer_open(x, item);
}

// Closes an item's patcher; stops the walk when the user keeps it open.
t_qor_int close_item(t_project *x, t_project_dataspec *item, void *refused) {
  if (!item->patcher) return PROJECT_VISIT_GO_ON;
  if (!project_close_dataspec(x, item)) {
    *(bool *)refused = true;
    return PROJECT_VISIT_STOP;
  }
  // Remembers that the patcher was open. localize_item, globalize_item or, after a refusal,
  // restore_item reads this to open it again.
  item->reopen = 1;
  project_update_dependencies_forspec(x, item);
  return PROJECT_VISIT_GO_ON;
}

// Runs before any file is moved, so the moves that follow aren't reported to the project as
// changes to its items. watch_at sets up new watchers once the final folders are known.
t_qor_int unwatch_item(t_project *, t_project_dataspec *item, void *) {
  if (item->watcher) filewatcher_free(item->watcher);
  item->watcher = nullptr;
  return PROJECT_VISIT_GO_ON;
}

// After a refusal the items closed before it open again and are watched.
t_qor_int restore_item(t_project *x, t_project_dataspec *item, void *) {
  reopen_later(x, item);
  if (!item->missing) project_watch_dataspec(x, item);
  return PROJECT_VISIT_GO_ON;
}

struct t_gather {
  short temp;
};

// Finds the item's file through the project's own lookup, then brings it into the folder of its
// category. An item whose file can't be located keeps its flags and the walk goes on to the next.
t_qor_int localize_item(t_project *x, t_project_dataspec *item, void *arg) {
  const short temp = ((t_gather *)arg)->temp;
  char name[QOR_PATH_CHARS];
  short path = 0;
  t_qor_int local = item->local;
  if (project_locate_dataspec(x, item, name, &path, &local)) return PROJECT_VISIT_GO_ON;
  // The lookup may answer with another name than the stored one. The item takes that name, and the
  // name index has to be told, since it still files the item under the old one.
  if (strcmp(name, item->name->s_name)) {
    item->name = gensym(name);
    project_items_changed(x);
  }
  t_project_catref *cat = project_category_for_filekind(item->kind);
  short dest = 0, intemp = 0;
  // The project's own copies are moved; a file found elsewhere may be
  // shared, so it is copied.
  if (!path_resolvefile_recursive(name, temp, &intemp)) project_movelocalfile(x, cat, name, intemp, &dest);
  else project_copylocalfile(x, cat, name, path, &dest);
  // dest starts at 0, so an item is watched and reopened only when the move or copy reported a
  // folder.
  if (dest) {
    watch_at(x, item, dest);
    reopen_later(x, item);
  }
  item->local = 1;
  item->moved = 0;
  item->singleton = 0;
  return PROJECT_VISIT_GO_ON;
}

// Looks for the file outside the project first. Only when that fails is the project's own copy
// taken back out of the working folder; a copy that isn't needed stays there for empty_temp to put
// aside.
t_qor_int globalize_item(t_project *x, t_project_dataspec *item, void *arg) {
  const short temp = ((t_gather *)arg)->temp;
  char name[QOR_PATH_CHARS];
  snprintf(name, sizeof name, "%s", item->name->s_name);
  short count = 0, path = 0;
  t_qor_uint *types = nullptr, type = 0;
  char allocated = 0;
  if (item->kind) filekind_getfiletypes(item->kind, &count, &types, &allocated);
  t_qor_int local = 0;
  const short saved = path_getdefault();
  // The default folder is the last place the search looks. Pointing it at the application's folder
  // for this one call keeps a file in the user's current default folder from being taken as the
  // global copy.
  path_setdefault(path_getapppath(), 0);
  const short err = project_locatefile(x, name, &path, &type, types, count, &local);
  path_setdefault(saved, 0);
  if (allocated && types) sysmem_freeptr(types);
  short folder = 0, intemp = 0;
  if (!err) {
    item->local = local;
    folder = path;
  } else if (path_resolvefile_recursive(name, temp, &intemp)) {
    // The file is neither on the search path nor in the working folder, so the item stays in the
    // project, marked as missing.
    item->missing = 1;
  } else {
    project_copylocalfile(x, project_category_for_filekind(item->kind), name, intemp, &folder);
    // The source is deleted only once the copy has landed. Otherwise it stays in the working
    // folder and empty_temp moves it to the deleted items.
    if (folder) path_deletefile(name, intemp);
    item->local = 1;
    item->singleton = 0;
  }
  if (folder) {
    watch_at(x, item, folder);
    reopen_later(x, item);
  }
  item->moved = 0;
  return PROJECT_VISIT_GO_ON;
}

// Makes the folder on first need and keeps its number in *deleted, so a run that leaves nothing
// over adds no folder. Answers 0 when it can't be made, and callers then leave the entry where it
// is.
short deleted_items(short folder, short *deleted) {
  if (!*deleted && path_getpath(folder, k_deleted, deleted)) path_createfolder(folder, k_deleted, deleted);
  return *deleted;
}

// What no item took goes to "_DeletedItems"; the working folder goes only
// when nothing is left in it.
void empty_temp(short folder, short temp) {
  short deleted = 0;
  for (const t_entryname &e : list_folder(temp)) {
    if (!e.folder) {
      if (deleted_items(folder, &deleted)) path_movefile(temp, e.name.c_str(), deleted, e.name.c_str());
      continue;
    }
    short sub = 0;
    if (path_getpath(temp, e.name.c_str(), &sub) || !sub) continue;
    // An empty subfolder is simply removed. One with contents is merged into the deleted items,
    // and its source is deleted only when the merge returned 0.
    if (project_folder_isempty(sub)) {
      path_deletefile(e.name.c_str(), temp);
    } else if (deleted_items(folder, &deleted) && !path_mergefolder(sub, deleted, e.name.c_str(), 1, nullptr)) {
      path_deletefolder(temp, e.name.c_str());
    }
  }
  path_deletefile(k_temp, folder);
}

t_qor_err consolidate_cmd(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  project_consolidate(x, 1, 0);
  return QOR_ERR_NONE;
}
t_qor_err deconsolidate_cmd(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  project_consolidate(x, 0, 0);
  return QOR_ERR_NONE;
}
t_qor_err snapshot_cmd(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  project_consolidate(x, 1, 1);
  return QOR_ERR_NONE;
}

void snapshot(t_project *x) {
  t_datetime now;
  systime_secondstodate(systime_seconds(), &now);
  char name[QOR_PATH_CHARS];
  project_snapshot_name(x, &now, name);
  short path = 0;
  t_qor_uint type = 0, types[1] = {k_type_qzip};
  // A nonzero answer means the dialog gave no file, so nothing is written. name goes in as the
  // suggestion and comes back as the user's choice.
  if (saveasdialog_extended(name, &path, &type, types, 1)) return;
  project_snapshot_write(x, name, path);
}

}  // namespace

// Answers true when the patcher is closed or there was none, and false when its window is still
// there after the close request, which means the user kept it.
bool project_close_dataspec(t_project *x, t_project_dataspec *item) {
  t_object *p = item->patcher;
  if (!p) return true;
  const bool had_view = patcher_has_view(p);
  // Detached before the close so that the patcher's "free" message doesn't reach project_notify,
  // which would lower openpatchercount a second time and could queue the freeing of the project.
  object_detach_byptr(x, p);
  object_attr_setobj(p, gensym("project"), nullptr);
  object_method(p, gensym("wclose"));
  if (had_view && patcher_has_view(p)) {
    // The patcher stays open, so both steps taken before the close are undone and the project
    // hears from it again.
    object_attach_byptr_register(x, p, gensym("nobox"));
    object_attr_setobj(p, gensym("project"), &x->ob);
    return false;
  }
  if (!had_view) {  // a patcher without a window closes by going away, later
    if (object_getmethod(p, gensym("dispose"))) object_method(p, gensym("dispose"));
    else object_free(p);
  }
  item->patcher = nullptr;
  x->openpatchercount--;
  return true;
}

// out must have room for 512 bytes. Month 3 and day 9 print as 0309, and 14:05:07 prints as
// 140507, so names of one project sort by time.
void project_snapshot_name(t_project *x, const t_datetime *when, char *out) {
  snprintf(out, 512, "%s_%4d%02d%02d_%02d%02d%02d.qorzip", x->name->s_name, (int)when->datetime_year,
           (int)when->datetime_month, (int)when->datetime_day, (int)when->datetime_hour, (int)when->datetime_minute,
           (int)when->datetime_second);
}

// The order matters: patchers close, watchers stop, files go to the working folder, items fetch
// their files from there, leftovers are put aside, then the project is saved. With snapshot_it
// set, localize is ignored. The result is 0 on every path, so it doesn't tell whether the work was
// done.
t_qor_int project_consolidate(t_project *x, t_qor_int localize, t_qor_int snapshot_it) {
  if (snapshot_it) {
    snapshot(x);
    return 0;
  }
  const short folder = project_getprojectfolder(x);
  if (!folder) return 0;
  const char organized = x->autoorganize;
  bool refused = false;
  // All patchers are asked to close before any file moves, so a refusal can still be undone
  // completely by reopening those already closed.
  project_iterate_specs(x, close_item, &refused);
  if (refused) {
    project_iterate_specs(x, restore_item, nullptr);
    return 0;
  }
  project_iterate_specs(x, unwatch_item, nullptr);
  if (organized) {
    // Automatic organizing would work against the moves below. The field is set directly because
    // the attribute setter would also save the project in this temporary state.
    x->autoorganize = 0;
    project_organize_setup(x);
  }
  short temp = 0;
  if (path_createfolder(folder, k_temp, &temp) || !temp) {
    object_error(x, "can't make %s in the project folder", k_temp);
    project_iterate_specs(x, restore_item, nullptr);
    if (organized) {
      x->autoorganize = 1;
      project_organize_setup(x);
    }
    return 0;
  }
  for (const t_entryname &e : list_folder(folder))
    if (!stays_in_place(e)) path_movefile(folder, e.name.c_str(), temp, e.name.c_str());
  t_gather g = {temp};
  if (localize) {
    // The files have just changed folders, so the cached search path has to be rebuilt before the
    // items are looked up.
    project_searchpath_rebuild(x);
    project_iterate_specs(x, localize_item, &g);
  } else {
    // project_new puts the project's own folder first in the list. Disabling that entry for the
    // walk makes the search pass over the project's own files; it is enabled again before the
    // final rebuild.
    auto *self = x->searchpaths ? (t_project_searchpath_entry *)linklist_getindex(x->searchpaths, 0) : nullptr;
    if (self) self->enabled = 0;
    project_searchpath_rebuild(x);
    project_iterate_specs(x, globalize_item, &g);
    if (self) self->enabled = 1;
  }
  empty_temp(folder, temp);
  project_searchpath_rebuild(x);
  if (organized) {
    x->autoorganize = 1;
    project_organize_setup(x);
  }
  project_refreshview(x);
  project_save(x);
  return 0;
}

// Works on files first and makes the project object last, because project_new loads from the
// folder it is given. A destination of 0 means the default projects folder. The copy has no window
// and isn't entered in the registry here, so the caller has to free it.
t_project *project_clone(t_project *x, t_symbol *name, short destination) {
  if (!destination) destination = project_getdefaultpath();
  if (!destination || !name || !name->s_name[0]) return nullptr;
  // A copy never replaces what is already there.
  if (path_exists(destination, name->s_name)) {
    object_error(x, "can't copy the project to %s: it exists", name->s_name);
    return nullptr;
  }
  short folder = 0;
  if (path_copyfolder(project_getprojectfolder(x), destination, name->s_name, 1, &folder) || !folder)
    return nullptr;
  char oldfile[QOR_PATH_CHARS], newfile[QOR_PATH_CHARS];
  snprintf(oldfile, sizeof oldfile, "%s.qorproj", x->name->s_name);
  snprintf(newfile, sizeof newfile, "%s.qorproj", name->s_name);
  if (strcmp(oldfile, newfile)) path_renamefile(oldfile, folder, newfile);
  t_dictionary *d = nullptr;
  if (project_file_read(newfile, folder, &d) || !d) return nullptr;
  dictionary_appendsym(d, gensym("name"), name);
  t_object *paths = nullptr;
  // Entry "0" is dropped so the copy doesn't carry over the original's first search path;
  // project_new adds an entry for the copy's own folder.
  if (!dictionary_getdictionary(d, gensym("searchpath"), &paths) && paths)
    dictionary_deleteentry((t_dictionary *)paths, gensym("0"));
  project_file_write(d, newfile, folder);
  object_free(d);
  auto *copy = (t_project *)object_new(gensym("nobox"), gensym("project"), name, (t_qor_int)folder, (t_qor_int)1);
  if (copy) project_save(copy);
  return copy;
}

// Both "Song" and "Song.qorzip" give the base "Song" and the archive "Song.qorzip". The work is
// done on a clone in the temporary folder, so consolidating for the archive leaves the open
// project's files alone. Returns 0 on success.
t_qor_int project_snapshot_write(t_project *x, const char *chosen, short folder) {
  char base[QOR_PATH_CHARS], archive[QOR_PATH_CHARS];
  snprintf(base, sizeof base, "%s", chosen);
  if (char *suffix = strstr(base, ".qorzip")) *suffix = 0;
  snprintf(archive, sizeof archive, "%s%s", chosen, strstr(chosen, ".qorzip") ? "" : ".qorzip");
  t_project *copy = project_clone(x, gensym(base), path_tempfolder());
  if (!copy) return -1;
  project_consolidate(copy, 1, 0);
  // Read before the clone is freed, since both the archiving and the clean-up still need the
  // folder.
  const short copyfolder = copy->folder;
  object_free(copy);
  t_object *zlib = (t_object *)object_new(gensym("nobox"), gensym("qorzlib"));
  if (!zlib) return -1;
  char source[QOR_PATH_CHARS], target[QOR_PATH_CHARS];
  // Starts as a failure, so a path that can't be built also returns nonzero and the clone's folder
  // isn't deleted.
  t_qor_int err = -1;
  if (!path_topathname(copyfolder, "", source) && !path_topotentialname(folder, archive, target, 0))
    err = (t_qor_int)(intptr_t)object_method(zlib, gensym("qorzip"), source, target);
  object_free(zlib);
  if (!err) path_deletefolder(copyfolder, nullptr);
  return err;
}

// Unpacks into the default projects folder; the unpacking method fills found and folder with the
// project file. The project is opened only when the openqorzip setting is on, so null can also
// follow an archive that was unpacked well.
t_object *project_unpack(const char *name, short path) {
  t_object *zlib = (t_object *)object_new(gensym("nobox"), gensym("qorzlib"));
  if (!zlib) return nullptr;
  char archive[QOR_PATH_CHARS], destination[QOR_PATH_CHARS], found[QOR_PATH_CHARS] = "";
  short folder = 0;
  t_qor_int err = -1;
  const short projects = project_getdefaultpath();
  if (name && projects && !path_topathname(path, name, archive) && !path_topathname(projects, "", destination))
    err = (t_qor_int)(intptr_t)object_method(zlib, gensym("unqorzip"), archive, destination, found, &folder);
  object_free(zlib);
  t_qor *q = qor_receiver();
  if (err || !q || !q->openqorzip || !found[0]) return nullptr;
  return project_load_fromarchive(found, folder);
}

void project_archive_class(t_class *c) {
  class_addcommand(c, as_method(consolidate_cmd), as_method(project_command_enabled), nullptr, "consolidate");
  class_addcommand(c, as_method(deconsolidate_cmd), as_method(project_command_enabled), nullptr, "deconsolidate");
  class_addcommand(c, as_method(snapshot_cmd), as_method(project_command_enabled), nullptr, "snapshot");
}
