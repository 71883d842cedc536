// The least of the dependency lists: the "fileusage" scan of a patcher tree
// with the declarations answered through "#CX", the declared entries merged
// in, and the attributes of each dependency. No folder scan, no file kinds
// and no collective building yet.
#include "projects/dependencylist.h"

#include <stddef.h>
#include <string.h>

#include <vector>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_traverse.h"

namespace {

// Collects the files a patcher uses into a list of dependency objects. A scan first adds the
// patcher's declared entries, then lets the objects of its tree write messages into a binbuf, and
// evaluates that with "#CX" bound to the list, so the messages arrive at addfile and its siblings.
// These end in add, which keeps one record per name and looks the file up when the record is made.
// The list owns its records, and a new scan frees them all.
#define DEPENDENCY_MAXSOURCES 64

// One file, exposed to others through the attributes set up in dependency_initclass by field
// offset.
struct t_dependency {
  t_object d_ob;
  t_symbol *d_name;
  t_atom_long d_type;
  t_atom_long d_flags;
  t_atom_long d_diskfilemodtime;
  t_atom_long d_diskfilesize;
  t_atom_long d_sourcecount;
  // The first d_sourcecount entries are valid symbol atoms without duplicates.
  t_atom d_sources[DEPENDENCY_MAXSOURCES];
  // Folder id of the file, or 0 if it was not found.
  short d_path;
};

// The vector is held by pointer because object_alloc runs no C++ constructor: list_new makes it
// and list_free deletes it.
struct t_dependencylist {
  t_object l_ob;
  t_object *l_patcher;
  std::vector<t_object *> *l_items;
};

t_class *s_dependency = nullptr;
t_class *s_list = nullptr;

// Frees the records before forgetting them, as the vector holds plain pointers.
void list_clear(t_dependencylist *x) {
  for (t_object *d : *x->l_items) object_free(d);
  x->l_items->clear();
}

void list_free(t_dependencylist *x) {
  list_clear(x);
  delete x->l_items;
}

// Symbols are unique, so comparing pointers compares names. The type plays no part: one name has
// one record, even if reported with two types.
t_dependency *find(t_dependencylist *x, t_symbol *name) {
  for (t_object *o : *x->l_items)
    if (((t_dependency *)o)->d_name == name) return (t_dependency *)o;
  return nullptr;
}

void add_source(t_dependency *d, t_symbol *source) {
  if (!source) return;
  for (t_atom_long i = 0; i < d->d_sourcecount; i++)
    if (d->d_sources[i].a_w.w_sym == source) return;
  // Once 64 sources are held, further ones are dropped without notice.
  if (d->d_sourcecount < DEPENDENCY_MAXSOURCES) atom_setsym(&d->d_sources[d->d_sourcecount++], source);
}

// Adds (or finds) the dependency of the name, looked up with the types given.
t_dependency *add(t_dependencylist *x, t_symbol *name, short path, const t_atom_ulong *types, short ntypes,
                  t_atom_long flags) {
  if (!name || !name->s_name[0]) return nullptr;
  // A known name is not looked up on disk again; only its flags and sources can grow.
  t_dependency *d = find(x, name);
  if (!d) {
    d = (t_dependency *)object_alloc(s_dependency);
    if (!d) return nullptr;
    d->d_name = name;
    char found[QOR_PATH_CHARS];
    // The lookups take a writable buffer, so they get a copy, while d_name keeps the name as it
    // was reported.
    strncpy(found, name->s_name, sizeof found - 1);
    found[sizeof found - 1] = 0;
    short where = path;
    t_atom_ulong type = 0;
    // With a folder given, only that folder is tried. With 0 the search path is used and fills in
    // where the file was found. If either fails, d_path stays 0, which depends on object_alloc
    // returning zeroed memory.
    if (path) {
      if (!getfiletype(found, path, &type)) d->d_path = path;
    } else if (!locatefile_extended(found, &where, &type, types, ntypes)) {
      d->d_path = where;
    }
    if (!d->d_type) d->d_type = (t_atom_long)type;
    // Date and size are read only for a file that was found; otherwise they stay 0.
    if (d->d_path) {
      t_atom_ulong date = 0;
      t_ptr_size size = 0;
      if (!path_getfilemoddate(found, d->d_path, &date)) d->d_diskfilemodtime = (t_atom_long)date;
      if (!path_getfilesize(found, d->d_path, &size)) d->d_diskfilesize = (t_atom_long)size;
    }
    x->l_items->push_back(&d->d_ob);
  }
  // Bits are only ever added, so a declared entry that the scan reports again with flags 0 stays
  // explicit.
  d->d_flags |= flags;
  if (x->l_patcher) add_source(d, object_attr_getsym(x->l_patcher, gensym("name")));
  return d;
}

void declared(t_dependencylist *x, t_atom_long flags, t_symbol *name, short path, const t_atom_ulong *types,
              short ntypes) {
  // A message with bit 0 set is skipped: flags 1 and 3 add nothing, flags 0 and 2 do.
  if (flags & 1) return;
  add(x, name, path, types, ntypes, 0);
}

void addfile(t_dependencylist *x, t_atom_long flags, t_symbol *name, t_atom_long path) {
  t_atom_ulong types[16];
  short n = 0;
  typelist_make(types, 3, &n);
  declared(x, flags, name, (short)path, types, n);
}

// Folder 0 makes add use the search path.
void addname(t_dependencylist *x, t_atom_long flags, t_symbol *name) { addfile(x, flags, name, 0); }

// Packs the type name into a four-character code, first letter highest, padded with spaces: "TEXT"
// becomes 0x54455854 and "ab" becomes 0x61622020.
void addfiletype(t_dependencylist *x, t_atom_long flags, t_symbol *name, t_atom_long path, t_symbol *type) {
  t_atom_ulong t = 0;
  for (int i = 0; i < 4; i++) {
    const char c = type && type->s_name[0] && (int)strlen(type->s_name) > i ? type->s_name[i] : ' ';
    t = (t << 8) | (unsigned char)c;
  }
  declared(x, flags, name, (short)path, &t, 1);
  // The type named in the message wins over the one found on disk.
  if (t_dependency *d = find(x, name)) d->d_type = (t_atom_long)t;
}

// Accepts the folder messages without acting on them, so evaluating a binbuf that contains them
// has a receiver.
void nothing(t_dependencylist *, t_symbol *, long, t_atom *) {}

// Objects without a "fileusage" method are passed over. The others get the binbuf and write their
// messages into it.
t_atom_long ask_fileusage(void *arg, t_object *obj) {
  static t_symbol *const ps_fileusage = gensym("fileusage");
  if (obj && zgetfn(obj, ps_fileusage)) object_method(obj, ps_fileusage, arg);
  return 0;
}

// Rebuilds the list from nothing. Declarations go first, so they head the list and carry the
// explicit flag before the objects report the same names.
void scan(t_dependencylist *x) {
  list_clear(x);
  if (!x->l_patcher) return;
  t_jpatcher *p = (t_jpatcher *)x->l_patcher;
  for (t_atom_long i = 0; i < jpatcher_getnumdependencies(p); i++) {
    t_symbol *name = nullptr;
    t_atom_long type = 0;
    if (jpatcher_getdependencyat(p, i, &name, &type) || !name) continue;
    // A declared type narrows the lookup to that type; 0 means no restriction. If the file is not
    // found, the declared type is kept.
    t_atom_ulong t = (t_atom_ulong)type;
    if (t_dependency *d = add(x, name, 0, t ? &t : nullptr, t ? 1 : 0, DEPENDENCY_FLAG_EXPLICIT))
      if (!d->d_type) d->d_type = type;
  }
  t_binbuf *b = binbuf_new();
  if (!b) return;
  jpatcher_iterate(p, ask_fileusage, b, JPATCHER_ITERATE_SUBPATCHERS | JPATCHER_ITERATE_SKIPEMPTY, nullptr);
  t_symbol *cx = gensym("#CX");
  // "#CX" is a global binding, so the former one is saved and put back once the messages have been
  // evaluated.
  t_object *saved = cx->s_thing;
  cx->s_thing = &x->l_ob;
  binbuf_eval(b, 0, nullptr, nullptr);
  cx->s_thing = saved;
  object_free(b);
}

// The vector must exist before scan, which clears it first. Without a patcher the list stays
// empty.
t_dependencylist *list_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_dependencylist *)object_alloc(s_list);
  if (!x) return nullptr;
  x->l_patcher = argc > 0 && argv[0].a_type == A_OBJ ? argv[0].a_w.w_obj : nullptr;
  x->l_items = new std::vector<t_object *>;
  scan(x);
  return x;
}

}  // namespace

