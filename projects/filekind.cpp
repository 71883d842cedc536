// The `filekind` class, the kind and mapping tables, "definekind" and
// "dumpkinds", the types of a kind and its icon.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "core/objects/method_cast_private.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/files/filetype.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/filedatabase.h"
#include "projects/filekind.h"
#include "projects/filekind_private.h"

using qor_method::as_method;

namespace {

// Maps file suffixes and types to named kinds, and kinds to their types, parent and icon.
// filekind_define and filekind_add create kinds on first mention and fill two tables, one by kind
// name and one by suffix and type, which the lookups then read. One lock guards the tables and the
// kinds; functions ending in _locked expect the caller to hold it. The class and both tables are
// made together on first use. The lock is recursive, so a thread that already holds it can enter
// again.
std::recursive_mutex s_lock;
t_class *s_class = nullptr;
t_hashtab *s_kinds = nullptr;     // kind name -> kind
t_hashtab *s_mappings = nullptr;  // "suff_%s/type_%s" -> kind
// 0 until load_icon has found the folder.
short s_iconfolder = 0;

// A kind without a parent reports the empty symbol, not null.
t_qor_err parent_get(t_filekind *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (!ac || !av || atom_alloc(ac, av, nullptr)) return QOR_ERR_OUT_OF_MEM;
  atom_setsym(*av, x->parent ? x->parent->name : gensym(""));
  return QOR_ERR_NONE;
}

t_qor_err definedpath_get(t_filekind *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (!ac || !av || atom_alloc(ac, av, nullptr)) return QOR_ERR_OUT_OF_MEM;
  short path = 0;
  // The folder name is resolved at each read, so the result follows the current search path. An
  // empty or unknown name gives 0, whatever the failed call left in path.
  if (!x->definedfoldername->s_name[0] || path_sysnameinpath(x->definedfoldername->s_name, &path)) path = 0;
  atom_setlong(*av, path);
  return QOR_ERR_NONE;
}

t_qor_err iconfile_set(t_filekind *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && av) x->iconfile = gensym(atom_getsym(av)->s_name);
  return QOR_ERR_NONE;
}

// s_class is set last, so once it is non-null both tables exist as well.
void make_class_locked() {
  if (s_class) return;
  t_class *c = class_new("filekind", nullptr, nullptr, sizeof(t_filekind), nullptr, 0);
  if (!c) return;
  t_symbol *sym = gensym("symbol");
  class_addattr(c, attribute_new("parent", sym, 0x202, as_method(parent_get), nullptr));
  class_addattr(c, attr_offset_new("name", sym, 0, nullptr, nullptr, offsetof(t_filekind, name)));
  class_addattr(c, attr_offset_new("showextension", gensym("char"), 0, nullptr, nullptr,
                                   offsetof(t_filekind, showextension)));
  class_addattr(c, attribute_new("definedpath", gensym("long"), 0x202, as_method(definedpath_get), nullptr));
  class_addattr(c, attr_offset_new("definedfoldername", sym, 0, nullptr, nullptr,
                                   offsetof(t_filekind, definedfoldername)));
  class_addattr(c, attr_offset_new("iconfile", sym, 0x303, nullptr, as_method(iconfile_set),
                                   offsetof(t_filekind, iconfile)));
  class_register(gensym("nobox"), c);
  s_kinds = hashtab_new(0);
  s_mappings = hashtab_new(0);
  // Both tables point at the same kinds, and one kind can stand under several mapping keys, so
  // entries are held as references.
  hashtab_flags(s_kinds, QOR_HOLD_REF);
  hashtab_flags(s_mappings, QOR_HOLD_REF);
  s_class = c;
}

// Gives null for a null name, an unknown kind, or before the tables are made.
t_filekind *find_locked(t_symbol *name) {
  t_object *k = nullptr;
  if (name && s_kinds) hashtab_lookup(s_kinds, name, &k);
  return (t_filekind *)k;
}

