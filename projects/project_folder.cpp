// The project folder: the default projects folder, category subfolders,
// organising item files into them, the folder watchers and the open actions.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/filehandle.h"
#include "core/runtime/ouch.h"
#include "core/runtime/sysmem.h"
#include "projects/filekind.h"
#include "projects/project_private.h"
#include "toolwindows/texteditor.h"

using qor_method::as_method;

namespace {

// The order matches x->watchers index by index. The empty first name stands for the project folder
// itself, the others for its subfolders.
const char *const k_watched[PROJECT_NUM_WATCHERS] = {"", "patchers", "media", "data", "code", "other"};

// The documents folder of the XDG user directories, else ~/Documents.
std::string documents_folder() {
  const char *home = getenv("HOME");
  // An empty result means that there is no home folder, and project_getdefaultpath turns it into
  // 0.
  if (!home || !home[0]) return {};
  const char *config = getenv("XDG_CONFIG_HOME");
  std::string dirs = config && config[0] ? std::string(config) : std::string(home) + "/.config";
  std::ifstream in(dirs + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // rfind gives 0 only when the line starts with the key, so any other line is skipped. The key
    // is 18 characters long, which is where the value begins.
    if (line.rfind("XDG_DOCUMENTS_DIR=", 0)) continue;
    std::string v = line.substr(18);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With HOME set to /home/me, the line XDG_DOCUMENTS_DIR="$HOME/Papers" loses its quotes and
    // gives /home/me/Papers. A value that is still not absolute is passed over and the search goes
    // on.
    if (v.rfind("$HOME", 0) == 0) v = std::string(home) + v.substr(5);
    if (!v.empty() && v[0] == '/') return v;
  }
  return std::string(home) + "/Documents";
}

bool left_alone(const char *name) {
  // A folder with one of these names is skipped with everything below it.
  return !strcmp(name, ".git") || !strcmp(name, ".svn") || !strcmp(name, "_DeletedItems") ||
         !strcmp(name, "_ConsolidateTemp");
}

bool is_category_name(const char *name) {
  for (t_qor_int i = 0; i < PROJECT_NUM_CATEGORIES; i++) {
    t_project_catref *c = project_category_at(i);
    // Case is ignored because the category folders are created with lower-case names.
    if (c && !strcasecmp(c->name->s_name, name)) return true;
  }
  return false;
}

// A planned change, noted while a folder is being listed and carried out only after the listing is
// closed, so that the listing is not altered under way.
struct t_note {
  bool folder;
  std::string name;
  short path;  // the folder holding it
};

// Moves the item files in a folder and its subfolders to their category folders, deepest folders
// first. Returns whether the folder ended up empty, which tells the calling level if it may be
// removed. A folder that can't be opened counts as not empty.
bool do_organize(t_project *x, short folder, const char *foldername, bool *changed) {
  std::vector<t_note> notes;
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return false;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  std::vector<std::string> subfolders;
  while (path_foldernextfile(f, &type, name, 0)) {
    if (type == QOR_PATH_TYPE_FOLDER) {
      if (!left_alone(name)) subfolders.push_back(name);
      continue;
    }
    if (!strcmp(name, "openactions.txt")) continue;
    t_project_dataspec *item = nullptr;
    // Files that are not items of the project stay where they are.
    if (project_itemname_is_unique(x, gensym(name), &item) || !item) continue;
    t_symbol *kind = nullptr;
    filekind_getname(name, folder, &kind);
    t_project_catref *cat = project_category_for_filekind(kind);
    // Only the name of the folder directly holding the file counts: an item of category "patchers"
    // lying in patchers/old is noted for moving, since "old" is not its category.
    if (cat && strcmp(cat->name->s_name, foldername)) notes.push_back({false, name, folder});
  }
  path_closefolder(f);
  for (const std::string &sub : subfolders) {
    short subpath = 0;
    if (path_getpath(folder, sub.c_str(), &subpath) || !subpath) continue;
    bool subchanged = false;
    // A subfolder is a candidate for removal only if it is empty after its own pass and bears a
    // category name, so empty folders made by the user under other names are kept.
    if (do_organize(x, subpath, sub.c_str(), &subchanged) && is_category_name(sub.c_str()))
      notes.push_back({true, sub, folder});
    *changed = *changed || subchanged;
  }
  if (!notes.empty()) *changed = true;
  for (const t_note &n : notes) {
    if (n.folder) {
      short sub = 0;
      // Emptiness is tested again because file notes come before folder notes: a file moved from
      // here into an empty media folder has filled it by now.
      if (!path_getpath(n.path, n.name.c_str(), &sub) && sub && project_folder_isempty(sub))
        path_deletefile(n.name.c_str(), n.path);
      continue;
    }
    t_project_dataspec *item = nullptr;
    project_itemname_is_unique(x, gensym(n.name.c_str()), &item);
    // The watcher is bound to the old folder and name, so it goes before the move; a new one is
    // made for the destination afterwards.
    if (item && item->watcher) {
      filewatcher_free(item->watcher);
      item->watcher = nullptr;
    }
    t_symbol *kind = nullptr;
    filekind_getname(n.name.c_str(), n.path, &kind);
    const short dest = project_getpathforcategory(x, project_category_for_filekind(kind));
    if (!dest) continue;
    // A file of the same name at the destination is never overwritten. The user is told where the
    // extra copy lies and it stays there.
    if (path_exists(dest, n.name.c_str())) {
      char where[QOR_PATH_CHARS] = "";
      path_topathname(n.path, "", where);
      warn("Multiple files named %s were found in the project folder (this one in %s). Please remove or rename "
           "any unused copies.",
           n.name.c_str(), where);
      continue;
    }
    path_movefile(n.path, n.name.c_str(), dest, n.name.c_str());
    if (item && !item->missing) {
      item->watcher = filewatcher_new(&x->ob, dest, n.name.c_str());
      if (item->watcher) filewatcher_start(item->watcher);
    }
  }
  return project_folder_isempty(folder) != 0;
}

void filechanged(t_project *x, const char *name, long path) {
  (void)path;
  // An empty name stands for a change of the project folder, not of an item file, and matters only
  // when organising is on.
  if (!name || !name[0]) {
    if (x->autoorganize) project_organize(x);
    return;
  }
  t_project_dataspec *item = nullptr;
  if (project_itemname_is_unique(x, gensym(name), &item) || !item) return;
  // Dependencies are brought up to date first, so that both the view and the saved file show the
  // new state.
  project_update_dependencies_forspec(x, item);
  project_refreshview(x);
  project_save(x);  // what the item depends on may have changed
}

t_qor_err openactions_open(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  const short folder = project_getprojectfolder(x);
  if (!folder) return QOR_ERR_NONE;
  if (!path_exists(folder, "openactions.txt")) {
    t_filehandle fh = nullptr;
    // The new file is closed at once, leaving an empty one for the editor to open by name.
    if (!path_createsysfile("openactions.txt", folder, 0x54455854, &fh)) sysfile_close(fh);  // TEXT
  }
  jed_openfile("openactions.txt", folder);
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_int project_folder_isempty(short path) {
  // Every entry counts, hidden ones too.
  t_pathfolder *f = path_openfolder(path);
  // A folder that can't be read is reported as not empty, which keeps callers from deleting it.
  if (!f) return 0;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  const bool empty = !path_foldernextfile(f, &type, name, 0);
  path_closefolder(f);
  return empty ? 1 : 0;
}

short project_getdefaultpath(void) {
  const std::string docs = documents_folder();
  if (docs.empty()) return 0;
  char file[QOR_FILENAME_CHARS];
  short folder = 0;
  // A nonempty file part means the path did not resolve to a folder, so the last part is created
  // inside its parent. For a missing /home/me/Documents, that is "Documents" in /home/me. Just one
  // level is made: if the parent is missing too, the result is 0.
  if (path_frompathname(docs.c_str(), &folder, file, sizeof file) || file[0]) {
    char parent[QOR_PATH_CHARS], last[QOR_PATH_CHARS];
    path_splitnames(docs.c_str(), parent, last);
    short up = 0;
    if (path_frompathname(parent, &up, file, sizeof file) || file[0] || path_createfolder(up, last, &folder))
      return 0;
  }
  short projects = 0;
  if (path_getpath(folder, "Qor 6 Projects", &projects) || !projects)
    if (path_createfolder(folder, "Qor 6 Projects", &projects)) return 0;
  return projects;
}

// This can create folders: without a folder of its own, the project gets the default one, which is
// made if needed. 0 means that neither is available.
short project_getprojectfolder(t_project *x) { return x->folder ? x->folder : project_getdefaultpath(); }

// Finds the category's lower-case folder and creates it on demand, so a folder removed while empty
// comes back when a file needs it.
short project_getpathforcategory(t_project *x, t_project_catref *cat) {
  const short folder = project_getprojectfolder(x);
  if (!folder || !cat) return 0;
  char lower[256];
  string_tolower(cat->name->s_name, lower, sizeof lower);
  short sub = 0;
  if (!path_getpath(folder, lower, &sub) && sub) return sub;
  return path_createfolder(folder, lower, &sub) ? 0 : sub;
}

// Removes empty category folders and returns the project folder, or 0 if there is none;
// project_save relies on that result to know where to write.
short project_managefolders(t_project *x) {
  const short folder = project_getprojectfolder(x);
  if (!folder) return 0;
  for (t_qor_int i = 0; i < PROJECT_NUM_CATEGORIES; i++) {
    t_project_catref *c = project_category_at(i);
    char lower[256];
    string_tolower(c->name->s_name, lower, sizeof lower);
    short sub = 0;
    // A folder holding anything, a hidden file too, stays.
    if (!path_getpath(folder, lower, &sub) && sub && project_folder_isempty(sub)) path_deletefile(lower, folder);
  }
  return folder;
}

void project_filewatchers_free(t_project *x) {
  // The loop variable is a reference so that the slots themselves become null, which is how
  // project_filewatchers_start knows to make new watchers.
  for (t_filewatcher *&w : x->watchers) {
    if (w) filewatcher_free(w);
    w = nullptr;
  }
}

void project_organize_setup(t_project *x) {
  if (x->autoorganize) project_organize(x);
  else project_filewatchers_free(x);
}

t_qor_int project_organize(t_project *x) {
  const short folder = project_getprojectfolder(x);
  if (!folder) return 0;
  // The watchers are stopped while files move, so that these moves are not reported as changes to
  // organise again.
  project_filewatchers_stop(x);
  bool changed = false;
  // The top folder is passed under the project's name, since it has no category of its own.
  do_organize(x, folder, x->name->s_name, &changed);
  if (changed) project_searchpath_rebuild(x);
  project_filewatchers_start(x);
  return changed ? 1 : 0;
}

// May be called repeatedly: existing watchers are reused and running ones are not started twice.
void project_filewatchers_start(t_project *x) {
  if (!x->autoorganize) return;
  const short folder = project_getprojectfolder(x);
  for (int i = 0; i < PROJECT_NUM_WATCHERS; i++) {
    const bool exists = folder && (i == 0 || path_exists(folder, k_watched[i]));
    // The watcher of a vanished folder is freed, so a folder made later under that name gets a
    // fresh one.
    if (!exists) {
      if (x->watchers[i]) filewatcher_free(x->watchers[i]);
      x->watchers[i] = nullptr;
      continue;
    }
    if (!x->watchers[i]) x->watchers[i] = filewatcher_new(&x->ob, folder, k_watched[i]);
    if (x->watchers[i] && !filewatcher_getstarted(x->watchers[i])) filewatcher_start(x->watchers[i]);
  }
}

// The watchers are kept, only halted, so project_filewatchers_start can resume them;
// project_filewatchers_free is the call that gives them up.
void project_filewatchers_stop(t_project *x) {
  for (t_filewatcher *w : x->watchers)
    if (w) filewatcher_stop(w);
}

void project_openactions_read(t_project *x) {
  const short folder = project_getprojectfolder(x);
  if (!folder || !path_exists(folder, "openactions.txt")) return;
  // An archive's open actions are outside input: they run only when the
  // user agrees (without a display the alert answers its first button).
  if (x->fromarchive && advise_explain("Run the open actions of this project?",
                                       "The project was unpacked from an archive. Its open actions send messages "
                                       "to Qor when it loads.",
                                       "Don't Run", "Run", nullptr) != 2) {
    // Any answer but 2, the second button "Run", ends here. A project not from an archive is never
    // asked.
    object_post(x, "open actions of %s not run: the project came from an archive", x->name->s_name);
    return;
  }
  t_binbuf *b = binbuf_new();
  if (!b) return;
  // The messages are evaluated only if the whole read succeeded; the buffer is freed either way.
  if (!binbuf_read(b, "openactions.txt", folder, 0)) binbuf_eval(b, 0, nullptr, nullptr);
  binbuf_free(b);
}

void project_folder_class(t_class *c) {
  // A_CANT marks a method with plain C arguments, which can't be called by an ordinary message.
  class_addmethod(c, as_method(filechanged), "filechanged", A_CANT, 0);
  class_addcommand(c, as_method(openactions_open), as_method(project_command_enabled), nullptr, "showopenactions");
}