void dependency_initclass(void) {
  if (s_dependency) return;
  t_class *c = class_new("dependency", nullptr, nullptr, sizeof(t_dependency), nullptr, 0);
  class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_dependency, d_name)));
  class_addattr(c, attr_offset_new("type", gensym("long"), 0, nullptr, nullptr, offsetof(t_dependency, d_type)));
  class_addattr(c, attr_offset_new("flags", gensym("long"), 0, nullptr, nullptr, offsetof(t_dependency, d_flags)));
  class_addattr(c, attr_offset_new("diskfilemodtime", gensym("long"), 0, nullptr, nullptr,
                                   offsetof(t_dependency, d_diskfilemodtime)));
  class_addattr(c, attr_offset_new("diskfilesize", gensym("long"), 0, nullptr, nullptr,
                                   offsetof(t_dependency, d_diskfilesize)));
  // An array attribute: the offset of d_sourcecount tells it how many of the 64 slots are in use.
  class_addattr(c, attr_offset_array_new("sources", gensym("atom"), DEPENDENCY_MAXSOURCES, 0, nullptr, nullptr,
                                         offsetof(t_dependency, d_sourcecount), offsetof(t_dependency, d_sources)));
  class_register(gensym("nobox"), c);
  s_dependency = c;
}

void dependencylist_initclass(void) {
  if (s_list) return;
  // The dependency class is needed by the first scan, which runs inside list_new.
  dependency_initclass();
  t_class *c = class_new("dependencylist", (method)(void *)list_new, (method)(void *)list_free,
                         sizeof(t_dependencylist), nullptr, A_GIMME, 0);
  // The argument types listed must match the parameters of each function after the list itself.
  class_addmethod(c, (method)(void *)addfile, "addfile", A_LONG, A_SYM, A_LONG, 0);
  class_addmethod(c, (method)(void *)addfiletype, "addfiletype", A_LONG, A_SYM, A_LONG, A_SYM, 0);
  class_addmethod(c, (method)(void *)addname, "addfilename", A_LONG, A_SYM, 0);
  class_addmethod(c, (method)(void *)addname, "addpathname", A_LONG, A_SYM, 0);
  class_addmethod(c, (method)(void *)nothing, "copyfolder", A_GIMME, 0);
  class_addmethod(c, (method)(void *)nothing, "makefolder", A_GIMME, 0);
  class_register(gensym("nobox"), c);
  s_list = c;
}

t_object *dependencylist_new(t_object *patcher) {
  dependencylist_initclass();
  t_atom a;
  atom_setobj(&a, patcher);
  return (t_object *)object_new_typed(gensym("nobox"), gensym("dependencylist"), 1, &a);
}

// Frees the old records, so pointers obtained earlier from dependencylist_getindex must not be
// used afterwards.
void dependencylist_refresh(t_object *list) {
  if (list) scan((t_dependencylist *)list);
}

t_atom_long dependencylist_getsize(t_object *list) {
  return list ? (t_atom_long)((t_dependencylist *)list)->l_items->size() : 0;
}

t_object *dependencylist_getindex(t_object *list, t_atom_long n) {
  // Valid positions run from 0 to size - 1.
  if (!list || n < 0 || n >= dependencylist_getsize(list)) return nullptr;
  return (*((t_dependencylist *)list)->l_items)[(size_t)n];
}

short dependency_getpath(t_object *dependency) { return dependency ? ((t_dependency *)dependency)->d_path : 0; }

t_qor_err dependencylist_buildcollective(t_object *, t_object *, t_atom_long) { return QOR_ERR_GENERIC; }