t_filekind *make_kind_locked(t_symbol *name) {
  t_filekind *k = (t_filekind *)object_alloc(s_class);
  if (!k) return nullptr;
  k->name = name;
  k->parent = nullptr;
  k->showextension = 0;
  k->definedfoldername = gensym("");
  k->children = linklist_new();
  // Children are kinds that s_kinds also holds, so they are references here, while the suffix
  // pairs below are plain memory blocks from filekind_add.
  linklist_flags(k->children, QOR_HOLD_REF);
  k->suffixtypes = linklist_new();
  linklist_flags(k->suffixtypes, QOR_HOLD_MEMORY);
  char icon[QOR_FILENAME_CHARS];
  // The default icon file follows the name: kind "audio" gets "audio_icon.png".
  // filekind_iconfileforname can replace it.
  snprintf(icon, sizeof icon, "%s_icon.png", name->s_name);
  k->iconfile = gensym(icon);
  k->icon = nullptr;
  hashtab_store(s_kinds, name, (t_object *)k);
  return k;
}

t_filekind *find_or_make_locked(t_symbol *name) {
  t_filekind *k = find_locked(name);
  return k ? k : make_kind_locked(name);
}

// The icon folder is searched for until it is found and then remembered. Without it the result is
// null and the next call tries again.
t_jsurface *load_icon(const char *file) {
  if (!s_iconfolder) {
    short interfaces = 0, icons = 0;
    if (!path_sysnameinpath("interfaces", &interfaces) && !path_nameinpath("fileicons", interfaces, &icons))
      s_iconfolder = icons;
  }
  return s_iconfolder ? jgraphics_image_surface_create_referenced(file, s_iconfolder) : nullptr;
}

}  // namespace

// Suffix "json" with type "JSON" gives "suff_json/type_JSON"; a null part is written as empty
// text. Storing and looking up both go through here, so the keys agree.
t_symbol *qor_filekind::mapping_key(t_symbol *suffix, t_symbol *type) {
  char key[QOR_PATH_CHARS];
  snprintf(key, sizeof key, "suff_%s/type_%s", suffix ? suffix->s_name : "", type ? type->s_name : "");
  return gensym(key);
}

t_filekind *qor_filekind::lookup_pair(t_symbol *suffix, t_symbol *type) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  make_class_locked();
  t_object *k = nullptr;
  if (s_mappings) hashtab_lookup(s_mappings, mapping_key(suffix, type), &k);
  return (t_filekind *)k;
}

void filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *description) {
  if (!kind || !suffix || !type) return;
  // Done before the lock is taken and before the duplicate test, so the type is registered even if
  // the pair is already mapped.
  pathcache_gettypekey(type->s_name, suffix->s_name, description ? description->s_name : "");
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  make_class_locked();
  if (!s_mappings) return;
  t_symbol *key = qor_filekind::mapping_key(suffix, type);
  t_object *mapped = nullptr;
  // The first mapping wins: adding the same suffix and type under another kind changes nothing and
  // does not create that kind.
  if (!hashtab_lookup(s_mappings, key, &mapped) && mapped) return;
  t_filekind *k = find_or_make_locked(kind);
  if (!k) return;
  hashtab_store(s_mappings, key, (t_object *)k);
  auto *pair = (t_filekind_pair *)sysmem_newptr(sizeof(t_filekind_pair));
  if (!pair) return;
  *pair = {suffix, type};
  // Lets filekind_getfiletypes go from the kind back to its types, which the mapping table can't
  // do directly.
  linklist_append(k->suffixtypes, pair);
}

