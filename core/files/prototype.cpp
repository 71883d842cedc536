// The prototype catalogue: gathered from the prototypes folder at start-up,
// by class; files are read when a prototype is asked for.
#include "core/files/prototype.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/files/path.h"
#include "core/files/filetype.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/dictionary_file.h"
#include "core/files/files_hooks.h"

using qor_method::as_method;

namespace {

// Builds a map from class symbols to lists of prototypes by walking a folder tree, then answers
// lookups from that map. prototype_init5 finds the folder, prepares what the gathering needs and
// fills the map; prototype_getpath and prototype_updatelist can extend it later. Names and classes
// are symbols, so lookups compare pointers. The contents of prototype files are read by the
// dictionary and buffer getters, not while gathering. The records own their t_protorec objects
// until prototype_reset frees them.
constexpr const char *kFolderName = "object-prototypes";
constexpr const char *kDictionarySuffix = ".qorproto";
constexpr int kMaxDepth = 64;  // guards against runaway folder trees

// One class's prototypes in the order found. path is the folder the record was first made for: a
// folder of the same name deeper in the tree adds to the list but leaves path alone.
struct class_record {
  std::vector<t_protorec *> list;
  short path;
};

using catalogue = std::unordered_map<t_symbol *, class_record>;

short s_folder = 0;
catalogue *s_catalogue = nullptr;
t_class *s_protorec_class = nullptr;
t_class *s_sink_class = nullptr;
t_object *s_sink = nullptr;
t_qor_uint s_types[16];
short s_ntypes = 0;

// Accepts any message and does nothing, so messages to the object bound to #XXX are swallowed.
void sink_anything(t_object *, t_symbol *, long, t_atom *) {}

void make_classes() {
  if (!s_protorec_class) {
    s_protorec_class = class_new("protorec", nullptr, nullptr, sizeof(t_protorec), nullptr, 0);
    if (s_protorec_class) class_register(gensym("nobox"), s_protorec_class);
  }
  if (!s_sink_class) {
    s_sink_class = class_new("protoxxx", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    if (s_sink_class) class_addmethod(s_sink_class, as_method(sink_anything), "anything", A_GIMME, 0);
  }
  if (!s_sink && s_sink_class) s_sink = (t_object *)object_alloc(s_sink_class);
  // The classes and the sink are made once, but the symbol is bound again on each call.
  if (s_sink) gensym("#XXX")->s_thing = s_sink;
}

bool is_dictionary_file(const char *file) { return strstr(file, kDictionarySuffix) != nullptr; }

// The prototype name of a file of one of the prototype types; false for
// other files. Dictionary files are recognised by their suffix.
bool prototype_name(const char *file, char *name) {
  const size_t n = strlen(file), k = strlen(kDictionarySuffix);
  // The strict comparison keeps a file called just ".qorproto" from giving an empty name here. For
  // "warm.qorproto" n is 13 and k is 9, so the first 4 characters, "warm", become the name.
  if (n > k && !strcmp(file + n - k, kDictionarySuffix)) {
    snprintf(name, QOR_FILENAME_CHARS, "%.*s", (int)(n - k), file);
    return true;
  }
  t_qor_uint type = 0;
  return fileformat_match(file, s_types, s_ntypes, name, &type) && name[0];
}

void free_record(class_record &r) {
  for (t_protorec *p : r.list) object_free(p);
  r.list.clear();
}

// A file joins the class's list unless its name is listed: a dictionary file
// then takes over from an older message file; anything else is dropped.
void add_prototype(class_record &r, t_symbol *file, t_symbol *name, short path) {
  for (t_protorec *p : r.list) {
    if (p->name != name) continue;
    if (is_dictionary_file(file->s_name) && !is_dictionary_file(p->file->s_name)) {
      // The entry is changed in place, so it keeps its position in the list and pointers to it
      // stay valid.
      p->file = file;
      p->path = path;
    }
    return;
  }
  auto *p = (t_protorec *)object_alloc(s_protorec_class);
  if (!p) return;
  p->file = file;
  p->name = name;
  p->path = path;
  r.list.push_back(p);
}

// Fills the class's record from the files directly in its folder, then gathers each subfolder as a
// class of its own, named after the subfolder. Subfolders are set aside while reading and entered
// after the folder is closed, so the recursion does not hold a chain of open folders.
void gather_class(t_symbol *classname, short path, int depth) {
  // A class folder starts at depth 0, so depths 0 to 63 are read and deeper folders are left out.
  if (!s_catalogue || depth >= kMaxDepth) return;
  auto found = s_catalogue->find(classname);
  if (found == s_catalogue->end()) found = s_catalogue->emplace(classname, class_record{{}, path}).first;
  std::vector<std::pair<t_symbol *, short>> subfolders;
  if (t_pathfolder *f = path_openfolder(path)) {
    t_qor_uint type = 0;
    char file[QOR_FILENAME_CHARS], name[QOR_FILENAME_CHARS];
    while (path_foldernextfile(f, &type, file, 1)) {
      if (type == QOR_PATH_TYPE_FOLDER) {
        short sub = 0;
        if (!path_getpath(path, file, &sub) && sub) subfolders.emplace_back(gensym(file), sub);
      } else if (prototype_name(file, name)) {
        add_prototype(found->second, gensym(file), gensym(name), path);
      }
    }
    path_closefolder(f);
  }
  // The iterator found must not be used after this loop. The recursion inserts into the map, which
  // can invalidate iterators, and a nested folder of the same name may even have erased this
  // record.
  for (auto &[sub, subpath] : subfolders) gather_class(sub, subpath, depth + 1);
  auto again = s_catalogue->find(classname);  // the map may have grown
  // A class with no prototype files directly in its folder loses its record, including an empty
  // one that prototype_getpath has just made.
  if (again != s_catalogue->end() && again->second.list.empty()) s_catalogue->erase(again);
}

void gather_all() {
  t_pathfolder *f = path_openfolder(s_folder);
  if (!f) return;
  std::vector<std::pair<t_symbol *, short>> classes;
  t_qor_uint type = 0;
  char name[QOR_FILENAME_CHARS];
  while (path_foldernextfile(f, &type, name, 1)) {
    short sub = 0;
    // Files lying directly in the prototypes folder are passed over, since a prototype gets its
    // class from the folder around it.
    if (type == QOR_PATH_TYPE_FOLDER && !path_getpath(s_folder, name, &sub) && sub)
      classes.emplace_back(gensym(name), sub);
  }
  path_closefolder(f);
  for (auto &[classname, path] : classes) gather_class(classname, path, 0);
}

// The pointer leads into the map's own element. It survives growth of the map, but not the erasing
// of the record or a reset.
class_record *find_class(t_symbol *classname) {
  if (!s_catalogue || !classname) return nullptr;
  auto it = s_catalogue->find(classname);
  return it == s_catalogue->end() ? nullptr : &it->second;
}

// A null class searches the whole catalogue. The map has no set order, so a name shared by two
// classes may be answered from either.
t_protorec *find_prototype(t_symbol *classname, t_symbol *name) {
  if (!name) return nullptr;
  if (!classname) {
    if (!s_catalogue) return nullptr;
    for (auto &entry : *s_catalogue)
      for (t_protorec *p : entry.second.list)
        if (p->name == name) return p;
    return nullptr;
  }
  class_record *r = find_class(classname);
  if (!r) return nullptr;
  for (t_protorec *p : r->list)
    if (p->name == name) return p;
  return nullptr;
}

}  // namespace

void prototype_init5(void) {
  short folder = 0;
  // A nonzero result means the folder was not found; 0 in s_folder then stands for "no folder"
  // everywhere else.
  s_folder = path_sysnameinpath(kFolderName, &folder) ? 0 : folder;
  // The classes and the type list must exist before gather_all: add_prototype allocates from
  // s_protorec_class, and prototype_name matches files against s_types. The sink is made even when
  // there is no folder.
  make_classes();
  typelist_make(s_types, 1, &s_ntypes);
  if (!s_folder) return;
  if (!s_catalogue) s_catalogue = new catalogue;
  gather_all();
  path_remove(pathlist_search(), s_folder, 1);
}

t_qor_int prototype_contains(t_symbol *classname, t_symbol *name) {
  // A null class answers 0 here, although find_prototype would search every class for it.
  return classname && find_prototype(classname, name) ? 1 : 0;
}

t_qor_int prototype_count(t_symbol *classname) {
  const class_record *r = find_class(classname);
  return r ? (t_qor_int)r->list.size() : 0;
}

t_qor_err prototype_getlist(t_symbol *classname, short *path, t_qor_int *count, t_atom **atoms) {
  const class_record *r = find_class(classname);
  // The list can be empty while the record exists, as after prototype_getpath has made a new class
  // folder.
  if (!r || r->list.empty() || !count || !atoms) return QOR_ERR_GENERIC;
  char allocated = 0;
  if (atom_alloc_array((t_qor_int)r->list.size(), count, atoms, &allocated)) return QOR_ERR_GENERIC;
  for (size_t i = 0; i < r->list.size(); ++i) atom_setsym(*atoms + i, r->list[i]->name);
  *count = (t_qor_int)r->list.size();
  if (path) *path = r->path;
  return QOR_ERR_NONE;
}

t_qor_err prototype_pathlookup(t_symbol *classname, t_symbol *name, char *file, short *path) {
  if (!name) {
    const class_record *r = find_class(classname);
    if (!r) return QOR_ERR_GENERIC;
    if (path) *path = r->path;
    return QOR_ERR_NONE;
  }
  const t_protorec *p = find_prototype(classname, name);
  if (!p) return QOR_ERR_GENERIC;
  if (file) snprintf(file, QOR_FILENAME_CHARS, "%s", p->file->s_name);
  if (path) *path = p->path;
  return QOR_ERR_NONE;
}

t_qor_err prototype_getdictionary(t_symbol *classname, t_symbol *name, t_dictionary **d) {
  if (!d) return QOR_ERR_GENERIC;
  *d = nullptr;
  const t_protorec *p = find_prototype(classname, name);
  if (!p || !is_dictionary_file(p->file->s_name)) return QOR_ERR_GENERIC;
  t_qor_err err = dictionary_read(p->file->s_name, p->path, d);
  // A read that reports success but leaves no dictionary becomes an error, so QOR_ERR_NONE means
  // that *d is set.
  if (err || !*d) return err ? err : QOR_ERR_GENERIC;
  return QOR_ERR_NONE;
}

t_qor_err prototype_getbinbuf(t_symbol *classname, t_symbol *name, t_binbuf **b) {
  if (!b) return QOR_ERR_GENERIC;
  *b = nullptr;
  const t_protorec *p = classname ? find_prototype(classname, name) : nullptr;
  if (!p) return QOR_ERR_GENERIC;
  t_binbuf *made = binbuf_new();
  if (!made) return QOR_ERR_GENERIC;
  t_qor_err err = binbuf_read(made, p->file->s_name, p->path, 0);
  if (err) {
    // The buffer still belongs to this function when the read fails. *b is set only after a good
    // read, so the caller sees either a filled buffer or null.
    object_free(made);
    return err;
  }
  *b = made;
  return QOR_ERR_NONE;
}

short prototype_getpath(t_symbol *classname, t_qor_int create) {
  if (const class_record *r = find_class(classname)) return r->path;
  if (!create || !classname || !s_folder) return 0;
  short path = 0;
  // An existing subfolder is preferred, and one is created only when the lookup fails; 0 is
  // returned when both fail.
  if (path_getpath(s_folder, classname->s_name, &path) && path_createfolder(s_folder, classname->s_name, &path))
    return 0;
  if (!s_catalogue) s_catalogue = new catalogue;
  // With this record in place, later calls answer from the map without going to the disk.
  s_catalogue->emplace(classname, class_record{{}, path});
  return path;
}

void prototype_updatelist(t_symbol *classname) {
  const short path = prototype_getpath(classname, 1);
  // New files join the existing record, and names already listed keep their entries.
  if (path) gather_class(classname, path, 0);
}

t_qor_err prototype_enumerate(t_symbol *classname, t_object *menu, t_object *item) {
  const class_record *r = find_class(classname);
  if (!r || r->list.empty()) return QOR_ERR_GENERIC;
  const t_qor_fileshooks *hooks = qor_fileshooks();
  // Both hooks are checked before the clearing, so a menu that cannot be refilled is not emptied.
  if (!hooks->menu_clearenums || !hooks->menu_addenum) return QOR_ERR_GENERIC;
  hooks->menu_clearenums(menu, item);
  for (const t_protorec *p : r->list) hooks->menu_addenum(menu, item, p->name->s_name);
  return QOR_ERR_NONE;
}

void prototype_init(void) {}
void prototype_setmenu(t_object *) {}
t_qor_int prototype_menulookup(t_object *, t_qor_int, t_symbol **, t_symbol **) { return 0; }
void patcher_protomenu(t_object *, t_object *) {}
void prototype_menuitem(t_object *, t_qor_int) {}
void prototype_apply(t_object *, t_symbol *, t_symbol *) {}
void patcher_prototype(t_object *, t_symbol *) { bug("patcher_prototype: need to do"); }

void prototype_reset(void) {
  // The records hold plain pointers, so the objects are freed before the map is deleted; deleting
  // the map alone would leak them.
  if (s_catalogue)
    for (auto &entry : *s_catalogue) free_record(entry.second);
  delete s_catalogue;
  s_catalogue = nullptr;
  // With no folder set, prototype_getpath makes no class folders until prototype_init5 has run
  // again.
  s_folder = 0;
}