t_qor_err filekind_define(t_object *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !argv || atom_gettype(argv) != A_SYM) return QOR_ERR_NONE;
  t_symbol *name = atom_getsym(argv);
  t_dictionary *d = dictionary_new();
  if (!d) return QOR_ERR_NONE;
  // The count is passed as a short, so it is limited first: 40000 arguments become 32767.
  attr_args_dictionary(d, (short)(argc > 32767 ? 32767 : argc), argv);
  t_filekind *k;
  {
    std::lock_guard<std::recursive_mutex> hold(s_lock);
    make_class_locked();
    k = s_kinds ? find_or_make_locked(name) : nullptr;
    if (k) {
      t_symbol *parentname = nullptr;
      t_filekind *parent = nullptr;
      // The parent is only looked up, not created, so it must be defined before its children. An
      // unknown parent leaves the present one in place.
      if (!dictionary_getsym(d, gensym("parent"), &parentname)) parent = find_locked(parentname);
      // A kind can't be its own parent. It leaves the old parent's children before joining the new
      // ones, so it stands in one list only.
      if (parent && parent != k) {
        if (k->parent) linklist_chuckobject(k->parent->children, k);
        if (linklist_objptr2index(parent->children, k) < 0) linklist_append(parent->children, k);
        k->parent = parent;
      }
      t_qor_int show = 0;
      // Only keys that are present change the kind, so defining it again with fewer arguments
      // keeps its earlier settings.
      if (!dictionary_getlong(d, gensym("showextension"), &show)) k->showextension = show ? 1 : 0;
      t_symbol *folder = nullptr;
      if (!dictionary_getsym(d, gensym("folder"), &folder)) k->definedfoldername = folder;
    }
  }
  object_free(d);
  // Runs after the block above has released the lock.
  if (k) pathcache_role_define(k->name, k->showextension);
  return QOR_ERR_NONE;
}

void filekind_dump(void) {
  post("current kind mappings:");
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  if (!s_mappings) return;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  hashtab_getkeys(s_mappings, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *k = nullptr;
    hashtab_lookup(s_mappings, keys[i], &k);
    if (k) post(" %s -> %s", keys[i]->s_name, ((t_filekind *)k)->name->s_name);
  }
  // The key array was made for this call; the symbols in it live on.
  sysmem_freeptr(keys);
}

// An unmapped pair gives the empty symbol, so callers need not test for null.
void filekind_suffixtokindname(t_symbol *suffix, t_symbol *type, t_symbol **kind) {
  if (!kind) return;
  t_filekind *k = qor_filekind::lookup_pair(suffix, type);
  *kind = k ? k->name : gensym("");
}

t_filekind *filekind_findbyname(t_symbol *kind) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  return find_locked(kind);
}

// Returns -1 for an unknown kind. A known kind returns 0 even if it has no types or memory runs
// out, so callers must look at the count. When allocated is 1, the array is a sysmem block.
short filekind_getfiletypes(t_symbol *kind, short *count, t_qor_uint **types, char *allocated) {
  if (count) *count = 0;
  if (allocated) *allocated = 0;
  if (types) *types = nullptr;
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  t_filekind *k = find_locked(kind);
  if (!k) return -1;
  t_qor_int n = linklist_getsize(k->suffixtypes);
  if (!n || !count || !types) return 0;
  auto *out = (t_qor_uint *)sysmem_newptr((t_qor_size)n * sizeof(t_qor_uint));
  if (!out) return 0;
  for (t_qor_int i = 0; i < n; i++) {
    auto *pair = (t_filekind_pair *)linklist_getindex(k->suffixtypes, i);
    // One entry per suffix pair, without merging: a kind with "txt" and "text" both of type "TEXT"
    // lists that type twice.
    fileformat_symtofiletype(pair->type, out + i);
  }
  *types = out;
  *count = (short)n;
  if (allocated) *allocated = 1;
  return 0;
}

void filekind_iconfileforname(t_symbol *kind, const char *iconfile) {
  if (!iconfile) return;
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  // The name is read only while no icon is loaded, so it has to be set before the first successful
  // filekind_nametoicon.
  if (t_filekind *k = find_locked(kind)) k->iconfile = gensym(iconfile);
}

t_jsurface *filekind_nametoicon(t_symbol *kind) {
  std::lock_guard<std::recursive_mutex> hold(s_lock);
  if (t_filekind *k = find_locked(kind)) {
    // Loaded on first request and kept with the kind. After a failed load icon stays null, so the
    // next request tries again.
    if (!k->icon && k->iconfile && k->iconfile->s_name[0]) k->icon = load_icon(k->iconfile->s_name);
    return k->icon;
  }
  char file[QOR_FILENAME_CHARS];
  // An unknown kind still gets a try at a file of its name, but the surface is not kept, so each
  // call loads anew.
  snprintf(file, sizeof file, "%s_icon.png", kind ? kind->s_name : "bogus");
  return load_icon(file);
}
